#pragma once

#include <stdexcept>
#include <string>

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

/// What a dry run prints: each field that writing `record` over `board` would change, one line
/// each in record order ("SerialNumber: 100 -> 300", an array by element as "RelayMap[3]: 0 ->
/// 5"); a line saying that nothing would change when there is nothing. Windows-1252, as the
/// records' texts are.
std::string DryRunText(const NonVolRecord& board, const NonVolRecord& record);

}  // namespace telk
