#include "cli/HistoryCommand.h"

#include <ostream>

#include "cli/Cli.h"
#include "journal/Journal.h"

namespace telk {

void PrintHistory(const HistorySource& source, const HistoryFilter& filter, bool json,
                  std::ostream& out, std::ostream& err) {
    std::vector<JournalEntry> entries;
    std::vector<std::string> skipped;
    source([&entries](const JournalEntry& entry) { entries.push_back(entry); }, skipped);
    for (const std::string& warning : skipped) err << warning << '\n';

    entries = FilterHistory(entries, filter);
    if (json) {
        out << HistoryJson(entries).dump(2) << '\n';
    } else {
        out << HistoryTable(entries);
    }
}

int HistoryCommand(const std::filesystem::path& journal, const HistoryFilter& filter, bool json,
                   std::ostream& out, std::ostream& err) {
    const auto source = [&journal](const std::function<void(const JournalEntry&)>& take,
                                   std::vector<std::string>& skipped) {
        JournalReading reading = ReadJournal(journal);
        for (const JournalEntry& entry : reading.entries) take(entry);
        skipped = std::move(reading.warnings);
    };
    try {
        PrintHistory(source, filter, json, out, err);
    } catch (const JournalError& error) {
        err << error.what() << '\n';
        return kExitInput;
    }
    return kExitDone;
}

std::filesystem::path JournalFile(const std::filesystem::path& option) {
    return option.empty() ? DefaultJournalFile() : option;
}

}  // namespace telk
