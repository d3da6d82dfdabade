#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <string>

#include "platform/FileLock.h"
#include "platform/WholeFile.h"
#include "support/TempFolder.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace telk::testing {
namespace {

const std::error_code kFree;
const std::error_code kHeld = std::make_error_code(std::errc::resource_unavailable_try_again);

// A file opened on its own, as another program would open it: locks of one open never
// stand in for another's, in this process as across processes.
class OpenFile {
public:
    explicit OpenFile(const std::filesystem::path& path) {
#ifdef _WIN32
        const HANDLE handle = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                                          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                          nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        m_file = handle == INVALID_HANDLE_VALUE ? -1 : reinterpret_cast<std::intptr_t>(handle);
#else
        m_file = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
#endif
        EXPECT_NE(m_file, -1) << path;
    }
    ~OpenFile() {
#ifdef _WIN32
        CloseHandle(reinterpret_cast<HANDLE>(m_file));
#else
        ::close(static_cast<int>(m_file));
#endif
    }
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;

    std::intptr_t Get() const { return m_file; }

    // What a try for a lock of `kind` gives now; a lock it gets is given back at once.
    std::error_code TryLock(LockKind kind) const {
        const std::error_code error = LockOpenFile(m_file, kind, false);
        if (!error) UnlockOpenFile(m_file);
        return error;
    }

private:
    std::intptr_t m_file = -1;
};

TEST(LockOpenFile, ReadersShareAndAWriterIsAlone) {
    TempFolder folder;
    const std::filesystem::path path = folder / "journal.jsonl";
    OpenFile holder(path);
    OpenFile other(path);

    struct Case {
        const char* name;
        LockKind held;
        LockKind wanted;
        bool granted;
    };
    const Case cases[] = {
        {"reader beside a reader", LockKind::Shared, LockKind::Shared, true},
        {"writer beside a reader", LockKind::Shared, LockKind::Exclusive, false},
        {"reader beside a writer", LockKind::Exclusive, LockKind::Shared, false},
        {"writer beside a writer", LockKind::Exclusive, LockKind::Exclusive, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(LockOpenFile(holder.Get(), c.held));
        EXPECT_EQ(other.TryLock(c.wanted), c.granted ? kFree : kHeld);
        UnlockOpenFile(holder.Get());
        EXPECT_EQ(other.TryLock(c.wanted), kFree) << "free again once given back";
    }
}

// The lock keeps out only those who lock too: a reader that takes none (the history, a
// technician's editor) still reads the content, and the holder still writes it.
TEST(LockOpenFile, TheContentStaysReadableAndWritableUnderTheLock) {
    TempFolder folder;
    const std::filesystem::path path = folder / "journal.jsonl";
    WriteBytes(path, "line one\n");
    OpenFile holder(path);
    ASSERT_FALSE(LockOpenFile(holder.Get(), LockKind::Exclusive));

    EXPECT_EQ(ReadFileWhole(path), "line one\n");
#ifdef _WIN32
    const HANDLE handle = reinterpret_cast<HANDLE>(holder.Get());
    SetFilePointer(handle, 0, nullptr, FILE_END);
    DWORD wrote = 0;
    EXPECT_TRUE(WriteFile(handle, "line two\n", 9, &wrote, nullptr));
#else
    EXPECT_EQ(::pwrite(static_cast<int>(holder.Get()), "line two\n", 9, 9), 9);
#endif
    EXPECT_EQ(ReadFileWhole(path), "line one\nline two\n");
}

// A second writer waits for the first, is told once when the wait outlasts its patience, and
// goes on as soon as the first lets go.
TEST(FileLock, ASecondWriterWaitsAndIsToldWhy) {
    TempFolder folder;
    const std::filesystem::path lockFile = LockFileFor(folder / "bench.json");
    auto first = std::make_unique<FileLock>(lockFile);

    std::atomic<int> told{0};
    std::promise<void> waited;
    auto second = std::async(std::launch::async, [&] {
        FileLock lock(lockFile, std::chrono::milliseconds(50), [&] {
            if (++told == 1) waited.set_value();
        });
        return OpenFile(lockFile).TryLock(LockKind::Exclusive);
    });
    ASSERT_EQ(waited.get_future().wait_for(std::chrono::seconds(60)), std::future_status::ready);
    EXPECT_EQ(second.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);

    first.reset();
    EXPECT_EQ(second.get(), kHeld) << "the second writer holds the lock";
    EXPECT_EQ(told, 1);
    EXPECT_EQ(OpenFile(lockFile).TryLock(LockKind::Exclusive), kFree) << "given back with it";
}

// A wait whose caller stops it ends, however long the other writer holds on.
TEST(FileLock, AWaitTheCallerStopsEndsWithoutTheLock) {
    TempFolder folder;
    const std::filesystem::path lockFile = folder / "board.lock";
    FileLock first(lockFile);
    std::atomic<bool> keep{true};
    auto second = std::async(std::launch::async, [&] {
        try {
            FileLock lock(
                lockFile, std::chrono::milliseconds(0), [] {}, [&] { return keep.load(); });
            return std::string("locked");
        } catch (const WholeFileError& error) {
            return std::string(error.what());
        }
    });
    EXPECT_EQ(second.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
    keep = false;
    ASSERT_EQ(second.wait_for(std::chrono::seconds(60)), std::future_status::ready);
    EXPECT_EQ(second.get(), std::make_error_code(std::errc::operation_canceled).message());
    EXPECT_EQ(OpenFile(lockFile).TryLock(LockKind::Exclusive), kHeld) << "still the first's";
}

TEST(FileLock, AFreeLockIsTakenWithoutAWord) {
    TempFolder folder;
    bool told = false;
    const std::filesystem::path lockFile = folder / "board.lock";
    {
        FileLock lock(lockFile, std::chrono::milliseconds(0), [&] { told = true; });
        EXPECT_EQ(OpenFile(lockFile).TryLock(LockKind::Shared), kHeld);
    }
    EXPECT_FALSE(told);
    EXPECT_TRUE(std::filesystem::exists(lockFile)) << "lock files stay";
}

TEST(FileLock, ALockFileThatCannotBeMadeIsAnError) {
    TempFolder folder;
    try {
        FileLock lock(folder / "missing" / "bench.json.lock");
        ADD_FAILURE() << "locked";
    } catch (const WholeFileError& error) {
        EXPECT_STRNE(error.what(), "");
        EXPECT_FALSE(error.Refused());
    }
}

}  // namespace
}  // namespace telk::testing
