#include "journal/Restore.h"

#include "driver/Driver.h"
#include "nonvol/NonVolImage.h"
#include "nonvol/RecordFields.h"

namespace telk {

NonVolRecord RestoreRecord(const JournalEntry& entry, const NonVolRecord& boardNow, bool force) {
    const JournalBefore& line = entry.before;
    const std::string name = "journal entry " + line.id;
    if (!line.before) {
        throw RestoreRefused(name + " holds no record from before its write: the read failed (" +
                             StatusHex(line.beforeStatus) + ")");
    }
    const auto written = entry.SerialWritten();
    if (!written) {
        throw RestoreRefused(name + " wrote no record (" + line.action +
                             "); there is nothing to restore");
    }
    if (!force && boardNow.SerialNumber != *written) {
        throw RestoreRefused("the board in slot " + std::to_string(line.slot) +
                             " holds serial number " + std::to_string(boardNow.SerialNumber) +
                             ", not " + std::to_string(*written) + " that " + name +
                             " wrote; --force restores it all the same");
    }
    return FromImage(*line.before);
}

std::string DryRunText(const NonVolRecord& board, const NonVolRecord& record) {
    const std::vector<std::string> changes = DiffRecords(board, record);
    if (changes.empty()) return "No field would change.\n";
    std::string text;
    for (const std::string& change : changes) text += change + '\n';
    return text;
}

}  // namespace telk
