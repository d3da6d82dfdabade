/*
 * Turns journal entries into history views. HistoryTime reads a time a user typed and rewrites it
 * in UTC in the fixed text form of UtcText, and HistoryFilter then compares it with entry times as
 * plain strings. Matching entries are shown as a text table, a JSON array or CSV lines. The table
 * is built in two passes: column widths are measured over the heading and every row first, and the
 * lines are padded to those widths after that.
 */
#include "journal/History.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <ctime>

#include "journal/Journal.h"
#include "nonvol/NonVolImage.h"
#include "platform/Utf8Path.h"

// Local times are converted with mktime(): with a 32-bit time_t every time past January 2038
// would be refused (the 32-bit Windows build asks for the 64-bit one).
static_assert(sizeof(std::time_t) >= 8, "a 32-bit time_t cannot hold times past 2038");

namespace telk {
namespace {

// Days since 1970-01-01 of a civil date (proleptic Gregorian).
std::int64_t DaysFromCivil(std::int64_t year, unsigned month, unsigned day) {
    // Years are counted from March, so January and February belong to the year before and a leap
    // day falls at the end of the year.
    year -= month <= 2;
    // An era is a 400-year cycle; subtracting 399 first makes the division round down for negative
    // years.
    const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
    const auto yearOfEra = static_cast<unsigned>(year - era * 400);
    // Days are counted from March 1: March 1 gives (0+2)/5+0 = 0, and January 1 gives (153*10+2)/5
    // = 306.
    const unsigned dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const unsigned dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    // 146097 is the number of days in one era. Tracing the 1970 epoch day: year 1969, era 4,
    // yearOfEra 369, dayOfEra 135080; 4*146097+135080 = 719468, minus 719468 gives 0.
    return era * 146097 + static_cast<std::int64_t>(dayOfEra) - 719468;
}

// Checks whether `day` exists in the month. February has 29 days only in leap years, so 2000 has a
// leap day and 1900 does not. `month` must already be between 1 and 12, because it indexes kDays.
bool DaysInMonth(int year, int month, int day) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    const int most = kDays[month - 1] + (month == 2 && leap ? 1 : 0);
    return day >= 1 && day <= most;
}

// Reads `count` digits at `at`; -1 when they are not digits.
int Digits(std::string_view text, std::size_t at, std::size_t count) {
    // Text that is too short returns -1 rather than reading past its end.
    if (at + count > text.size()) return -1;
    int value = 0;
    for (std::size_t i = at; i < at + count; ++i) {
        if (text[i] < '0' || text[i] > '9') return -1;
        value = value * 10 + (text[i] - '0');
    }
    return value;
}

std::string CsvField(const std::string& text) {
    // A field is quoted only when it holds a comma, a quote, CR or LF; quotes inside it are
    // doubled, so a"b becomes "a""b".
    if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
    std::string quoted = "\"";
    for (const char c : text) {
        if (c == '"') quoted += '"';
        quoted += c;
    }
    return quoted + '"';
}

std::string CsvLine(const std::vector<std::string>& fields) {
    std::string line;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i > 0) line += ',';
        line += CsvField(fields[i]);
    }
    return line + "\r\n";
}

// Milliseconds since 1970 as the journal writes times. The clock's own time points end in 2262.
std::string UtcText(std::int64_t millis) {
    // The division rounds down, so a negative time still gives ofDay from 0 to 86399999; -1 ms
    // becomes day -1 at 23:59:59.999.
    const std::int64_t days = (millis >= 0 ? millis : millis - 86399999) / 86400000;
    const std::int64_t ofDay = millis - days * 86400000;
    const std::int64_t shifted = days + 719468;
    // Reverses DaysFromCivil: the day count is shifted to start in March of year 0, then split
    // into eras.
    const std::int64_t era = (shifted >= 0 ? shifted : shifted - 146096) / 146097;
    const auto dayOfEra = static_cast<unsigned>(shifted - era * 146097);
    const unsigned yearOfEra =
        (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const unsigned dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    // The month index also counts from March: index 0 is March, and indexes 10 and 11 are January
    // and February.
    const unsigned monthIndex = (5 * dayOfYear + 2) / 153;
    const unsigned day = dayOfYear - (153 * monthIndex + 2) / 5 + 1;
    const unsigned month = monthIndex < 10 ? monthIndex + 3 : monthIndex - 9;
    // January and February move back into the next civil year, undoing the March-based counting.
    const std::int64_t year = static_cast<std::int64_t>(yearOfEra) + era * 400 + (month <= 2);
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02d.%03dZ", static_cast<int>(year),
                  month, day, static_cast<int>(ofDay / 3600000),
                  static_cast<int>(ofDay / 60000 % 60), static_cast<int>(ofDay / 1000 % 60),
                  static_cast<int>(ofDay % 1000));
    return text;
}

}  // namespace

