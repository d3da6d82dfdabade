#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace telk {

/// Why a file could not be read or written whole: the reason, without the file's name.
class WholeFileError : public std::runtime_error {
public:
    /// `refused`: the path is refused for what it is (a folder, a FIFO given as input, a file
    /// over the size limit), not because the system failed this time.
    explicit WholeFileError(const std::string& reason, bool refused = false)
        : std::runtime_error(reason), m_refused(refused) {}
    bool Refused() const { return m_refused; }

private:
    bool m_refused;
};

/// Why a file path given as an option cannot be used, or nothing when it can: an empty or
/// blank path (an unset variable in a script) would otherwise fall back to a default without a
/// word. The text leaves the option's name to the caller: "the path is empty".
std::optional<std::string> BlankPathReason(std::string_view path);

/// The largest file read whole as input (a record file, a bench file): 1 MiB.
inline constexpr std::uintmax_t kMaxInputFileBytes = std::uintmax_t{1} << 20;

/// The content of the regular file at `path` (symlinks followed), or nothing when there is no
/// file there. A folder, a FIFO, a device or a file larger than `limit` bytes is refused before
/// it is read whole (WholeFileError::Refused()); a failure to read throws WholeFileError too.
std::optional<std::string> ReadFileWhole(const std::filesystem::path& path,
                                         std::uintmax_t limit = kMaxInputFileBytes);

/// What WriteFileWhole syncs: the new content before it is renamed into place, then the folder
/// that holds the new name.
enum class SyncStep { File, Folder };

/// Syncs an open descriptor; returns 0, or the errno value of the failure.
using SyncFunction = std::function<int(SyncStep step, int descriptor)>;

struct WholeFileOptions {
    /// Empty: the system's own sync (fsync; on Windows the file's buffers are committed and
    /// the replacing move writes through, there is no folder to sync).
    SyncFunction sync;
};

/// Writes `bytes` as the whole new content of what `path` names, or leaves it as it was.
/// - A symlink is followed to its target, and the target is replaced in its own folder.
/// - A regular file is replaced atomically: the bytes go to a temporary file beside it, which
///   is synced, renamed over it, and the folder synced; the replaced file's owner (where the
///   system allows) and mode are kept. A file the user may not write is refused.
/// - A FIFO, a device or any other file that is not regular is opened and written in place.
/// The folder must exist. Throws WholeFileError.
void WriteFileWhole(const std::filesystem::path& path, std::string_view bytes,
                    const WholeFileOptions& options = {});

/// The file WriteFileWhole writes for `path`: `path` with its symlinks followed.
std::filesystem::path WriteTarget(const std::filesystem::path& path);

/// Removes the temporary files a killed writer left beside `target` (a WriteTarget). Call it
/// only while holding a lock that every writer of `target` holds, or a writer's file in
/// progress goes too. Failures are ignored: the leftovers are only clutter.
void RemoveLeftoverTemporaries(const std::filesystem::path& target);

/// The name of the lock file that guards `target` (a WriteTarget), beside it: the target's
/// name and ".lock", or a short name of its own where that would be too long for the system.
std::filesystem::path LockFileFor(const std::filesystem::path& target);

/// A write past the process's file-size limit (`ulimit -f`) fails with its error, like a full
/// disk, instead of ending the program between a board's write and its verdict (SIGXFSZ is
/// ignored). Nothing to do on Windows, which has no such limit. Called once, at start.
void FailWritesPastFileSizeLimit();

}  // namespace telk
