#include "carrier/DefaultFiles.h"

#ifdef _WIN32
#include <shlobj.h>
#endif

#include "nonvol/Utf8Path.h"
#include "simulator/BenchFile.h"

namespace telk {

std::filesystem::path DefaultBenchFile() {
    const std::filesystem::path relative = std::filesystem::path("telk-nonvol") / "bench.json";
#ifdef _WIN32
    // The bench is this machine's station state, so it lives in the local application data
    // folder, not the roaming one. %LOCALAPPDATA% names it, and may point it elsewhere; the
    // known folder is the system's own answer when the variable is missing.
    if (const auto local = EnvironmentPath("LOCALAPPDATA"); local && local->is_absolute()) {
        return *local / relative;
    }
    PWSTR known = nullptr;
    const HRESULT result = SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &known);
    std::filesystem::path folder;
    if (SUCCEEDED(result)) {
        folder = known;
    }
    CoTaskMemFree(known);
    if (folder.empty()) {
        throw BenchFileError(
            "No folder for the bench file: the local application data folder is unknown");
    }
    return folder / relative;
#else
    // An XDG variable that is relative is invalid and must be ignored.
    if (const auto dataHome = EnvironmentPath("XDG_DATA_HOME");
        dataHome && dataHome->is_absolute()) {
        return *dataHome / relative;
    }
    if (const auto home = EnvironmentPath("HOME")) {
        return *home / ".local" / "share" / relative;
    }
    throw BenchFileError("No folder for the bench file: neither XDG_DATA_HOME nor HOME is set");
#endif
}

std::filesystem::path DefaultJournalFile() {
    return DefaultBenchFile().parent_path() / "journal.jsonl";
}

}  // namespace telk
