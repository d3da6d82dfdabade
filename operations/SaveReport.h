#pragma once

#include <filesystem>
#include <string>

#include "station/Station.h"

namespace telk {

/// Writes ReportText and one CR LF to `path` (Windows-1252 bytes as they are) with
/// WriteFileWhole: a symlink's target or a regular file replaced whole and synced, a FIFO or a
/// device written in place, a file the user may not write refused. `path` is a native path,
/// used as it is.
/// Throws std::runtime_error naming the path and the reason on failure, in UTF-8; the old file is then left as it was.
void WriteReportFile(const std::filesystem::path& path, const std::string& reportText);
/// Save To File: the save dialog, then the file. Returns false when writing failed (the
/// failure has been shown to the user).
bool SaveReport(Station& station);
/// Menu "Save To File": SaveReport, then "Save Data Complete!" unless the write failed.
void MenuSaveToFile(Station& station);

}  // namespace telk
