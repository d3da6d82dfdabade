#include "journal/SerialRegistry.h"

#include <iostream>

#include "journal/Journal.h"
#include "journal/JournalIndex.h"
#include "nonvol/NonVolImage.h"

namespace telk {

bool GaveSerial(const JournalEntry& entry, std::int32_t serial) {
    if (entry.Result() != journal_result::kPass || entry.SerialWritten() != serial) return false;
    return !entry.before.before || FromImage(*entry.before.before).SerialNumber != serial;
}

std::optional<SerialUse> JournalSerialRegistry::FindSerialUse(std::int32_t serial) {
    std::optional<JournalEntry> latest;
    try {
        latest = JournalIndex(m_file).LatestGiven(serial);
    } catch (const JournalIndexUnavailable& unavailable) {
        std::cerr << unavailable.what() << "; the journal is read whole instead.\n";
        ScanJournal(m_file, [&](JournalEntry&& entry) {
            if (GaveSerial(entry, serial)) latest = std::move(entry);
            return true;
        });
    }
    if (!latest) return std::nullopt;
    const JournalBefore& line = latest->before;
    return SerialUse{line.id, line.time, line.station, line.resource, line.slot};
}

std::string DuplicateSerialQuestion(std::int32_t serial, const SerialUse& use) {
    // "2026-12-17T03:24:04.123Z" read as "2026-12-17 03:24:04 UTC".
    std::string date = use.time.substr(0, 19);
    if (date.size() == 19) date = date.substr(0, 10) + " " + date.substr(11) + " UTC";
    return "Serial " + std::to_string(serial) + " was programmed on " + date + " at " +
           use.station + ", slot " + std::to_string(use.slot) + ". Program it again?";
}

}  // namespace telk
