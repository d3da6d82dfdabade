#pragma once

#include <filesystem>
#include <iosfwd>
#include <string>

#include "cli/HistoryCommand.h"
#include "cli/PlantStoreSetting.h"
#include "journal/History.h"

namespace telk {

/// `journal init-store`: creates the plant store's table where it is missing; with `json`, says
/// so as {"status": 0, "store", "table"}. Returns the exit status.
int InitStoreCommand(const PlantStoreConfig& config, std::ostream& out, std::ostream& err,
                     bool json = false);

/// `journal push`: sends every entry of `journal` that the plant store lacks; safe to run again
/// and from a scheduled task. With `json`, the counts as {"status", "sent", "already",
/// "refused"}. Returns the exit status.
int PushCommand(const PlantStoreConfig& config, const std::filesystem::path& journal,
                std::ostream& out, std::ostream& err, bool json = false);

/// `journal audit`: per station, the entry numbers the plant store lacks (with those of this
/// station's `journal` that it lacks after its highest), and each serial number given to two
/// boards. Exit 0 only when nothing is missing and nothing given twice, 1 otherwise.
int AuditCommand(const PlantStoreConfig& config, const std::filesystem::path& journal,
                 const std::string& station, std::ostream& out, std::ostream& err);

/// `history --plant`: every station's entries in the plant store that pass `filter`, as
/// `history` prints a journal. Returns the exit status.
int PlantHistoryCommand(const PlantStoreConfig& config, const HistoryFilter& filter,
                        HistoryForm form, std::ostream& out, std::ostream& err);

}  // namespace telk
