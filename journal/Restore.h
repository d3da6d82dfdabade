#pragma once

#include <stdexcept>
#include <string>
#include <vector>

#include "journal/JournalEntry.h"
#include "nonvol/NonVolRecord.h"
#include "platform/Error.h"

namespace telk {

/// A restore that must not write: the message says why, naming the entry and each way the
/// board differs from the one the entry wrote, with both values.
class RestoreRefused : public Error {
public:
    explicit RestoreRefused(const std::string& message) : Error(ErrorKind::Refused, message) {}
};

/// The board a restore would write, as it is now: the carrier it is reached through and the
/// record it holds (read just now, in the entry's slot).
struct BoardNow {
    std::string resource;
    JournalDriver driver;
    NonVolRecord record;
};

/// Each way `now` is not the board `entry` wrote: the carrier's resource, the driver's kind,
/// its library or bench file, the model and the serial number, one line each as "serial
/// number: 301 now, 300 in the entry". Empty when it is that board.
std::vector<std::string> RestoreMismatches(const JournalEntry& entry, const BoardNow& now);

/// Refuses an entry that has no record to give back, whatever the board: its read failed, or
/// it wrote no record. Throws RestoreRefused.
void CheckRestorable(const JournalEntry& entry);

/// The record that restoring `entry` writes back: what the board held before that entry's
/// write. Refused when the entry kept no such record (its read failed, or it wrote no record),
/// and, unless `force`, when RestoreMismatches finds any: that record belongs to another
/// board. With `force` the mismatches overridden are returned in `overridden`, for the journal.
/// Throws RestoreRefused.
NonVolRecord RestoreRecord(const JournalEntry& entry, const BoardNow& now, bool force,
                           std::vector<std::string>& overridden);

/// What a dry run prints: each field that writing `record` over `board` would change, one line
/// each in record order ("SerialNumber: 100 -> 300", an array by element as "RelayMap[3]: 0 ->
/// 5"); a line saying that nothing would change when there is nothing. Windows-1252, as the
/// records' texts are.
std::string DryRunText(const NonVolRecord& board, const NonVolRecord& record);

}  // namespace telk
