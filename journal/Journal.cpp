#include "journal/Journal.h"

#include <array>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <mutex>
#include <random>
#include <system_error>
#include <utility>
#include <variant>

#include "nonvol/Utf8Path.h"

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace telk {
namespace {

JournalError JournalFailure(const std::filesystem::path& file, bool write,
                            const std::string& reason) {
    if (write) return JournalError(file, reason);
    return JournalError("the journal " + PathToUtf8(file) + " cannot be read: " + reason);
}

#ifdef _WIN32

std::string Utf8(const wchar_t* text, int length) {
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr);
    std::string bytes(static_cast<std::size_t>(size > 0 ? size : 0), '\0');
    if (size > 0)
        WideCharToMultiByte(CP_UTF8, 0, text, length, bytes.data(), size, nullptr, nullptr);
    return bytes;
}

std::string SystemReason(DWORD error) {
    return std::error_code(static_cast<int>(error), std::system_category()).message();
}

// An exclusive or shared lock on one byte far past any journal's end: Windows locks are
// mandatory, so locking the content itself would stop readers that take no lock.
class LockedJournal {
public:
    LockedJournal(const std::filesystem::path& file, bool write) : m_file(file), m_write(write) {
        const DWORD access = write ? (GENERIC_READ | FILE_APPEND_DATA) : GENERIC_READ;
        m_handle = CreateFileW(file.c_str(), access,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                               write ? OPEN_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (m_handle == INVALID_HANDLE_VALUE) {
            const DWORD error = GetLastError();
            m_missing = !write && (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND);
            if (!m_missing) Fail(error);
            return;
        }
        m_lock.OffsetHigh = 0x40000000;
        if (!LockFileEx(m_handle, write ? LOCKFILE_EXCLUSIVE_LOCK : 0, 0, 1, 0, &m_lock)) {
            const DWORD error = GetLastError();
            CloseHandle(m_handle);
            Fail(error);
        }
    }
    ~LockedJournal() {
        if (m_handle == INVALID_HANDLE_VALUE) return;
        UnlockFileEx(m_handle, 0, 1, 0, &m_lock);
        CloseHandle(m_handle);
    }
    LockedJournal(const LockedJournal&) = delete;
    LockedJournal& operator=(const LockedJournal&) = delete;

    bool Missing() const { return m_missing; }

    std::uint64_t Size() {
        LARGE_INTEGER size{};
        if (!GetFileSizeEx(m_handle, &size)) Fail(GetLastError());
        return static_cast<std::uint64_t>(size.QuadPart);
    }

    std::string ReadAt(std::uint64_t offset, std::uint64_t length) {
        LARGE_INTEGER position{};
        position.QuadPart = static_cast<LONGLONG>(offset);
        if (!SetFilePointerEx(m_handle, position, nullptr, FILE_BEGIN)) Fail(GetLastError());
        std::string bytes(static_cast<std::size_t>(length), '\0');
        std::size_t done = 0;
        while (done < bytes.size()) {
            DWORD got = 0;
            const DWORD want =
                static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1u << 30));
            if (!ReadFile(m_handle, bytes.data() + done, want, &got, nullptr)) Fail(GetLastError());
            if (got == 0) break;
            done += got;
        }
        bytes.resize(done);
        return bytes;
    }

    // The handle has append access only, so every write lands at the end.
    void Append(std::string_view bytes) {
        std::size_t done = 0;
        while (done < bytes.size()) {
            DWORD wrote = 0;
            const DWORD want =
                static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1u << 30));
            if (!WriteFile(m_handle, bytes.data() + done, want, &wrote, nullptr))
                Fail(GetLastError());
            done += wrote;
        }
    }

    void Sync() {
        if (!FlushFileBuffers(m_handle)) Fail(GetLastError());
    }

private:
    [[noreturn]] void Fail(DWORD error) {
        throw JournalFailure(m_file, m_write, SystemReason(error));
    }

    std::filesystem::path m_file;
    bool m_write;
    HANDLE m_handle = INVALID_HANDLE_VALUE;
    OVERLAPPED m_lock{};
    bool m_missing = false;
};

#else

// The journal opened and locked (flock: exclusive to append, shared to read) for the life of
// the object. Other programs that append wait on the lock, so lines never interleave.
class LockedJournal {
public:
    LockedJournal(const std::filesystem::path& file, bool write) : m_file(file), m_write(write) {
        const int flags = write ? (O_RDWR | O_APPEND | O_CREAT) : O_RDONLY;
        do {
            m_descriptor = ::open(file.c_str(), flags | O_CLOEXEC, 0666);
        } while (m_descriptor < 0 && errno == EINTR);
        if (m_descriptor < 0) {
            m_missing = !write && errno == ENOENT;
            if (!m_missing) Fail(errno);
            return;
        }
        struct stat status {};
        m_regular = ::fstat(m_descriptor, &status) != 0 || S_ISREG(status.st_mode);
        int locked = 0;
        do {
            locked = ::flock(m_descriptor, write ? LOCK_EX : LOCK_SH);
        } while (locked != 0 && errno == EINTR);
        if (locked != 0) Fail(errno);
    }
    ~LockedJournal() {
        if (m_descriptor >= 0) ::close(m_descriptor);  // closing releases the lock
    }
    LockedJournal(const LockedJournal&) = delete;
    LockedJournal& operator=(const LockedJournal&) = delete;