std::string HistoryTime(std::string_view text, bool end) {
    const auto refuse = [&text](const std::string& why) -> HistoryTimeError {
        return HistoryTimeError("'" + std::string(text.substr(0, 64)) +
                                "' is not an ISO 8601 time (" + why + ")");
    };
    const int year = Digits(text, 0, 4);
    const int month = Digits(text, 5, 2);
    const int day = Digits(text, 8, 2);
    // The Digits checks come first and guarantee at least 10 characters, so text[4] and text[7]
    // are in range.
    if (year < 0 || month < 0 || day < 0 || text[4] != '-' || text[7] != '-')
        throw refuse("a date is written YYYY-MM-DD");
    if (month < 1 || month > 12 || !DaysInMonth(year, month, day))
        throw refuse("there is no such date");
    int hour = 0, minute = 0, second = 0, millis = 0;
    // The unit is added to an end bound, so a date alone, used as `end`, reaches the next
    // midnight.
    std::int64_t span = 86400000;  // the unit the text ends in, in milliseconds
    std::size_t at = 10;
    if (at < text.size() && (text[at] == 'T' || text[at] == ' ')) {
        hour = Digits(text, at + 1, 2);
        minute = Digits(text, at + 4, 2);
        if (hour < 0 || minute < 0 || text.size() < at + 6 || text[at + 3] != ':')
            throw refuse("a time is written THH:MM, THH:MM:SS or THH:MM:SS.sss");
        at += 6;
        span = 60000;
        if (at < text.size() && text[at] == ':') {
            second = Digits(text, at + 1, 2);
            if (second < 0) throw refuse("the seconds are two digits");
            at += 3;
            span = 1000;
            if (at < text.size() && (text[at] == '.' || text[at] == ',')) {
                std::size_t digits = 0;
                int scale = 100;
                // Only the first three fraction digits count, and extra digits are read and
                // dropped: ".5" gives 500 ms and ".12345" gives 123 ms.
                for (++at; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) {
                    if (digits++ < 3) {
                        millis += (text[at] - '0') * scale;
                        scale /= 10;
                    }
                }
                if (digits == 0) throw refuse("a fraction of a second needs its digits");
                span = 1;
            }
        }
        // Hour 24 and a leap second of 60 are refused.
        if (hour > 23 || minute > 59 || second > 59) throw refuse("there is no such time");
    }
    std::optional<int> offsetMinutes;
    if (at < text.size()) {
        const std::string_view zone = text.substr(at);
        // The zone must be exactly "Z" or a six-character "+HH:MM"/"-HH:MM"; a date alone may also
        // be followed by it.
        if (zone == "Z") {
            offsetMinutes = 0;
        } else if ((zone[0] == '+' || zone[0] == '-') && zone.size() == 6 && zone[3] == ':' &&
                   Digits(zone, 1, 2) >= 0 && Digits(zone, 4, 2) >= 0) {
            offsetMinutes =
                (Digits(zone, 1, 2) * 60 + Digits(zone, 4, 2)) * (zone[0] == '-' ? -1 : 1);
        } else {
            throw refuse("it ends in '" + std::string(zone.substr(0, 16)) +
                         "'; an offset is Z or +HH:MM");
        }
    }
    std::int64_t seconds =
        DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) * 86400 +
        hour * 3600 + minute * 60 + second;
    if (offsetMinutes) {
        // A positive offset means the local time is ahead of UTC, so 10:00+02:00 becomes 08:00Z.
        seconds -= *offsetMinutes * 60;
    } else {
        // The station's own clock: what a technician reads off the wall.
        std::tm local{};
        local.tm_year = year - 1900;
        local.tm_mon = month - 1;
        local.tm_mday = day;
        local.tm_hour = hour;
        local.tm_min = minute;
        local.tm_sec = second;
        // A tm_isdst of -1 lets mktime decide whether daylight saving time applies at that local
        // time.
        local.tm_isdst = -1;
        const std::time_t converted = std::mktime(&local);
        if (converted == static_cast<std::time_t>(-1)) throw refuse("the local time is unknown");
        seconds = static_cast<std::int64_t>(converted);
    }
    // An end bound of "…T10:30" becomes 10:31:00.000, so the exclusive `until` test in Passes
    // keeps the whole minute.
    const std::int64_t total = seconds * 1000 + millis + (end ? span : 0);
    return UtcText(total);
}

