#include "platform/WholeFile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <system_error>

#include "platform/Utf8Path.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#endif

namespace telk {
namespace {

namespace fs = std::filesystem;

[[noreturn]] void Fail(int error) { throw WholeFileError(std::strerror(error)); }

#ifdef _WIN32
[[noreturn]] void FailWindows(unsigned long error) {
    throw WholeFileError(std::system_category().message(static_cast<int>(error)));
}
#endif

std::string Hex(std::uint64_t bits, int digits) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    for (int i = 0; i < digits; ++i, bits >>= 4) text += kDigits[bits & 0xF];
    return text;
}

// A digest of the target's name, so that the leftovers of one target are told from another's
// without the name itself, which may already be as long as the system allows.
std::string NameDigest(const fs::path& target) {
    std::uint32_t hash = 2166136261u;  // FNV-1a
    const fs::path name = target.filename();
    for (const auto unit : name.native())
        hash = (hash ^ static_cast<std::uint32_t>(unit)) * 16777619u;
    return Hex(hash, 8);
}

// Every temporary name of a target starts with this and ends with ".tmp": 31 characters in
// all, whatever the target's name.
std::string TemporaryStem(const fs::path& target) { return ".telk-" + NameDigest(target) + "."; }
constexpr const char* kTemporarySuffix = ".tmp";

fs::path FolderOf(const fs::path& target) {
    return target.has_parent_path() ? target.parent_path() : fs::path(".");
}

std::string RandomPart() {
    // Drawn afresh each time: processes forked from one parent must not share a sequence.
    std::random_device random;
    return Hex((std::uint64_t{random()} << 32) ^ random(), 12);
}

// What the write needs to know about a target that exists.
struct Existing {
    bool folder = false;
    bool regular = false;
    unsigned mode = 0;
#ifndef _WIN32
    uid_t owner = 0;
    gid_t group = 0;
#endif
};

std::optional<Existing> Examine(const fs::path& target) {
    Existing existing;
#ifdef _WIN32
    struct _stat64 status {};
    if (_wstat64(target.c_str(), &status) != 0) {
        if (errno == ENOENT) return std::nullopt;
        Fail(errno);
    }
    existing.folder = (status.st_mode & _S_IFMT) == _S_IFDIR;
    existing.regular = (status.st_mode & _S_IFMT) == _S_IFREG;
    existing.mode = status.st_mode & 0777;
#else
    struct stat status {};
    if (::stat(target.c_str(), &status) != 0) {
        if (errno == ENOENT) return std::nullopt;
        Fail(errno);
    }
    existing.folder = S_ISDIR(status.st_mode);
    existing.regular = S_ISREG(status.st_mode);
    existing.mode = status.st_mode & 07777;
    existing.owner = status.st_uid;
    existing.group = status.st_gid;
#endif
    return existing;
}

// Whether this user may write the file: a rename would replace a file the user may not write
// as long as the folder allows it, so the file's own permission is asked first.
int WriteAccess(const fs::path& target) {
#ifdef _WIN32
    return _waccess(target.c_str(), 2) == 0 ? 0 : errno;
#else
    return ::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) == 0 ? 0 : errno;
#endif
}

int CloseDescriptor(int descriptor) {
#ifdef _WIN32
    return _close(descriptor) == 0 ? 0 : errno;
#else
    return ::close(descriptor) == 0 ? 0 : errno;
#endif
}

