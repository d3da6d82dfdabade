#include "cli/HistoryCommand.h"

#include <ostream>

#include "cli/Cli.h"
#include "cli/CliJson.h"
#include "journal/Journal.h"
#include "json/RecordJson.h"
#include "simulator/BenchFile.h"

namespace telk {

int HistoryCommand(const std::filesystem::path& journal, const HistoryFilter& filter, bool json,
                   std::ostream& out, std::ostream& err) {
    JournalReading reading;
    try {
        reading = ReadJournal(journal);
    } catch (const JournalError& error) {
        err << error.what() << '\n';
        if (json) out << FormatJson(FailureJson(kExitInput, error.what(), {})) << '\n';
        return kExitInput;
    }
    for (const std::string& warning : reading.warnings) err << warning << '\n';

    const std::vector<JournalEntry> entries = FilterHistory(reading.entries, filter);
    if (json) {
        out << HistoryJson(entries).dump(2) << '\n';
    } else {
        out << HistoryTable(entries);
    }
    return kExitDone;
}

std::filesystem::path JournalFile(const std::filesystem::path& option) {
    return option.empty() ? DefaultJournalFile() : option;
}

}  // namespace telk
