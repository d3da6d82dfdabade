/*
 * Decides whether a journal entry's record from before its write may be written back onto the
 * board now in its slot, and lists the field changes a dry run would show. RestoreRecord first
 * runs CheckRestorable, which needs both the record read before the write and the record written.
 * It then has RestoreMismatches compare the board now with the entry. Any mismatch refuses the
 * restore unless it is forced; a forced restore hands the mismatches back for the journal. Driver
 * statuses appear in messages in hexadecimal, and entries are named by their id.
 */
#include "journal/Restore.h"

#include <cstdint>

#include "nonvol/NonVolImage.h"
#include "nonvol/RecordFields.h"

namespace telk {
namespace {

// A driver status as the programs show it: upper-case hexadecimal, 32 bits.
std::string StatusText(std::int32_t status) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    auto bits = static_cast<std::uint32_t>(status);
    std::string text;
    // A do-while, so status 0 still gives "0". Digits are put in front from the low end with no
    // leading zeros: 0x1F gives "1F", and -1 read as unsigned gives "FFFFFFFF".
    do {
        text.insert(text.begin(), kDigits[bits & 0xF]);
        bits >>= 4;
    } while (bits != 0);
    return text;
}

// The kind is compared as text, so a change of kind reads "driver: simulator now, library in the
// entry".
const char* Kind(const JournalDriver& driver) { return driver.simulator ? "simulator" : "library"; }

}  // namespace

std::vector<std::string> RestoreMismatches(const JournalEntry& entry, const BoardNow& now) {
    const JournalBefore& line = entry.before;
    std::vector<std::string> mismatches;
    const auto compare = [&](const std::string& what, const std::string& is,
                             const std::string& was) {
        if (is != was) mismatches.push_back(what + ": " + is + " now, " + was + " in the entry");
    };
    compare("carrier resource", now.resource, line.resource);
    compare("driver", Kind(now.driver), Kind(line.driver));
    // Paths are compared only when both drivers are of one kind; otherwise the kind mismatch is
    // already listed.
    if (now.driver.simulator == line.driver.simulator)
        compare(now.driver.simulator ? "bench file" : "driver library", now.driver.path,
                line.driver.path);
    // Model and serial are checked against the record the entry wrote, the one the board should
    // still hold. With no written record there is nothing to check them against.
    if (line.written) {
        const NonVolRecord written = FromImage(*line.written);
        compare("model", std::to_string(now.record.Model), std::to_string(written.Model));
        compare("serial number", std::to_string(now.record.SerialNumber),
                std::to_string(written.SerialNumber));
    }
    return mismatches;
}

void CheckRestorable(const JournalEntry& entry) {
    const JournalBefore& line = entry.before;
    const std::string name = "journal entry " + line.id;
    // A failed read leaves no record to give back. Its driver status goes into the message in
    // hexadecimal.
    if (!line.before) {
        throw RestoreRefused(name + " holds no record from before its write: the read failed (" +
                             StatusText(line.beforeStatus) + ")");
    }
    if (!line.written) {
        throw RestoreRefused(name + " wrote no record (" + line.action +
                             "); there is nothing to restore");
    }
}

NonVolRecord RestoreRecord(const JournalEntry& entry, const BoardNow& now, bool force,
                           std::vector<std::string>& overridden) {
    // Checked first, so an entry with nothing to restore is refused whether or not the board
    // matches.
    CheckRestorable(entry);
    const JournalBefore& line = entry.before;
    const std::string name = "journal entry " + line.id;
    const std::vector<std::string> mismatches = RestoreMismatches(entry, now);
    if (!mismatches.empty() && !force) {
        std::string text = "the board in slot " + std::to_string(line.slot) +
                           " is not the board that " + name + " wrote:";
        for (const std::string& mismatch : mismatches) text += "\n  " + mismatch;
        throw RestoreRefused(text + "\n--force restores it all the same");
    }
    // Mismatches reach this point only under force. They are appended to whatever `overridden`
    // already holds.
    for (const std::string& mismatch : mismatches)
        overridden.push_back("restored onto another board: " + mismatch);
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
