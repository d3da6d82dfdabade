#pragma once

#include <filesystem>
#include <string>

#include "station/Station.h"

namespace telk {

/// Writes ReportText and one CR LF to `path` (Windows-1252 bytes as they are) with
/// WriteFileWhole: a symlink's target or a regular file replaced whole and synced, a FIFO or a
/// device written in place, a file the user may not write refused. `path` is a native path,
/// used as it is.
/// Throws std::runtime_error naming the path and the reason on failure, in UTF-8; the old file is
/// then left as it was.
void WriteReportFile(const std::filesystem::path& path, const std::string& reportText);
/// How a Save To File ended.
enum class SaveOutcome { Written, Cancelled, Failed, NothingRead };

/// The reason Save To File gives before any successful read.
inline constexpr const char* kNothingToSave =
    "Nothing to save: no board has been read successfully yet. Read Non-Vol Data first.";

/// Save To File: the save dialog, then the file. Failed when writing failed (the failure has
/// been shown to the user); Cancelled, silently, when the dialog was; NothingRead, with
/// kNothingToSave shown and no dialog, when no read has succeeded since the last failed one.
SaveOutcome SaveReport(Station& station);
/// Menu "Save To File": SaveReport, then "Save Data Complete!" only when a file was written.
SaveOutcome MenuSaveToFile(Station& station);

}  // namespace telk
