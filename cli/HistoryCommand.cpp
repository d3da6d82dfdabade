#include "cli/HistoryCommand.h"

#include <nlohmann/json.hpp>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "carrier/DefaultFiles.h"
#include "cli/Cli.h"
#include "cli/CliJson.h"
#include "cli/CommandFailure.h"
#include "journal/Journal.h"
#include "journal/JournalIndex.h"
#include "journal/Restore.h"
#include "json/RecordJson.h"
#include "nonvol/ConversionError.h"
#include "operations/LoadAndCheck.h"
#include "operations/WriteJournal.h"
#include "platform/Utf8Path.h"

namespace telk {
namespace {

// A table of this many rows is kept to be printed after one reading; a longer one is read a
// second time, so that memory stays bounded whatever the journal's length.
constexpr std::size_t kRowsKept = 10000;

// The document's head and tail around its entries, {"status": 0, "entries": [...]}, as the
// whole document's dump(2) would print them.
constexpr const char* kEntriesHead = "{\n  \"status\": 0,\n  \"entries\": [";
constexpr const char* kEntriesTail = "\n  ]\n}\n";

// An entry of the JSON list as the whole document's dump(2) would print it.
std::string IndentedJson(const JournalEntry& entry) {
    const std::string text =
        EntryJson(entry).dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
    std::string indented = "    ";
    for (const char c : text) {
        indented += c;
        if (c == '\n') indented += "    ";
    }
    return indented;
}

}  // namespace

void PrintHistory(const HistorySource& source, const HistoryFilter& filter, HistoryForm form,
                  std::ostream& out, std::ostream& err) {
    std::vector<JournalEntry> entries;
    std::vector<std::string> skipped;
    source(
        [&entries, &filter](const JournalEntry& entry) {
            if (filter.Passes(entry)) entries.push_back(entry);
        },
        skipped);
    for (const std::string& warning : skipped) err << warning << '\n';
    switch (form) {
        case HistoryForm::Json: {
            nlohmann::ordered_json document = nlohmann::ordered_json::object();
            document["status"] = kExitDone;
            document["entries"] = HistoryJson(entries);
            out << document.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace)
                << '\n';
            break;
        }
        case HistoryForm::Csv:
            out << HistoryCsvHeading();
            for (const JournalEntry& entry : entries) out << HistoryCsvLine(entry);
            break;
        case HistoryForm::Table:
            out << HistoryTable(entries);
            break;
    }
}

int HistoryCommand(const std::filesystem::path& journal, const HistoryFilter& filter,
                   HistoryForm form, std::ostream& out, std::ostream& err) {
    std::vector<std::string> warnings;
    // The whole journal is streamed a line at a time; a filter is answered by the index.
    const auto read = [&journal, &filter](const JournalVisitor& visit) {
        if (filter.Empty()) return ScanJournal(journal, visit);
        return VisitJournalEntries(journal, filter, visit);
    };
    try {
        switch (form) {
            case HistoryForm::Json: {
                bool first = true;
                warnings = read([&](JournalEntry&& entry) {
                    if (!filter.Passes(entry)) return true;
                    out << (first ? kEntriesHead : ",") << '\n' << IndentedJson(entry);
                    first = false;
                    return static_cast<bool>(out);
                });
                if (first)
                    out << "{\n  \"status\": 0,\n  \"entries\": []\n}\n";
                else
                    out << kEntriesTail;
                break;
            }
            case HistoryForm::Csv:
                out << HistoryCsvHeading();
                warnings = read([&](JournalEntry&& entry) {
                    if (filter.Passes(entry)) out << HistoryCsvLine(entry);
                    return static_cast<bool>(out);
                });
                break;
            case HistoryForm::Table: {
                std::vector<HistoryRow> rows;
                HistoryWidths widths{};
                WidenColumns(widths, HistoryHeading());
                std::size_t count = 0;
                warnings = read([&](JournalEntry&& entry) {
                    if (!filter.Passes(entry)) return true;
                    HistoryRow row = HistoryTableRow(entry);
                    WidenColumns(widths, row);
                    if (++count <= kRowsKept) {
                        rows.push_back(std::move(row));
                    } else {
                        rows.clear();
                        rows.shrink_to_fit();
                    }
                    return true;
                });
                out << HistoryTableLine(HistoryHeading(), widths);
                if (count <= kRowsKept) {
                    for (const HistoryRow& row : rows) out << HistoryTableLine(row, widths);
                    break;
                }
                // The second reading prints as many entries as the first counted: an entry
                // written meanwhile is left to the next history.
                std::size_t printed = 0;
                read([&](JournalEntry&& entry) {
                    if (!filter.Passes(entry)) return true;
                    out << HistoryTableLine(HistoryTableRow(entry), widths);
                    return ++printed < count && static_cast<bool>(out);
                });
                break;
            }
        }
    } catch (const JournalError& error) {
        InputError(error.what());
    }
    for (const std::string& warning : warnings) err << warning << '\n';
    return kExitDone;
}

std::filesystem::path JournalFile(const std::filesystem::path& option) {
    return option.empty() ? DefaultJournalFile() : option;
}

int RestoreCommand(GlobalOptions global, const RestoreOptions& options, const CliPorts& ports,
                   std::ostream& out, std::ostream& err) {
    const std::filesystem::path file = JournalFile(PathFromUtf8(global.journal));
    std::optional<JournalEntry> entry;
    try {
        entry = FindJournalEntry(file, options.id);
    } catch (const JournalError& error) {
        InputError(error.what());
    }
    if (!entry)
        InputError("the journal " + PathToUtf8(file) + " has no entry '" + Excerpt(options.id) +
                   "'; 'history' lists them");
    global.slot = entry->before.slot;

    try {
        CheckRestorable(*entry);
    } catch (const RestoreRefused& refusal) {
        InputError(std::string("Nothing was written to the board: ") + refusal.what());
    }

    BoardSession session(global, CliAnswers{}, ports, Journaled::Yes, &err);
    session.Init(err);
    LoadOptions load;
    load.action = WriteAction::Restore;
    load.force = options.force;
    load.image = entry->before.before;
    // Whether this is the entry's board is decided from the read the write makes under the
    // board's lock: a check before it could pass on a board that another program is writing.
    std::optional<std::string> refused;
    load.decide = [&](const std::optional<NonVolImage>& before,
                      std::vector<std::string>& forced) -> std::optional<std::string> {
        // Forced onto a board that could not be read: the write journals that it was.
        if (!before) return std::nullopt;
        try {
            const BoardNow now{session.station().ResourceName, session.Describe(),
                               FromImage(*before)};
            RestoreRecord(*entry, now, options.force, forced);
        } catch (const RestoreRefused& refusal) {
            refused = std::string("Nothing was written to the board: ") + refusal.what();
        } catch (const JournalError& error) {
            refused = std::string("Nothing was written to the board: ") + error.what();
        }
        if (!refused) return std::nullopt;
        return std::string("Nothing was written to the board.");
    };
    const OperationResult result =
        LoadAndCheck(session.station(), FromImage(*entry->before.before), load);
    if (refused) InputError(*refused);
    return ReportCheck(session, result, false, out, err, options.json);
}

}  // namespace telk
