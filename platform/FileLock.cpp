#include "platform/FileLock.h"

#include <cerrno>
#include <thread>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#endif

namespace telk {
namespace {

namespace fs = std::filesystem;

[[noreturn]] void Fail(const std::error_code& error) { throw WholeFileError(error.message()); }

#ifdef _WIN32

HANDLE Native(std::intptr_t file) { return reinterpret_cast<HANDLE>(file); }

std::error_code WindowsError(unsigned long error) {
    return {static_cast<int>(error), std::system_category()};
}

// The byte every lock is on: far past the end of any file. Windows locks are mandatory, so a
// lock on the content itself would refuse the reads and writes of those who take no lock.
OVERLAPPED LockedByte() {
    OVERLAPPED byte{};
    byte.OffsetHigh = 0x40000000;
    return byte;
}

std::intptr_t OpenLockFile(const fs::path& lockFile) {
    const HANDLE handle = CreateFileW(lockFile.c_str(), GENERIC_READ | GENERIC_WRITE,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) Fail(WindowsError(GetLastError()));
    return reinterpret_cast<std::intptr_t>(handle);
}

void CloseLockFile(std::intptr_t file) { CloseHandle(Native(file)); }

#else

std::error_code UnixError(int error) { return {error, std::generic_category()}; }

std::intptr_t OpenLockFile(const fs::path& lockFile) {
    int descriptor = ::open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOCTTY, 0666);
    // Another user's lock file may be read-only to this one; a lock needs no write access.
    if (descriptor < 0 && errno == EACCES)
        descriptor = ::open(lockFile.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (descriptor < 0) Fail(UnixError(errno));
    return descriptor;
}

void CloseLockFile(std::intptr_t file) { ::close(static_cast<int>(file)); }

#endif

}  // namespace

#ifdef _WIN32

std::error_code LockOpenFile(std::intptr_t file, LockKind kind, bool wait) {
    DWORD flags = kind == LockKind::Exclusive ? LOCKFILE_EXCLUSIVE_LOCK : 0;
    if (!wait) flags |= LOCKFILE_FAIL_IMMEDIATELY;
    OVERLAPPED byte = LockedByte();
    // A handle opened for plain I/O: without LOCKFILE_FAIL_IMMEDIATELY the call waits.
    if (LockFileEx(Native(file), flags, 0, 1, 0, &byte)) return {};
    const unsigned long error = GetLastError();
    if (!wait && (error == ERROR_LOCK_VIOLATION || error == ERROR_IO_PENDING))
        return std::make_error_code(std::errc::resource_unavailable_try_again);
    return WindowsError(error);
}

void UnlockOpenFile(std::intptr_t file) {
    OVERLAPPED byte = LockedByte();
    UnlockFileEx(Native(file), 0, 1, 0, &byte);
}

#else

std::error_code LockOpenFile(std::intptr_t file, LockKind kind, bool wait) {
    const int operation = (kind == LockKind::Exclusive ? LOCK_EX : LOCK_SH) | (wait ? 0 : LOCK_NB);
    while (::flock(static_cast<int>(file), operation) != 0) {
        if (errno == EINTR) continue;
        if (errno == EWOULDBLOCK)
            return std::make_error_code(std::errc::resource_unavailable_try_again);
        return UnixError(errno);
    }
    return {};
}

void UnlockOpenFile(std::intptr_t file) { ::flock(static_cast<int>(file), LOCK_UN); }

#endif

FileLock::FileLock(const fs::path& lockFile)
    : FileLock(lockFile, std::chrono::milliseconds::max(), {}) {}

FileLock::FileLock(const fs::path& lockFile, std::chrono::milliseconds patience,
                   const std::function<void()>& waiting, const std::function<bool()>& keepWaiting)
    : m_file(OpenLockFile(lockFile)) {
    const auto fail = [this](const std::error_code& error) {
        CloseLockFile(m_file);
        Fail(error);
    };
    // Tried without waiting until `keeps` says no; returns whether the lock is held.
    const auto tryUntil = [&](const std::function<bool()>& keeps) {
        for (;;) {
            const std::error_code error = LockOpenFile(m_file, LockKind::Exclusive, false);
            if (!error) return true;
            if (error != std::errc::resource_unavailable_try_again) fail(error);
            if (!keeps()) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    };
    if (waiting) {
        // Tried until the patience runs out, so that the wait can be said.
        const auto until = std::chrono::steady_clock::now() + patience;
        if (tryUntil([until] { return std::chrono::steady_clock::now() < until; })) return;
        waiting();
    }
    if (keepWaiting) {
        if (!tryUntil(keepWaiting)) fail(std::make_error_code(std::errc::operation_canceled));
        return;
    }
    if (const std::error_code error = LockOpenFile(m_file, LockKind::Exclusive); error) fail(error);
}

// Closing gives the lock back as well; it is given back first where the system may take its
// time to do so for a closed handle.
FileLock::~FileLock() {
#ifdef _WIN32
    UnlockOpenFile(m_file);
#endif
    CloseLockFile(m_file);
}

}  // namespace telk
