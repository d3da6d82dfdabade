#include "carrier/DefaultFiles.h"

#include <string>

#include "platform/Folders.h"
#include "simulator/BenchFile.h"

namespace telk {

std::filesystem::path DefaultBenchFile() {
    try {
        return UserDataFolder() / "telk-nonvol" / "bench.json";
    } catch (const FolderError& error) {
        throw BenchFileError(std::string("No folder for the bench file: ") + error.what());
    }
}

std::filesystem::path DefaultJournalFile() {
    return DefaultBenchFile().parent_path() / "journal.jsonl";
}

}  // namespace telk
