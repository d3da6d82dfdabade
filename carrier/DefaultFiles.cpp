#include "carrier/DefaultFiles.h"

#include <string>
#include <system_error>

#include "platform/Folders.h"
#include "simulator/BenchFile.h"

namespace telk {
namespace {

std::filesystem::path MachineWideFolder() { return MachineDataFolder() / "telk-nonvol"; }

}  // namespace

std::filesystem::path DefaultDataFolder(const std::filesystem::path& machineWide) {
    // One journal and one duplicate-serial guard per station, not per account: the folder's
    // existence is the installer's (or administrator's) word that the station is shared.
    std::error_code error;
    if (std::filesystem::is_directory(machineWide, error)) return machineWide;
    try {
        return UserDataFolder() / "telk-nonvol";
    } catch (const FolderError& failure) {
        throw BenchFileError(std::string("No folder for the bench file: ") + failure.what());
    }
}

std::filesystem::path DefaultDataFolder() { return DefaultDataFolder(MachineWideFolder()); }

bool MachineWideDefaults() {
    std::error_code error;
    return std::filesystem::is_directory(MachineWideFolder(), error);
}

std::filesystem::path DefaultBenchFile() { return DefaultDataFolder() / "bench.json"; }

std::filesystem::path DefaultJournalFile() { return DefaultDataFolder() / "journal.jsonl"; }

}  // namespace telk