    bool Missing() const { return m_missing; }

    std::uint64_t Size() {
        if (!m_regular) return 0;  // a FIFO or device has no end to look at
        struct stat status {};
        if (::fstat(m_descriptor, &status) != 0) Fail(errno);
        return static_cast<std::uint64_t>(status.st_size);
    }

    std::string ReadAt(std::uint64_t offset, std::uint64_t length) {
        std::string bytes(static_cast<std::size_t>(length), '\0');
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t got = ::pread(m_descriptor, bytes.data() + done, bytes.size() - done,
                                        static_cast<off_t>(offset + done));
            if (got < 0 && errno == EINTR) continue;
            if (got < 0) Fail(errno);
            if (got == 0) break;
            done += static_cast<std::size_t>(got);
        }
        bytes.resize(done);
        return bytes;
    }

    // O_APPEND puts every write at the end. A write cut short (a full disk) is taken back, so
    // no half line is left behind.
    void Append(std::string_view bytes) {
        const std::uint64_t start = Size();
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t wrote = ::write(m_descriptor, bytes.data() + done, bytes.size() - done);
            if (wrote < 0 && errno == EINTR) continue;
            if (wrote < 0) {
                const int error = errno;
                if (m_regular && ::ftruncate(m_descriptor, static_cast<off_t>(start)) != 0) {
                    // The torn line stays; the next append starts on a line of its own.
                }
                Fail(error);
            }
            done += static_cast<std::size_t>(wrote);
        }
    }

    void Sync() {
        // A FIFO or character device cannot be synced; what it was given has gone on already.
        if (::fsync(m_descriptor) != 0 && !(errno == EINVAL && !m_regular)) Fail(errno);
    }

private:
    [[noreturn]] void Fail(int error) {
        if (m_descriptor >= 0) ::close(m_descriptor);
        m_descriptor = -1;
        throw JournalFailure(m_file, m_write, std::strerror(error));
    }

    std::filesystem::path m_file;
    bool m_write;
    int m_descriptor = -1;
    bool m_regular = true;
    bool m_missing = false;
};

#endif

std::string LineText(const nlohmann::ordered_json& json) {
    // Names from the system (a user account) may hold bytes that are not UTF-8; they are kept
    // readable rather than stopping the write.
    return json.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

}  // namespace

JournalError::JournalError(const std::filesystem::path& file, const std::string& reason)
    : std::runtime_error("the journal " + PathToUtf8(file) + " cannot be written: " + reason) {}

void AppendJournalLine(const std::filesystem::path& file, std::string_view line) {
    if (file.empty()) throw JournalError(file, "no file name was given");
    if (line.find('\n') != std::string_view::npos)
        throw JournalError(file, "a journal line cannot hold a line end");
    if (file.has_parent_path()) {
        std::error_code error;
        std::filesystem::create_directories(file.parent_path(), error);
        if (error) throw JournalError(file, "its folder cannot be created: " + error.message());
    }
    // Said the same way on every platform (Windows only says "access is denied").
    if (std::error_code ignored; std::filesystem::is_directory(file, ignored))
        throw JournalError(file, "it is a folder");
    std::error_code unknown;
    const bool created = !std::filesystem::exists(file, unknown);
    LockedJournal journal(file, true);
    std::string text;
    text.reserve(line.size() + 2);
    // A crash in the middle of an append leaves a line without its end; the new line must not
    // be glued to it.
    const std::uint64_t size = journal.Size();
    if (size > 0 && journal.ReadAt(size - 1, 1) != "\n") text += '\n';
    text += line;
    text += '\n';
    journal.Append(text);
    journal.Sync();
#ifndef _WIN32
    // A new file's name lives in its folder, which has its own sync.
    if (created) {
        const std::filesystem::path folder = file.has_parent_path() ? file.parent_path() : ".";
        const int descriptor = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (descriptor >= 0) {
            ::fsync(descriptor);
            ::close(descriptor);
        }
    }
#else
    (void)created;
#endif
}

void AppendBefore(const std::filesystem::path& file, const JournalBefore& before) {
    AppendJournalLine(file, LineText(BeforeLineJson(before)));
}

void AppendAfter(const std::filesystem::path& file, const JournalAfter& after) {
    AppendJournalLine(file, LineText(AfterLineJson(after)));
}

