/*
 * Decides from journal entries whether a write gave a board a serial number or still holds it
 * open, finds the latest such write for a lookup, and words the question and the refusal shown for
 * a serial already in use. JournalSerialRegistry asks the journal's index first. When the index is
 * out of use, it scans the whole journal with ScanForSerialUse, which applies InScope and then
 * HoldsSerialOpen or GaveSerial. Both of those tests rest on WritesSerialAnew, so writing again
 * the serial a board already held never counts as a use.
 */
#include "journal/SerialRegistry.h"

#include <iostream>

#include "journal/Journal.h"
#include "journal/JournalIndex.h"
#include "nonvol/NonVolImage.h"

namespace telk {
namespace {

// A write counts only if it wrote `serial` onto a board that did not hold it. A board whose
// before-record held 300 and got 300 again is not a new use; a failed before-read counts as new.
bool WritesSerialAnew(const JournalEntry& entry, std::int32_t serial) {
    if (entry.SerialWritten() != serial) return false;
    return !entry.before.before || FromImage(*entry.before.before).SerialNumber != serial;
}

// "2026-12-17T03:24:04.123Z" read as "2026-12-17 03:24:04 UTC".
std::string ReadableTime(const std::string& time) {
    // Keeps the first 19 characters, the date and time to the second. A shorter text is returned
    // as it is, with no "UTC".
    std::string date = time.substr(0, 19);
    if (date.size() == 19) date = date.substr(0, 10) + " " + date.substr(11) + " UTC";
    return date;
}

SerialUse UseOf(const JournalEntry& entry, std::int32_t serial) {
    const JournalBefore& line = entry.before;
    // An entry with no end part is Open and every other entry is Given, so callers pass only
    // entries already found to hold or to have given the serial.
    return SerialUse{
        line.id,
        line.time,
        line.station,
        line.resource,
        line.slot,
        HoldsSerialOpen(entry, serial) ? SerialUse::State::Open : SerialUse::State::Given};
}

}  // namespace

bool GaveSerial(const JournalEntry& entry, std::int32_t serial) {
    // A PASS counts whatever its read-back shows. A FAIL counts only when the read-back record
    // still carries the serial.
    if (entry.Result() == journal_result::kPass) return WritesSerialAnew(entry, serial);
    // A check that failed on another field still left the serial on the board.
    if (entry.Result() == journal_result::kFail && entry.after && entry.after->readBack &&
        FromImage(*entry.after->readBack).SerialNumber == serial)
        return WritesSerialAnew(entry, serial);
    return false;
}

bool HoldsSerialOpen(const JournalEntry& entry, std::int32_t serial) {
    // No end part means the write is running or was cut off, so the board may hold the serial.
    return !entry.after && WritesSerialAnew(entry, serial);
}

bool InScope(const JournalEntry& entry, const SerialLookup& lookup) {
    return lookup.scope == SerialScope::Plant || entry.before.model == lookup.model;
}

std::optional<SerialUse> ScanForSerialUse(const std::filesystem::path& journal,
                                          const SerialLookup& lookup) {
    std::optional<SerialUse> latest;
    // Every entry is visited, since the callback always returns true. A later hit replaces an
    // earlier one, so the last matching entry in journal order is returned.
    ScanJournal(journal, [&](JournalEntry&& entry) {
        if (!InScope(entry, lookup)) return true;
        if (HoldsSerialOpen(entry, lookup.serial) || GaveSerial(entry, lookup.serial))
            latest = UseOf(entry, lookup.serial);
        return true;
    });
    return latest;
}

std::optional<SerialUse> JournalSerialRegistry::FindSerialUse(const SerialLookup& lookup) {
    try {
        // Only an unavailable index falls back to the scan; any other exception from the index
        // propagates.
        const std::optional<JournalEntry> latest = JournalIndex(m_file).LatestHolding(lookup);
        if (!latest) return std::nullopt;
        return UseOf(*latest, lookup.serial);
    } catch (const JournalIndexUnavailable& unavailable) {
        // The fallback is reported on standard error, and the full scan below gives the answer.
        std::cerr << unavailable.what() << "; the journal is read whole instead.\n";
    }
    return ScanForSerialUse(m_file, lookup);
}

std::string DuplicateSerialQuestion(std::int32_t serial, const SerialUse& use) {
    const std::string where = use.station + ", slot " + std::to_string(use.slot);
    // Only Given uses the past-tense wording; Open and Claimed share one sentence with different
    // middles.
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
    return "serial " + std::to_string(serial) + what + where;
}

}  // namespace telk
