#pragma once

#include <stdexcept>
#include <string>
#include <vector>

#include "journal/JournalEntry.h"
#include "nonvol/NonVolRecord.h"

namespace telk {

/// A restore that must not write: the message says why, naming the entry and, where the board
/// holds another serial number, both serial numbers.
class RestoreRefused : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// The record that restoring `entry` writes back: what the board held before that entry's
/// write. Refused when the entry kept no such record (its read failed, or it wrote no record),
/// and, unless `force`, when `boardNow` (the record in the entry's slot, read just now) no
/// longer holds the serial number the entry wrote: that board may have been replaced since.
/// Throws RestoreRefused.
NonVolRecord RestoreRecord(const JournalEntry& entry, const NonVolRecord& boardNow, bool force);

/// One field that a write would change, its values as text ("SerialNumber", "100", "300";
/// an array element as "RelayMap[3]").
struct FieldChange {
    std::string field;
    std::string before;
    std::string after;

    bool operator==(const FieldChange&) const = default;
};

/// What a dry run prints: "SerialNumber: 100 -> 300", one line each, in the order given; a
/// line saying that nothing would change when there is nothing.
std::string DryRunText(const std::vector<FieldChange>& changes);

}  // namespace telk
