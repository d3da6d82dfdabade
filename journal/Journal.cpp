#include "journal/Journal.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <system_error>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <variant>

#include "journal/JournalIndex.h"
#include "platform/FileLock.h"
#include "platform/Utf8Path.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <pwd.h>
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

std::string SystemReason(DWORD error) {
    return std::error_code(static_cast<int>(error), std::system_category()).message();
}

// The journal opened and locked (exclusive to append, shared to read) for the life of the
// object. Other programs that append wait on the lock, so lines never interleave.
class LockedJournal {
public:
    LockedJournal(const std::filesystem::path& file, bool write, bool lock = true)
        : m_file(file), m_write(write), m_unlocked(!lock) {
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
        if (!lock) return;
        if (const std::error_code error =
                LockOpenFile(reinterpret_cast<std::intptr_t>(m_handle),
                             write ? LockKind::Exclusive : LockKind::Shared);
            error) {
            CloseHandle(m_handle);
            Fail(static_cast<DWORD>(error.value()));
        }
    }
    ~LockedJournal() {
        if (m_handle == INVALID_HANDLE_VALUE) return;
        if (!m_unlocked) UnlockOpenFile(reinterpret_cast<std::intptr_t>(m_handle));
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

    // Readers take the size under the lock and read without it: appends only add past it.
    void Unlock() {
        if (m_handle != INVALID_HANDLE_VALUE)
            UnlockOpenFile(reinterpret_cast<std::intptr_t>(m_handle));
        m_unlocked = true;
    }

    // Whether `path` is the file this handle has open (a rotation renames it under the lock).
    bool Names(const std::filesystem::path& path) const {
        BY_HANDLE_FILE_INFORMATION mine{};
        if (!GetFileInformationByHandle(m_handle, &mine)) return true;
        const HANDLE other =
            CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                        nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (other == INVALID_HANDLE_VALUE) return false;
        BY_HANDLE_FILE_INFORMATION theirs{};
        const bool known = GetFileInformationByHandle(other, &theirs);
        CloseHandle(other);
        return !known || (mine.dwVolumeSerialNumber == theirs.dwVolumeSerialNumber &&
                          mine.nFileIndexHigh == theirs.nFileIndexHigh &&
                          mine.nFileIndexLow == theirs.nFileIndexLow);
    }

private:
    [[noreturn]] void Fail(DWORD error) {
        throw JournalFailure(m_file, m_write, SystemReason(error));
    }

    std::filesystem::path m_file;
    bool m_write;
    HANDLE m_handle = INVALID_HANDLE_VALUE;
    bool m_missing = false;
    bool m_unlocked = false;
};

#else

// The journal opened and locked (exclusive to append, shared to read) for the life of the
// object. Other programs that append wait on the lock, so lines never interleave.
class LockedJournal {
public:
    LockedJournal(const std::filesystem::path& file, bool write, bool lock = true)
        : m_file(file), m_write(write) {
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
        if (!lock) return;
        if (const std::error_code error =
                LockOpenFile(m_descriptor, write ? LockKind::Exclusive : LockKind::Shared);
            error)
            Fail(error.value());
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

    // Readers take the size under the lock and read without it: appends only add past it.
    void Unlock() {
        if (m_descriptor >= 0) UnlockOpenFile(m_descriptor);
    }

    // Whether `path` is the file this descriptor has open (a rotation renames it under the
    // lock). A FIFO or device is never rotated.
    bool Names(const std::filesystem::path& path) const {
        if (!m_regular) return true;
        struct stat mine {};
        struct stat theirs {};
        if (::fstat(m_descriptor, &mine) != 0) return true;
        if (::stat(path.c_str(), &theirs) != 0) return false;
        return mine.st_dev == theirs.st_dev && mine.st_ino == theirs.st_ino;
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
    : Error(ErrorKind::Journal,
            "the journal " + PathToUtf8(file) + " cannot be written: " + reason) {}

std::uint64_t RotationBytes(int megabytes) {
    return megabytes <= 0 ? 0 : static_cast<std::uint64_t>(megabytes) << 20;
}

std::filesystem::path JournalPartName(const std::filesystem::path& file,
                                      std::chrono::system_clock::time_point time, int counter) {
    const std::string stamp = UtcTimestamp(time);  // 2026-12-17T08:01:02.345Z
    std::string compact;
    for (const char c : stamp.substr(0, 19))
        if (c != '-' && c != ':') compact += c;
    compact += 'Z';
    std::filesystem::path name = file.stem();
    name += "-" + compact + (counter > 1 ? "-" + std::to_string(counter) : std::string());
    name += file.extension();
    return file.parent_path() / name;
}

std::vector<std::filesystem::path> JournalParts(const std::filesystem::path& file) {
    const std::string stem = PathToUtf8(file.stem()) + "-";
    const std::string extension = PathToUtf8(file.extension());
    // Ordered by the time in the name, then by the counter of parts of one second.
    std::vector<std::pair<std::pair<std::string, int>, std::filesystem::path>> parts;
    std::error_code error;
    const std::filesystem::path folder = file.has_parent_path() ? file.parent_path() : ".";
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end;
         it.increment(error)) {
        const std::string name = PathToUtf8(it->path().filename());
        if (!name.starts_with(stem) || !name.ends_with(extension)) continue;
        const std::string middle =
            name.substr(stem.size(), name.size() - stem.size() - extension.size());
        const std::string stamp = middle.substr(0, 16);
        const bool stampShape =
            stamp.size() == 16 && stamp[8] == 'T' && stamp[15] == 'Z' &&
            std::all_of(stamp.begin(), stamp.begin() + 8,
                        [](char c) { return std::isdigit(static_cast<unsigned char>(c)); }) &&
            std::all_of(stamp.begin() + 9, stamp.begin() + 15,
                        [](char c) { return std::isdigit(static_cast<unsigned char>(c)); });
        if (!stampShape) continue;
        int counter = 1;
        if (middle.size() > 16) {
            const std::string rest = middle.substr(16);
            if (rest.size() < 2 || rest[0] != '-') continue;
            const auto [last, failed] =
                std::from_chars(rest.data() + 1, rest.data() + rest.size(), counter);
            if (failed != std::errc{} || last != rest.data() + rest.size()) continue;
        }
        parts.push_back({{stamp, counter}, it->path()});
    }
    std::sort(parts.begin(), parts.end());
    std::vector<std::filesystem::path> files;
    for (auto& part : parts) files.push_back(std::move(part.second));
    return files;
}

namespace {

// Renames the journal, whose lock the caller holds, to a part name of its own; the next
// append creates the new journal.
void RotateJournal(const std::filesystem::path& file) {
    const auto now = std::chrono::system_clock::now();
    for (int counter = 1; counter < 1000; ++counter) {
        const std::filesystem::path part = JournalPartName(file, now, counter);
        std::error_code error;
        if (std::filesystem::exists(part, error) || error) continue;
        std::filesystem::rename(file, part, error);
        if (error)
            throw JournalError(file, "it could not be renamed to " + PathToUtf8(part) +
                                         " to begin a new one: " + error.message());
        return;
    }
    throw JournalError(file, "every part name for this second is taken");
}

// A new file's name lives in its folder, which has its own sync.
void SyncFolder([[maybe_unused]] const std::filesystem::path& file) {
#ifndef _WIN32
    const std::filesystem::path folder = file.has_parent_path() ? file.parent_path() : ".";
    const int descriptor = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor >= 0) {
        ::fsync(descriptor);
        ::close(descriptor);
    }
#endif
}

}  // namespace

void AppendJournalLine(const std::filesystem::path& file, std::string_view line,
                       std::uint64_t rotateBytes) {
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
    for (int attempt = 0;; ++attempt) {
        std::error_code unknown;
        const bool created = !std::filesystem::exists(file, unknown);
        LockedJournal journal(file, true);
        // Another program may have rotated the journal while this one waited for the lock; the
        // line belongs in the new one.
        if (!journal.Names(file)) {
            if (attempt < 100) continue;
            throw JournalError(file, "it is renamed again and again while this program waits");
        }
        std::string text;
        text.reserve(line.size() + 2);
        const std::uint64_t size = journal.Size();
        if (rotateBytes > 0 && size >= rotateBytes && attempt < 100) {
            RotateJournal(file);
            SyncFolder(file);
            continue;
        }
        // A crash in the middle of an append leaves a line without its end; the new line must
        // not be glued to it.
        if (size > 0 && journal.ReadAt(size - 1, 1) != "\n") text += '\n';
        text += line;
        text += '\n';
        journal.Append(text);
        journal.Sync();
        if (created) SyncFolder(file);
        // Still under the journal's lock, so that the index notes the lines in their order.
        JournalIndex::AfterAppend(file);
        return;
    }
}

void AppendBefore(const std::filesystem::path& file, const JournalBefore& before,
                  std::uint64_t rotateBytes) {
    AppendJournalLine(file, LineText(BeforeLineJson(before)), rotateBytes);
}

void AppendAfter(const std::filesystem::path& file, const JournalAfter& after,
                 std::uint64_t rotateBytes) {
    AppendJournalLine(file, LineText(AfterLineJson(after)), rotateBytes);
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
    return WideToUtf8(std::wstring_view(name.data(), size));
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
    return WideToUtf8(std::wstring_view(name.data(), size - 1));  // the size counts the final NUL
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

namespace {

constexpr std::size_t kReadChunkBytes = std::size_t{1} << 16;
constexpr std::size_t kMaxWarnings = 100;
// Lines read after an entry's before line until it is taken for interrupted. Other programs'
// lines come between the two lines of a write only while that write lasts, a few seconds.
constexpr std::uint64_t kPendingLines = 4096;

// Merges the lines of a journal into entries and hands each on in the order of the before
// lines, holding only the entries still waiting for their after line.
class EntryAssembler {
public:
    EntryAssembler(const JournalVisitor& visit, std::vector<std::string>& warnings)
        : m_visit(visit), m_warnings(warnings) {}

    void Warn(const std::filesystem::path& file, std::size_t line, const std::string& why) {
        ++m_skipped;
        if (m_warnings.size() < kMaxWarnings)
            m_warnings.push_back(PathToUtf8(file) + ": line " + std::to_string(line) +
                                 " skipped: " + why);
    }

    // Returns false once the visitor has asked to stop.
    bool Line(const std::string& text, const std::filesystem::path& file, std::size_t number,
              bool torn) {
        ++m_lines;
        if (text.empty()) return HandOn(false);
        std::variant<JournalBefore, JournalAfter> parsed;
        try {
            parsed = ParseJournalLine(text);
        } catch (const std::exception& error) {
            Warn(file, number,
                 torn ? "it was cut short (the program writing it ended)" : error.what());
            return HandOn(false);
        }
        if (auto* before = std::get_if<JournalBefore>(&parsed)) {
            if (!m_seen.insert(std::hash<std::string>{}(before->id)).second) {
                Warn(file, number, "the entry " + before->id + " was begun before");
                return HandOn(false);
            }
            m_pending.push_back(Pending{JournalEntry{std::move(*before), std::nullopt}, m_lines});
            m_open[m_pending.back().entry.before.id] = &m_pending.back();
            return HandOn(false);
        }
        auto& after = std::get<JournalAfter>(parsed);
        const auto open = m_open.find(after.id);
        if (open == m_open.end()) {
            Warn(file, number,
                 "it ends the entry " + after.id + ", which has no beginning or has ended");
            return HandOn(false);
        }
        open->second->entry.after = std::move(after);
        m_open.erase(open);
        return HandOn(false);
    }

    // Hands on every entry that is complete, or waited for too long, from the oldest; at the
    // end every one left.
    bool HandOn(bool all) {
        while (!m_pending.empty()) {
            Pending& oldest = m_pending.front();
            if (!all && !oldest.entry.after && m_lines - oldest.line <= kPendingLines) break;
            if (!oldest.entry.after) m_open.erase(oldest.entry.before.id);
            JournalEntry entry = std::move(oldest.entry);
            m_pending.pop_front();
            if (!m_visit(std::move(entry))) return false;
        }
        return true;
    }

    void Finish() {
        if (m_skipped > m_warnings.size())
            m_warnings.push_back("... and " + std::to_string(m_skipped - m_warnings.size()) +
                                 " more lines skipped");
    }

private:
    struct Pending {
        JournalEntry entry;
        std::uint64_t line = 0;
    };

    const JournalVisitor& m_visit;
    std::vector<std::string>& m_warnings;
    std::size_t m_skipped = 0;
    std::uint64_t m_lines = 0;
    // The ids begun so far, kept as their hashes: a few bytes an entry however long the journal.
    std::unordered_set<std::size_t> m_seen;
    std::deque<Pending> m_pending;  // references stay valid as the ends change
    std::unordered_map<std::string, Pending*> m_open;
};

// Reads the lines of one journal file up to `size`, a chunk at a time. Returns false once the
// assembler was told to stop.
bool ReadLines(LockedJournal& journal, std::uint64_t size, const std::filesystem::path& file,
               EntryAssembler& assembler) {
    std::string line;
    bool overlong = false;
    std::size_t number = 0;
    std::uint64_t offset = 0;
    while (offset < size) {
        const std::string chunk =
            journal.ReadAt(offset, std::min<std::uint64_t>(kReadChunkBytes, size - offset));
        if (chunk.empty()) break;
        offset += chunk.size();
        std::size_t start = 0;
        while (start < chunk.size()) {
            const std::size_t newline = chunk.find('\n', start);
            const std::size_t end = newline == std::string::npos ? chunk.size() : newline;
            if (!overlong && line.size() + (end - start) > kMaxJournalLineBytes) {
                overlong = true;
                std::string().swap(line);
            }
            if (!overlong) line.append(chunk, start, end - start);
            if (newline == std::string::npos) break;
            ++number;
            if (overlong) {
                assembler.Warn(file, number, "it is longer than 1 MiB");
            } else if (!assembler.Line(line, file, number, false)) {
                return false;
            }
            line.clear();
            overlong = false;
            start = newline + 1;
        }
    }
    if (overlong) {
        assembler.Warn(file, number + 1, "it is longer than 1 MiB");
    } else if (!line.empty()) {
        return assembler.Line(line, file, number + 1, true);
    }
    return true;
}

// One file of the journal opened for reading, with its size taken under the shared lock.
struct OpenPart {
    std::filesystem::path file;
    std::unique_ptr<LockedJournal> journal;
    std::uint64_t size = 0;
};

std::optional<OpenPart> OpenForReading(const std::filesystem::path& file) {
    if (std::error_code ignored; std::filesystem::is_directory(file, ignored))
        throw JournalFailure(file, false, "it is a folder");
    // A FIFO or a device (/dev/null) holds no entries to read back; opening one to read could
    // wait for a writer for ever.
    if (std::error_code error;
        std::filesystem::exists(file, error) && !std::filesystem::is_regular_file(file, error))
        return std::nullopt;
    auto journal = std::make_unique<LockedJournal>(file, false);
    if (journal->Missing()) return std::nullopt;
    const std::uint64_t size = journal->Size();
    journal->Unlock();
    return OpenPart{file, std::move(journal), size};
}

}  // namespace

std::vector<std::string> ScanJournal(const std::filesystem::path& file,
                                     const JournalVisitor& visit) {
    std::vector<std::string> warnings;
    EntryAssembler assembler(visit, warnings);
    // The journal is opened first: if it is rotated meanwhile, it is still read, last, and the
    // part list below holds it under its new name, where it is passed over.
    std::optional<OpenPart> live = OpenForReading(file);
    for (const std::filesystem::path& name : JournalParts(file)) {
        if (live && live->journal->Names(name)) continue;
        std::optional<OpenPart> part;
        try {
            part = OpenForReading(name);
        } catch (const JournalError&) {
            // A part removed between the listing and the opening is gone from the journal.
            std::error_code error;
            if (std::filesystem::exists(name, error)) throw;
        }
        if (part && !ReadLines(*part->journal, part->size, part->file, assembler)) return warnings;
    }
    if (live && !ReadLines(*live->journal, live->size, live->file, assembler)) return warnings;
    if (assembler.HandOn(true)) assembler.Finish();
    return warnings;
}

JournalReading ReadJournal(const std::filesystem::path& file) {
    JournalReading reading;
    reading.warnings = ScanJournal(file, [&reading](JournalEntry&& entry) {
        reading.entries.push_back(std::move(entry));
        return true;
    });
    return reading;
}

struct JournalFileReader::Handle {
    LockedJournal journal;
};

JournalFileReader::JournalFileReader(std::filesystem::path file, std::unique_ptr<Handle> open,
                                     std::uint64_t size)
    : m_file(std::move(file)), m_open(std::move(open)), m_size(size) {}

JournalFileReader::~JournalFileReader() = default;

std::unique_ptr<JournalFileReader> JournalFileReader::Open(const std::filesystem::path& file,
                                                           bool lockHeld) {
    if (std::error_code ignored; std::filesystem::is_directory(file, ignored))
        throw JournalFailure(file, false, "it is a folder");
    if (std::error_code error;
        std::filesystem::exists(file, error) && !std::filesystem::is_regular_file(file, error))
        return nullptr;
    auto open = std::unique_ptr<Handle>(new Handle{LockedJournal(file, false, !lockHeld)});
    if (open->journal.Missing()) return nullptr;
    const std::uint64_t size = open->journal.Size();
    open->journal.Unlock();
    return std::unique_ptr<JournalFileReader>(new JournalFileReader(file, std::move(open), size));
}

std::uint64_t JournalFileReader::CurrentSize() { return m_open->journal.Size(); }

std::string JournalFileReader::ReadAt(std::uint64_t offset, std::uint64_t length) {
    return m_open->journal.ReadAt(offset, length);
}

bool JournalFileReader::Names(const std::filesystem::path& path) const {
    return m_open->journal.Names(path);
}

}  // namespace telk
