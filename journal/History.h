#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "journal/JournalEntry.h"

namespace telk {

/// Which entries the history shows; an empty member lets every entry through.
struct HistoryFilter {
    std::optional<std::int32_t> serial;  ///< the serial number written
    std::optional<int> slot;
};

/// The entries that pass the filter, in their order.
std::vector<JournalEntry> FilterHistory(const std::vector<JournalEntry>& entries,
                                        const HistoryFilter& filter);

/// The history as a table for the terminal, one entry a line under a heading: time, station,
/// slot, action, model, serial written, result. Columns are as wide as their widest text.
std::string HistoryTable(const std::vector<JournalEntry>& entries);

/// The history as a JSON array of EntryJson objects.
nlohmann::ordered_json HistoryJson(const std::vector<JournalEntry>& entries);

/// The entry with this id; nullptr when there is none.
const JournalEntry* FindEntry(const std::vector<JournalEntry>& entries, const std::string& id);

}  // namespace telk
