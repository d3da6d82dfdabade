#pragma once

#include <filesystem>

namespace telk {

/// The default bench file: "telk-nonvol/bench.json" in the user's data folder
/// ($XDG_DATA_HOME, else ~/.local/share; on Windows the local application data folder,
/// %LOCALAPPDATA%). Throws BenchFileError when there is none.
std::filesystem::path DefaultBenchFile();
/// The default journal of board writes: "journal.jsonl" beside the default bench file. Throws
/// BenchFileError when there is no data folder.
std::filesystem::path DefaultJournalFile();

}  // namespace telk
