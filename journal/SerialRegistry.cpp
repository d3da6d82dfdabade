#include "journal/SerialRegistry.h"

#include "journal/Journal.h"
#include "nonvol/NonVolImage.h"

namespace telk {
namespace {

bool WritesSerialAnew(const JournalEntry& entry, std::int32_t serial) {
    if (entry.SerialWritten() != serial) return false;
    return !entry.before.before || FromImage(*entry.before.before).SerialNumber != serial;
}

// "2026-12-17T03:24:04.123Z" read as "2026-12-17 03:24:04 UTC".
std::string ReadableTime(const std::string& time) {
    std::string date = time.substr(0, 19);
    if (date.size() == 19) date = date.substr(0, 10) + " " + date.substr(11) + " UTC";
    return date;
}

}  // namespace

bool GaveSerial(const JournalEntry& entry, std::int32_t serial) {
    if (entry.Result() == journal_result::kPass) return WritesSerialAnew(entry, serial);
    // A check that failed on another field still left the serial on the board.
    if (entry.Result() == journal_result::kFail && entry.after && entry.after->readBack &&
        FromImage(*entry.after->readBack).SerialNumber == serial)
        return WritesSerialAnew(entry, serial);
    return false;
}

bool HoldsSerialOpen(const JournalEntry& entry, std::int32_t serial) {
    return !entry.after && WritesSerialAnew(entry, serial);
}

bool InScope(const JournalEntry& entry, const SerialLookup& lookup) {
    return lookup.scope == SerialScope::Plant || entry.before.model == lookup.model;
}

std::optional<SerialUse> JournalSerialRegistry::FindSerialUse(const SerialLookup& lookup) {
    std::optional<SerialUse> latest;
    ScanJournal(m_file, [&](JournalEntry&& entry) {
        if (!InScope(entry, lookup)) return true;
        const bool open = HoldsSerialOpen(entry, lookup.serial);
        if (open || GaveSerial(entry, lookup.serial)) {
            const JournalBefore& line = entry.before;
            latest = SerialUse{
                line.id,       line.time, line.station,
                line.resource, line.slot, open ? SerialUse::State::Open : SerialUse::State::Given};
        }
        return true;
    });
    return latest;
}

std::string DuplicateSerialQuestion(std::int32_t serial, const SerialUse& use) {
    const std::string where = use.station + ", slot " + std::to_string(use.slot);
    if (use.state == SerialUse::State::Given)
        return "Serial " + std::to_string(serial) + " was programmed on " + ReadableTime(use.time) +
               " at " + where + ". Program it again?";
    const std::string held = use.state == SerialUse::State::Open
                                 ? " is held by a write still open or interrupted (since "
                                 : " is claimed in the plant store (since ";
    return "Serial " + std::to_string(serial) + held + ReadableTime(use.time) + ") at " + where +
           ". Program it again?";
}

std::string DuplicateSerialRefusal(std::int32_t serial, const SerialUse& use) {
    const std::string where = use.station + ", " + use.resource + " slot " +
                              std::to_string(use.slot) + " (journal entry " + use.id + ")";
    std::string what;
    switch (use.state) {
        case SerialUse::State::Given:
            what = " was programmed on " + use.time + " at ";
            break;
        case SerialUse::State::Open:
            what = " is held by a write still open or interrupted, begun " + use.time + " at ";
            break;
        case SerialUse::State::Claimed:
            what = " is claimed in the plant store since " + use.time + " by ";
            break;
    }
    return "serial " + std::to_string(serial) + what + where +
           "; --allow-duplicate-serial writes it again";
}

}  // namespace telk
