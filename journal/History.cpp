#include "journal/History.h"

#include <algorithm>
#include <array>

namespace telk {

std::vector<JournalEntry> FilterHistory(const std::vector<JournalEntry>& entries,
                                        const HistoryFilter& filter) {
    std::vector<JournalEntry> kept;
    for (const JournalEntry& entry : entries) {
        if (filter.slot && entry.before.slot != *filter.slot) continue;
        if (filter.serial && entry.SerialWritten() != filter.serial) continue;
        kept.push_back(entry);
    }
    return kept;
}

std::string HistoryTable(const std::vector<JournalEntry>& entries) {
    using Row = std::array<std::string, 8>;
    std::vector<Row> rows = {
        Row{"time", "id", "station", "slot", "action", "model", "serial written", "result"}};
    for (const JournalEntry& entry : entries) {
        const JournalBefore& before = entry.before;
        const auto serial = entry.SerialWritten();
        rows.push_back(Row{before.time, before.id, before.station, std::to_string(before.slot),
                           before.action, before.model.value_or("-"),
                           serial ? std::to_string(*serial) : "-", entry.Result()});
    }
    std::array<std::size_t, 8> widths{};
    for (const Row& row : rows)
        for (std::size_t column = 0; column < row.size(); ++column)
            widths[column] = std::max(widths[column], row[column].size());

    std::string table;
    for (const Row& row : rows) {
        std::string line;
        for (std::size_t column = 0; column < row.size(); ++column) {
            line += row[column];
            if (column + 1 < row.size())
                line += std::string(widths[column] - row[column].size() + 2, ' ');
        }
        table += line + '\n';
    }
    return table;
}

nlohmann::ordered_json HistoryJson(const std::vector<JournalEntry>& entries) {
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const JournalEntry& entry : entries) list.push_back(EntryJson(entry));
    return list;
}

const JournalEntry* FindEntry(const std::vector<JournalEntry>& entries, const std::string& id) {
    const auto found =
        std::find_if(entries.begin(), entries.end(),
                     [&id](const JournalEntry& entry) { return entry.before.id == id; });
    return found == entries.end() ? nullptr : &*found;
}

}  // namespace telk
