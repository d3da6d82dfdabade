#pragma once

#include <filesystem>
#include <optional>
#include <stdexcept>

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

/// The folder of this user's own configuration: on Windows %APPDATA%; elsewhere
/// $XDG_CONFIG_HOME, else ~/.config. Nothing when its variable is unset, empty or relative.
std::optional<std::filesystem::path> UserConfigFolder();

/// The folder of the machine's configuration, which only its administrator writes: /etc; on
/// Windows the system's program data folder, asked of the system (not %PROGRAMDATA%, which a
/// user may set for their own programs).
std::filesystem::path SystemConfigFolder();

/// The folder of what the machine keeps for all its users: /var/lib; on Windows the system's
/// program data folder, as SystemConfigFolder.
std::filesystem::path MachineDataFolder();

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
