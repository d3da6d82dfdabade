#pragma once

#include <filesystem>
#include <stdexcept>
#include <vector>

namespace telk {

/// Why the user's data folder is unknown.
class FolderError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// The folder of what this user keeps on this machine: on Windows the local application data
/// folder (%LOCALAPPDATA%, else the system's known folder), elsewhere $XDG_DATA_HOME, else
/// ~/.local/share. A relative value of a variable is ignored. Throws FolderError saying why
/// none is known.
std::filesystem::path UserDataFolder();

/// The folders that hold the program's configuration, the user's first and the system's after
/// it: on Windows %APPDATA% and %PROGRAMDATA%; elsewhere $XDG_CONFIG_HOME (else ~/.config) and
/// /etc. A folder whose variable is unset, empty or relative is left out.
std::vector<std::filesystem::path> UserConfigFolders();

/// The environment variable that names the board-lock folder in place of the machine's own
/// (a test's folder; a machine whose programs agree on another one).
inline constexpr const char* kLockFolderVariable = "TELK_LOCK_FOLDER";

/// The one folder of board locks of this machine, for every program and user whatever its
/// journal, created when missing: $TELK_LOCK_FOLDER when it names a full path; on Windows
/// %PROGRAMDATA%\telk-nonvol\locks; elsewhere /var/lock/telk-nonvol (open to every user, as
/// /var/lock is), and where that cannot be made or written, $XDG_RUNTIME_DIR/telk-nonvol.
/// Throws FolderError naming each folder tried and why it could not be used.
std::filesystem::path BoardLockFolder();

}  // namespace telk