// Every field that is set must match. `since` is inclusive and `until` exclusive, and both compare
// time texts as strings, which orders them correctly only because both sides use the same fixed
// UTC form.
bool HistoryFilter::Passes(const JournalEntry& entry) const {
    if (slot && entry.before.slot != *slot) return false;
    // When a serial filter is set, an entry that wrote no serial fails, because the empty optional
    // never equals it.
    if (serial && entry.SerialWritten() != serial) return false;
    if (station && entry.before.station != *station) return false;
    if (model && entry.before.model != model) return false;
    if (since && entry.before.time < *since) return false;
    if (until && entry.before.time >= *until) return false;
    return true;
}

std::vector<JournalEntry> FilterHistory(const std::vector<JournalEntry>& entries,
                                        const HistoryFilter& filter) {
    std::vector<JournalEntry> kept;
    for (const JournalEntry& entry : entries)
        if (filter.Passes(entry)) kept.push_back(entry);
    return kept;
}

std::string DriverName(const JournalDriver& driver) {
    if (driver.simulator) return "simulator";
    std::string name = PathToUtf8(PathFromUtf8(driver.path).filename());
    // A library journaled on another system keeps its own separators.
    const std::size_t slash = name.find_last_of("/\\");
    return slash == std::string::npos ? name : name.substr(slash + 1);
}

HistoryRow HistoryHeading() {
    return {"time",   "id",    "station",        "driver", "slot",
            "action", "model", "serial-written", "result"};
}

HistoryRow HistoryTableRow(const JournalEntry& entry) {
    const JournalBefore& before = entry.before;
    const auto serial = entry.SerialWritten();
    // The field order must match HistoryHeading, since the columns are matched by position.
    return {before.time,
            before.id,
            before.station,
            DriverName(before.driver),
            std::to_string(before.slot),
            before.action,
            before.model.value_or("-"),
            serial ? std::to_string(*serial) : "-",
            entry.Result()};
}

void WidenColumns(HistoryWidths& widths, const HistoryRow& row) {
    for (std::size_t column = 0; column < row.size(); ++column)
        widths[column] = std::max(widths[column], row[column].size());
}

std::string HistoryTableLine(const HistoryRow& row, const HistoryWidths& widths) {
    std::string line;
    for (std::size_t column = 0; column < row.size(); ++column) {
        line += row[column];
        // Columns are separated by two spaces, and the last column is not padded, so lines have no
        // trailing spaces.
        if (column + 1 < row.size())
            line += std::string(
                std::max(widths[column], row[column].size()) - row[column].size() + 2, ' ');
    }
    return line + '\n';
}

std::string HistoryTable(const std::vector<JournalEntry>& entries) {
    // The heading goes in as the first row, so its texts count toward the column widths too.
    std::vector<HistoryRow> rows = {HistoryHeading()};
    for (const JournalEntry& entry : entries) rows.push_back(HistoryTableRow(entry));
    HistoryWidths widths{};
    for (const HistoryRow& row : rows) WidenColumns(widths, row);
    std::string table;
    for (const HistoryRow& row : rows) table += HistoryTableLine(row, widths);
    return table;
}

nlohmann::ordered_json HistoryJson(const std::vector<JournalEntry>& entries) {
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const JournalEntry& entry : entries) list.push_back(EntryJson(entry));
    return list;
}

std::string HistoryCsvHeading() {
    // Compared with the table, the CSV adds the user, the resource, the serial read before the
    // write and the differences.
    return CsvLine({"time", "id", "station", "user", "driver", "resource", "slot", "action",
                    "model", "serial before", "serial written", "result", "differences"});
}

std::string HistoryCsvLine(const JournalEntry& entry) {
    const JournalBefore& before = entry.before;
    const auto written = entry.SerialWritten();
    std::string differences;
    // Differences are joined with "; "; an entry without an after line gets an empty field.
    if (entry.after) {
        for (const std::string& line : entry.after->differences)
            differences += (differences.empty() ? "" : "; ") + line;
    }
    return CsvLine({before.time, before.id, before.station, before.user, DriverName(before.driver),
                    before.resource, std::to_string(before.slot), before.action,
                    before.model.value_or(""),
                    before.before ? std::to_string(FromImage(*before.before).SerialNumber) : "",
                    written ? std::to_string(*written) : "", entry.Result(), differences});
}

// Returns the first entry with that id. The pointer points into `entries` and stays valid only
// while that vector is unchanged.
const JournalEntry* FindEntry(const std::vector<JournalEntry>& entries, const std::string& id) {
    const auto found =
        std::find_if(entries.begin(), entries.end(),
                     [&id](const JournalEntry& entry) { return entry.before.id == id; });
    return found == entries.end() ? nullptr : &*found;
}

}  // namespace telk
