#pragma once

#include <filesystem>

namespace telk {

/// The folder of the default bench and journal files. An installed station keeps them for all
/// its users: "telk-nonvol" in the machine's data folder (/var/lib/telk-nonvol,
/// %PROGRAMDATA%\telk-nonvol) when that folder exists, as its installer or administrator makes
/// it; otherwise "telk-nonvol" in the user's data folder ($XDG_DATA_HOME, else ~/.local/share;
/// on Windows the local application data folder, %LOCALAPPDATA%). Throws BenchFileError when
/// neither is known.
std::filesystem::path DefaultDataFolder();
/// DefaultDataFolder with `machineWide` standing for the machine's own telk-nonvol folder.
std::filesystem::path DefaultDataFolder(const std::filesystem::path& machineWide);
/// Whether the defaults are the machine's (the machine-wide folder exists).
bool MachineWideDefaults();

/// The default bench file: "bench.json" in DefaultDataFolder(). Throws BenchFileError when
/// there is no data folder.
std::filesystem::path DefaultBenchFile();
/// The default journal of board writes: "journal.jsonl" beside the default bench file. Throws
/// BenchFileError when there is no data folder.
std::filesystem::path DefaultJournalFile();

}  // namespace telk
