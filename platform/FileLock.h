#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <system_error>

#include "platform/WholeFile.h"

namespace telk {

/// How an open file is locked: shared among readers, or one process's alone.
enum class LockKind { Shared, Exclusive };

/// Locks the open file `file` (a descriptor; a HANDLE on Windows) as a whole, for every other
/// open of it: flock on Unix; on Windows a lock on one byte far past any content, so that the
/// lock, like flock, keeps out only those who lock too and never a plain read or write of the
/// file. With `wait` the call returns once the lock is taken; without it, a lock held
/// elsewhere gives std::errc::resource_unavailable_try_again at once. Returns the system's
/// error, or nothing when the lock is held.
std::error_code LockOpenFile(std::intptr_t file, LockKind kind, bool wait = true);

/// Gives back the lock of LockOpenFile; closing the file does so too.
void UnlockOpenFile(std::intptr_t file);

/// An exclusive lock on a lock file, held for the life of the object (LockOpenFile), so that a
/// read, change and write of the file it guards is one process's alone. The lock file is
/// created if needed and never removed: removing it would let two processes lock two different
/// files of the same name.
class FileLock {
public:
    /// Waits until the lock is free. Throws WholeFileError.
    explicit FileLock(const std::filesystem::path& lockFile);
    /// The same, calling `waiting` once when the lock is still not free after `patience`, so
    /// that whoever waits can be told why. With `keepWaiting`, the wait after that asks it
    /// every few milliseconds, and gives up with std::errc::operation_canceled once it says no.
    /// Throws WholeFileError.
    FileLock(const std::filesystem::path& lockFile, std::chrono::milliseconds patience,
             const std::function<void()>& waiting, const std::function<bool()>& keepWaiting = {});
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

private:
    std::intptr_t m_file;
};

}  // namespace telk
