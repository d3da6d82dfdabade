#include "platform/Folders.h"

#include "platform/Utf8Path.h"

#ifdef _WIN32
#include <shlobj.h>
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

}  // namespace telk
