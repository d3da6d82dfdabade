#pragma once

#include <array>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "journal/JournalEntry.h"

namespace telk {

/// Which entries the history shows; an empty member lets every entry through.
struct HistoryFilter {
    std::optional<std::int32_t> serial{};  ///< the serial number written
    std::optional<int> slot{};
    /// The earliest time shown, as HistoryTime gives it: entries at or after it.
    std::optional<std::string> since{};
    /// The end of the times shown, as HistoryTime gives it: entries before it.
    std::optional<std::string> until{};
    std::optional<std::string> station{};  ///< the station's name, exactly
    std::optional<std::string> model{};    ///< the chosen model's name, exactly

    bool Passes(const JournalEntry& entry) const;
    /// Whether no member is set: every entry passes.
    bool Empty() const { return !serial && !slot && !station && !model && !since && !until; }
};

/// A --since or --until time that is not ISO 8601; the text says why.
class HistoryTimeError : public std::invalid_argument {
public:
    using std::invalid_argument::invalid_argument;
};

/// An ISO 8601 time ("2026-12-17", "2026-12-17T08:30", "2026-12-17T08:30:05Z",
/// "2026-12-17T09:30:05.250+01:00") in UTC as the journal writes times, so that times compare as
/// text. A time without an offset is the local time. With `end`, the end of the span the text
/// names (the next day for a date, the next minute for "T08:30"), so that --until includes it.
/// Throws HistoryTimeError.
std::string HistoryTime(std::string_view text, bool end);

/// The entries that pass the filter, in their order.
std::vector<JournalEntry> FilterHistory(const std::vector<JournalEntry>& entries,
                                        const HistoryFilter& filter);

/// How the history names a driver: "simulator", or the driver library's file name.
std::string DriverName(const JournalDriver& driver);

/// One row of the history table: time, id, station, driver, slot, action, model,
/// serial-written, result.
using HistoryRow = std::array<std::string, 9>;
/// The width of each column of the table.
using HistoryWidths = std::array<std::size_t, 9>;
/// The heading of the table; no heading holds a blank, so the table splits on whitespace.
HistoryRow HistoryHeading();
HistoryRow HistoryTableRow(const JournalEntry& entry);
/// A row as a line of the table, each column as wide as `widths` says, and a line end.
std::string HistoryTableLine(const HistoryRow& row, const HistoryWidths& widths);
/// Widens `widths` to hold `row`.
void WidenColumns(HistoryWidths& widths, const HistoryRow& row);

/// The history as a table for the terminal, one entry a line under a heading. Columns are as
/// wide as their widest text.
std::string HistoryTable(const std::vector<JournalEntry>& entries);

/// The history as a JSON array of EntryJson objects.
nlohmann::ordered_json HistoryJson(const std::vector<JournalEntry>& entries);

/// The heading line of the CSV export (RFC 4180: CR LF line ends): time, id, station, user,
/// driver, resource, slot, action, model, serial before, serial written, result, differences.
std::string HistoryCsvHeading();
/// One entry as a CSV line; fields are quoted where they hold a comma, a quote or a line end,
/// the differences joined with "; ".
std::string HistoryCsvLine(const JournalEntry& entry);

/// The entry with this id; nullptr when there is none.
const JournalEntry* FindEntry(const std::vector<JournalEntry>& entries, const std::string& id);

}  // namespace telk
