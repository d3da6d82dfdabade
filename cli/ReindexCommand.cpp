/*
 * Rebuilds a journal's index from the journal and its rotated parts and reports how many entries
 * it holds. A JournalError, including the missing-journal case raised here, becomes the
 * input-error status.
 */
#include "cli/ReindexCommand.h"

#include <ostream>

#include "cli/Cli.h"
#include "journal/JournalIndex.h"
#include "platform/Utf8Path.h"

namespace telk {

int ReindexCommand(const std::filesystem::path& journal, std::ostream& out, std::ostream& err) {
    try {
        if (std::error_code ignored; !std::filesystem::exists(journal, ignored))
            throw JournalError("the journal " + PathToUtf8(journal) + " does not exist");
        JournalIndex index(journal, false);
        const std::int64_t entries = index.Rebuild();
        out << "The journal's index " << PathToUtf8(JournalIndex::FileFor(journal))
            << " was built again from " << entries << (entries == 1 ? " entry" : " entries")
            << " of " << PathToUtf8(journal) << " and its rotated parts.\n";
    } catch (const JournalError& error) {
        err << "telk-nonvol-cli: " << error.what() << '\n';
        return kExitInput;
    }
    // out is tested only after the report, so a report that could not be written, for example to a
    // closed pipe, gives kExitOutput instead of kExitDone.
    return out ? kExitDone : kExitOutput;
}

}  // namespace telk
