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

std::vector<std::filesystem::path> UserConfigFolders() {
    std::vector<std::filesystem::path> folders;
#ifdef _WIN32
    for (const char* variable : {"APPDATA", "PROGRAMDATA"}) {
        if (const auto folder = EnvironmentPath(variable); folder && folder->is_absolute())
            folders.push_back(*folder);
    }
#else
    // An XDG variable that is relative is invalid and must be ignored.
    if (const auto home = EnvironmentPath("XDG_CONFIG_HOME"); home && home->is_absolute())
        folders.push_back(*home);
    else if (const auto user = EnvironmentPath("HOME"))
        folders.push_back(*user / ".config");
    folders.push_back("/etc");
#endif
    return folders;
}

}  // namespace telk
