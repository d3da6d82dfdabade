#include "platform/Folders.h"

#include <cerrno>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/Utf8Path.h"

#ifdef _WIN32
#include <shlobj.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace telk {

std::filesystem::path UserDataFolder() {
#ifdef _WIN32
    // This machine's state lives in the local application data folder, not the roaming one.
    // %LOCALAPPDATA% names it, and may point it elsewhere; the known folder is the system's own
    // answer when the variable is missing.
    if (const auto local = EnvironmentPath("LOCALAPPDATA"); local && local->is_absolute()) {
        return *local;
    }
    PWSTR known = nullptr;
    const HRESULT result = SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &known);
    std::filesystem::path folder;
    if (SUCCEEDED(result)) {
        folder = known;
    }
    CoTaskMemFree(known);
    if (folder.empty()) {
        throw FolderError("the local application data folder is unknown");
    }
    return folder;
#else
    // An XDG variable that is relative is invalid and must be ignored.
    if (const auto dataHome = EnvironmentPath("XDG_DATA_HOME");
        dataHome && dataHome->is_absolute()) {
        return *dataHome;
    }
    if (const auto home = EnvironmentPath("HOME")) {
        return *home / ".local" / "share";
    }
    throw FolderError("neither XDG_DATA_HOME nor HOME is set");
#endif
}

std::optional<std::filesystem::path> UserConfigFolder() {
#ifdef _WIN32
    if (const auto folder = EnvironmentPath("APPDATA"); folder && folder->is_absolute())
        return *folder;
#else
    // An XDG variable that is relative is invalid and must be ignored.
    if (const auto home = EnvironmentPath("XDG_CONFIG_HOME"); home && home->is_absolute())
        return *home;
    if (const auto user = EnvironmentPath("HOME")) return *user / ".config";
#endif
    return std::nullopt;
}

std::filesystem::path SystemConfigFolder() {
#ifdef _WIN32
    PWSTR known = nullptr;
    const HRESULT result = SHGetKnownFolderPath(FOLDERID_ProgramData, 0, nullptr, &known);
    std::filesystem::path folder;
    if (SUCCEEDED(result)) folder = known;
    CoTaskMemFree(known);
    // Every Windows since Vista has the folder; its usual place, should the call fail.
    return folder.empty() ? std::filesystem::path(L"C:\\ProgramData") : folder;
#else
    return "/etc";
#endif
}

std::filesystem::path MachineDataFolder() {
#ifdef _WIN32
    return SystemConfigFolder();
#else
    return "/var/lib";
#endif
}

namespace {

// Made if missing, and usable: a folder this program may create lock files in. The reason it
// is not, when it is not.
std::optional<std::string> MakeLockFolder(const std::filesystem::path& folder,
                                          [[maybe_unused]] bool everyUser) {
    std::error_code error;
    [[maybe_unused]] const bool made = std::filesystem::create_directories(folder, error);
    if (error) return "it cannot be made: " + error.message();
    if (!std::filesystem::is_directory(folder, error)) return std::string("it is not a folder");
#ifndef _WIN32
    // Every user's programs lock their boards here: the folder is theirs to add lock files to,
    // and none may remove another's (sticky, as /var/lock itself).
    if (made && everyUser) ::chmod(folder.c_str(), 01777);
    if (::access(folder.c_str(), W_OK | X_OK) != 0)
        return "this user may not write in it: " + std::generic_category().message(errno);
#endif
    return std::nullopt;
}

}  // namespace

std::filesystem::path BoardLockFolder() {
    std::vector<std::pair<std::filesystem::path, bool>> candidates;
    if (const auto named = EnvironmentPath(kLockFolderVariable); named && named->is_absolute()) {
        candidates.emplace_back(*named, false);
    } else {
#ifdef _WIN32
        // The system's own program data folder, as the machine's station file: no user's
        // environment moves it. Inside an installed station's folder, whose rights the installer
        // set; beside it otherwise, for that folder's being there is what makes the journal and
        // the bench file the machine's, and a lock must never make it so.
        const std::filesystem::path station = MachineDataFolder() / "telk-nonvol";
        std::error_code error;
        candidates.emplace_back(std::filesystem::is_directory(station, error)
                                    ? station / "locks"
                                    : MachineDataFolder() / "telk-nonvol-locks",
                                true);
#else
        candidates.emplace_back("/var/lock/telk-nonvol", true);
        // The user's own runtime folder: only this user's programs meet there.
        if (const auto runtime = EnvironmentPath("XDG_RUNTIME_DIR");
            runtime && runtime->is_absolute())
            candidates.emplace_back(*runtime / "telk-nonvol", false);
#endif
    }
    std::string reasons;
    for (const auto& [folder, everyUser] : candidates) {
        const auto reason = MakeLockFolder(folder, everyUser);
        if (!reason) return folder;
        reasons += (reasons.empty() ? "" : "; ") + PathToUtf8(folder) + ": " + *reason;
    }
    throw FolderError("no board-lock folder can be used (" + reasons + ")");
}

}  // namespace telk