JournalBefore NewJournalBefore(std::string program, std::string action) {
    JournalBefore before;
    before.id = NewEntryId();
    before.time = UtcTimestamp();
    before.station = StationName();
    before.user = UserName();
    before.program = std::move(program);
    before.action = std::move(action);
    return before;
}

JournalAfter NewJournalAfter(std::string id) {
    JournalAfter after;
    after.id = std::move(id);
    after.time = UtcTimestamp();
    return after;
}

std::string NewEntryId() {
    // Entries may be begun on several threads; the device is not meant for two at once.
    static std::mutex guard;
    static std::random_device random;
    static constexpr char kDigits[] = "0123456789abcdef";
    const std::lock_guard<std::mutex> lock(guard);
    std::string id;
    for (int word = 0; word < 2; ++word) {
        std::uint32_t bits = random();
        for (int i = 0; i < 8; ++i, bits >>= 4) id += kDigits[bits & 0xF];
    }
    return id;
}

std::string UtcTimestamp() { return UtcTimestamp(std::chrono::system_clock::now()); }

std::string UtcTimestamp(std::chrono::system_clock::time_point time) {
    using namespace std::chrono;
    const auto since = duration_cast<milliseconds>(time.time_since_epoch());
    const auto whole = floor<seconds>(since);
    const std::time_t seconds = static_cast<std::time_t>(whole.count());
    const auto millis = static_cast<int>((since - whole).count());
    std::tm utc{};
#ifdef _WIN32
    gmtime_s(&utc, &seconds);
#else
    gmtime_r(&seconds, &utc);
#endif
    std::array<char, 96> text{};  // room for any int the format could meet
    std::snprintf(text.data(), text.size(), "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ",
                  utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min,
                  utc.tm_sec, millis);
    return text.data();
}

std::string StationName() {
#ifdef _WIN32
    std::array<wchar_t, MAX_COMPUTERNAME_LENGTH + 1> name{};
    DWORD size = static_cast<DWORD>(name.size());
    if (!GetComputerNameW(name.data(), &size)) return {};
    return Utf8(name.data(), static_cast<int>(size));
#else
    std::array<char, 256> name{};
    if (::gethostname(name.data(), name.size() - 1) != 0) return {};
    return name.data();
#endif
}

std::string UserName() {
#ifdef _WIN32
    std::array<wchar_t, 257> name{};
    DWORD size = static_cast<DWORD>(name.size());
    if (!GetUserNameW(name.data(), &size) || size == 0) return {};
    return Utf8(name.data(), static_cast<int>(size - 1));  // the size counts the final NUL
#else
    std::array<char, 4096> buffer{};
    struct passwd account {};
    struct passwd* found = nullptr;
    if (::getpwuid_r(::geteuid(), &account, buffer.data(), buffer.size(), &found) == 0 && found)
        return found->pw_name;
    if (const char* user = std::getenv("USER")) return user;
    return std::to_string(::geteuid());
#endif
}

JournalReading ReadJournal(const std::filesystem::path& file) {
    JournalReading reading;
    std::string text;
    if (std::error_code ignored; std::filesystem::is_directory(file, ignored))
        throw JournalFailure(file, false, "it is a folder");
    {
        LockedJournal journal(file, false);
        if (journal.Missing()) return reading;
        text = journal.ReadAt(0, journal.Size());
    }

    std::map<std::string, std::size_t> byId;
    std::size_t lineNumber = 0;
    std::size_t start = 0;
    const auto skip = [&](const std::string& why) {
        reading.warnings.push_back(PathToUtf8(file) + ": line " + std::to_string(lineNumber) +
                                   " skipped: " + why);
    };
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        const bool torn = end == std::string::npos;
        if (torn) end = text.size();
        const std::string line = text.substr(start, end - start);
        start = end + 1;
        ++lineNumber;
        if (line.empty()) continue;
        std::variant<JournalBefore, JournalAfter> parsed;
        try {
            parsed = ParseJournalLine(line);
        } catch (const std::exception& error) {
            skip(torn ? "it was cut short (the program writing it ended)" : error.what());
            continue;
        }
        if (auto* before = std::get_if<JournalBefore>(&parsed)) {
            if (byId.count(before->id) != 0) {
                skip("the entry " + before->id + " was begun before");
                continue;
            }
            byId[before->id] = reading.entries.size();
            reading.entries.push_back(JournalEntry{std::move(*before), std::nullopt});
            continue;
        }
        auto& after = std::get<JournalAfter>(parsed);
        const auto entry = byId.find(after.id);
        if (entry == byId.end() || reading.entries[entry->second].after) {
            skip("it ends the entry " + after.id + ", which has no beginning or has ended");
            continue;
        }
        reading.entries[entry->second].after = std::move(after);
    }
    return reading;
}

}  // namespace telk
