#pragma once

#include <filesystem>
#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

#include "cli/BoardSession.h"
#include "cli/Cli.h"
#include "journal/History.h"

namespace telk {

/// The forms `history` prints in.
enum class HistoryForm { Table, Json, Csv };

/// Where a history's entries come from: it hands each of them to `take`, oldest first, and
/// puts a text for each thing it skipped in `skipped`. Throws what its reader throws.
using HistorySource = std::function<void(const std::function<void(const JournalEntry&)>& take,
                                         std::vector<std::string>& skipped)>;

/// The entries of `source` that pass `filter`, printed as a table, a JSON array or CSV. Skipped
/// entries are said on `err`, once each.
void PrintHistory(const HistorySource& source, const HistoryFilter& filter, HistoryForm form,
                  std::ostream& out, std::ostream& err);

/// `history`: the journal's entries that pass `filter`, oldest first, as a table, a JSON array
/// or CSV, read from the journal and its rotated parts a line at a time. Skipped lines are said
/// on `err`, once each. Returns the exit status: a journal that cannot be read is an input
/// error.
int HistoryCommand(const std::filesystem::path& journal, const HistoryFilter& filter,
                   HistoryForm form, std::ostream& out, std::ostream& err);

/// The journal the command line uses: `option` when given, else the default journal.
std::filesystem::path JournalFile(const std::filesystem::path& option);

/// The options of restore.
struct RestoreOptions {
    std::string id;
    bool force = false;
    bool json = false;
};

/// `restore`: writes back what the board held before a journaled write, checking every field.
/// The slot is the entry's own: the record belongs to the board that was there.
int RestoreCommand(GlobalOptions global, const RestoreOptions& options, const CliPorts& ports,
                   std::ostream& out, std::ostream& err);

}  // namespace telk