// Returns 0, or the errno value of the failure.
int WriteAll(int descriptor, std::string_view bytes) {
    while (!bytes.empty()) {
#ifdef _WIN32
        const auto chunk = static_cast<unsigned>(std::min<std::size_t>(bytes.size(), 1u << 30));
        const int written = _write(descriptor, bytes.data(), chunk);
#else
        const ssize_t written = ::write(descriptor, bytes.data(), bytes.size());
#endif
        if (written < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        if (written == 0) return EIO;
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return 0;
}

int SystemSync(SyncStep /*step*/, int descriptor) {
#ifdef _WIN32
    return _commit(descriptor) == 0 ? 0 : errno;
#else
    return ::fsync(descriptor) == 0 ? 0 : errno;
#endif
}

// A FIFO, a terminal, /dev/null, /dev/stdout: what the user named is what gets the bytes,
// from the start, as a shell's redirection writes it. There is nothing to replace, and nothing
// to sync.
void WriteInPlace(const fs::path& target, std::string_view bytes) {
#ifdef _WIN32
    const int descriptor = _wopen(target.c_str(), _O_WRONLY | _O_TRUNC | _O_BINARY);
#else
    const int descriptor = ::open(target.c_str(), O_WRONLY | O_TRUNC | O_NOCTTY | O_CLOEXEC);
#endif
    if (descriptor < 0) Fail(errno);
    const int writeError = WriteAll(descriptor, bytes);
    const int closeError = CloseDescriptor(descriptor);
    if (writeError != 0) Fail(writeError);
    if (closeError != 0) Fail(closeError);
}

// The temporary file being written; removed again unless it was renamed into place.
class Temporary {
public:
    // Created beside the target, so that the rename stays within one file system, with the
    // mode of the file it replaces so that it is never readable by more people than that was.
    Temporary(const fs::path& target, unsigned mode) {
        const fs::path folder = FolderOf(target);
        const std::string stem = TemporaryStem(target);
        for (int attempt = 0; attempt < 100; ++attempt) {
            m_path = folder / (stem + RandomPart() + kTemporarySuffix);
#ifdef _WIN32
            (void)mode;
            m_descriptor = _wopen(m_path.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY,
                                  _S_IREAD | _S_IWRITE);
#else
            m_descriptor =
                ::open(m_path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY,
                       static_cast<mode_t>(mode & 0777));
#endif
            if (m_descriptor >= 0) return;
            if (errno != EEXIST) Fail(errno);
        }
        throw WholeFileError("no unused temporary file name beside it");
    }
    ~Temporary() {
        if (m_descriptor >= 0) CloseDescriptor(m_descriptor);
        if (!m_path.empty()) {
            std::error_code ignored;
            fs::remove(m_path, ignored);
        }
    }
    Temporary(const Temporary&) = delete;
    Temporary& operator=(const Temporary&) = delete;

    int Descriptor() const { return m_descriptor; }
    const fs::path& Path() const { return m_path; }

    void Close() {
        const int error = CloseDescriptor(m_descriptor);
        m_descriptor = -1;
        if (error != 0) Fail(error);
    }
    /// It has become the target: nothing to remove any more.
    void Renamed() { m_path.clear(); }

private:
    fs::path m_path;
    int m_descriptor = -1;
};

#ifndef _WIN32
// Owner first: a change of owner may clear the set-user bits that the mode then restores. A
// user who may not give the file away keeps at least its group where a member of it.
void KeepOwnerAndMode(int descriptor, const Existing& old) {
    if (::fchown(descriptor, old.owner, old.group) != 0) {
        [[maybe_unused]] const int ignored =
            ::fchown(descriptor, static_cast<uid_t>(-1), old.group);
    }
    ::fchmod(descriptor, static_cast<mode_t>(old.mode));
}
#endif

void RenameOver(const fs::path& from, const fs::path& to) {
#ifdef _WIN32
    // A reader or a virus scanner that holds the old file open without sharing its deletion
    // refuses the replace for a moment; try again for about a second.
    for (int attempt = 0;; ++attempt) {
        if (MoveFileExW(from.c_str(), to.c_str(),
                        MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
            return;
        const unsigned long error = GetLastError();
        if ((error != ERROR_ACCESS_DENIED && error != ERROR_SHARING_VIOLATION) || attempt == 50)
            FailWindows(error);
        Sleep(20);
    }
#else
    if (::rename(from.c_str(), to.c_str()) != 0) Fail(errno);
#endif
}

// The rename is durable only once the folder's entry is: without this a power cut can bring
// back the old file, or none.
void SyncFolder([[maybe_unused]] const fs::path& target,
                [[maybe_unused]] const SyncFunction& sync) {
#ifndef _WIN32
    const int descriptor = ::open(FolderOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0) return;  // a folder that cannot be opened cannot be synced either
    const int error = sync(SyncStep::Folder, descriptor);
    ::close(descriptor);
    // Some file systems have no sync for folders; what they hold is as durable as it gets.
    if (error != 0 && error != EINVAL && error != ENOTSUP)
        throw WholeFileError(std::string("written, but its folder could not be synced: ") +
                             std::strerror(error));
#endif
}

struct Followed {
    fs::path target;
    bool throughProcess = false;  // a link of /proc (/dev/stdout, /dev/fd/N) on the way
};

Followed FollowLinks(const fs::path& path) {
    Followed followed{path};
    // As many links as the system itself follows before it gives up.
    for (int hop = 0; hop < 40; ++hop) {
        fs::path& target = followed.target;
        followed.throughProcess = followed.throughProcess || target.string().starts_with("/proc/");
        std::error_code error;
        if (!fs::is_symlink(fs::symlink_status(target, error)) || error) return followed;
        const fs::path link = fs::read_symlink(target, error);
        if (error) throw WholeFileError(error.message());
        target = link.is_absolute() ? link : target.parent_path() / link;
    }
    Fail(ELOOP);
}

std::string KindOf(const fs::file_status& status) {
    switch (status.type()) {
        case fs::file_type::fifo:
            return "a FIFO";
        case fs::file_type::character:
            return "a character device";
        case fs::file_type::block:
            return "a block device";
        case fs::file_type::socket:
            return "a socket";
        default:
            return "a special file";
    }
}

std::string SizeText(std::uintmax_t bytes) {
    if (bytes % (std::uintmax_t{1} << 20) == 0) return std::to_string(bytes >> 20) + " MiB";
    return std::to_string(bytes) + " bytes";
}

[[noreturn]] void TooLarge(std::uintmax_t limit, const std::string& size) {
    throw WholeFileError("it is larger than " + SizeText(limit) + " (" + size + ")", true);
}

}  // namespace

std::optional<std::string> BlankPathReason(std::string_view path) {
    if (path.empty()) return "the path is empty";
    if (path.find_first_not_of(" \t\r\n") == std::string_view::npos)
        return "the path is only blanks";
    return std::nullopt;
}

std::optional<std::string> ReadFileWhole(const fs::path& path, std::uintmax_t limit) {
    std::error_code error;
    const fs::file_status status = fs::status(path, error);
    if (status.type() == fs::file_type::not_found) return std::nullopt;
    if (error) throw WholeFileError(error.message());
    if (fs::is_directory(status)) throw WholeFileError("it is a folder, not a file", true);
    // Not opened at all: a FIFO would block the reader and a device might never end.
    if (!fs::is_regular_file(status))
        throw WholeFileError("it is " + KindOf(status) + ", not a regular file", true);
    const std::uintmax_t size = fs::file_size(path, error);
    if (!error && size > limit) TooLarge(limit, std::to_string(size) + " bytes");

    // Read no further than one byte past the limit: the file may grow while it is read.
    std::string text;
    char buffer[65536];
#ifdef _WIN32
    // Shared for deletion too, so that another program replacing the file meanwhile (a bench
    // changed by another process) is not refused because it is open here.
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_READ,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) FailWindows(GetLastError());
    for (DWORD got = 0;; text.append(buffer, got)) {
        if (!ReadFile(file, buffer, sizeof buffer, &got, nullptr)) {
            const unsigned long readError = GetLastError();
            CloseHandle(file);
            FailWindows(readError);
        }
        if (got == 0) break;
        if (text.size() + got > limit) {
            CloseHandle(file);
            TooLarge(limit, "it grew while it was read");
        }
    }
    CloseHandle(file);
#else
    errno = 0;
    std::ifstream in(path, std::ios::binary);
    if (!in) throw WholeFileError(errno != 0 ? std::strerror(errno) : "it cannot be opened");
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
        text.append(buffer, static_cast<std::size_t>(in.gcount()));
        if (text.size() > limit) TooLarge(limit, "it grew while it was read");
    }
    if (in.bad()) throw WholeFileError("it cannot be read");
#endif
    return text;
}

fs::path WriteTarget(const fs::path& path) { return FollowLinks(path).target; }

void WriteFileWhole(const fs::path& path, std::string_view bytes, const WholeFileOptions& options) {
    const SyncFunction sync = options.sync ? options.sync : SyncFunction(SystemSync);
    // What the path names, through every link as the system follows them: the links of
    // /dev/stdout and its kind lead to no path of their own.
    const std::optional<Existing> old = Examine(path);
    if (old && old->folder) Fail(EISDIR);
    const Followed followed = FollowLinks(path);
    const fs::path& target = followed.target;
    // /dev/stdout stands for a file this process already has open: a new file renamed over
    // that one would not be the one its descriptor writes to.
    if (old && (!old->regular || followed.throughProcess)) {
        WriteInPlace(path, bytes);
        return;
    }
    if (old) {
        if (const int error = WriteAccess(target); error != 0) Fail(error);
    }

    Temporary temporary(target, old ? old->mode : 0666);
#ifndef _WIN32
    if (old) KeepOwnerAndMode(temporary.Descriptor(), *old);
#endif
    if (const int error = WriteAll(temporary.Descriptor(), bytes); error != 0) Fail(error);
    if (const int error = sync(SyncStep::File, temporary.Descriptor()); error != 0) Fail(error);
    temporary.Close();
    RenameOver(temporary.Path(), target);
    temporary.Renamed();
    SyncFolder(target, sync);
}

void RemoveLeftoverTemporaries(const fs::path& target) {
    const fs::path::string_type stem = fs::path(TemporaryStem(target)).native();
    const fs::path::string_type suffix = fs::path(kTemporarySuffix).native();
    std::error_code error;
    for (fs::directory_iterator entry(FolderOf(target), error), end; !error && entry != end;
         entry.increment(error)) {
        const fs::path::string_type name = entry->path().filename().native();
        if (name.size() > stem.size() + suffix.size() && name.starts_with(stem) &&
            name.ends_with(suffix)) {
            std::error_code ignored;
            fs::remove(entry->path(), ignored);
        }
    }
}

fs::path LockFileFor(const fs::path& target) {
    // The longest name the common file systems take (bytes on Linux, UTF-16 units on Windows).
    constexpr std::size_t kNameLimit = 255;
    fs::path::string_type name = target.filename().native() + fs::path(".lock").native();
    if (name.size() > kNameLimit) name = fs::path(".telk-" + NameDigest(target) + ".lock").native();
    return target.parent_path() / name;
}

void FailWritesPastFileSizeLimit() {
#ifndef _WIN32
    std::signal(SIGXFSZ, SIG_IGN);
#endif
}

}  // namespace telk
