#include "nonvol/WholeFile.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <system_error>

#include "nonvol/Utf8Path.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#endif

namespace telk {
namespace {

std::string RandomSuffix() {
    static std::mt19937_64 generator{std::random_device{}()};
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string suffix;
    std::uint64_t bits = generator();
    for (int i = 0; i < 12; ++i, bits >>= 4) suffix += kDigits[bits & 0xF];
    return suffix;
}

// Creates and opens for writing a file that must not exist yet; errno tells why it failed.
std::FILE* CreateNew(const std::filesystem::path& path) {
#ifdef _WIN32
    // Wide names reach every file name; the C runtime's "x" mode is not everywhere.
    const int descriptor =
        _wopen(path.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
    if (descriptor < 0) return nullptr;
    std::FILE* file = _fdopen(descriptor, "wb");
    if (!file) _close(descriptor);
    return file;
#else
    // "x": fail rather than reuse a file that already exists under that name.
    return std::fopen(path.c_str(), "wbx");
#endif
}

// Creates a file of a name nobody else uses, beside the target, so that the rename that
// follows stays within one file system.
std::FILE* CreateTemporaryBeside(const std::filesystem::path& target,
                                 std::filesystem::path& temporary) {
    const std::filesystem::path folder =
        target.has_parent_path() ? target.parent_path() : std::filesystem::path(".");
    for (int attempt = 0; attempt < 100; ++attempt) {
        temporary = folder / PathFromUtf8("." + PathToUtf8(target.filename()) + "." +
                                          RandomSuffix() + ".tmp");
        if (std::FILE* file = CreateNew(temporary)) return file;
        if (errno != EEXIST) throw WholeFileError(std::strerror(errno));
    }
    throw WholeFileError("no unused temporary file name beside it");
}

}  // namespace

void WriteFileWhole(const std::filesystem::path& path, std::string_view bytes) {
    std::filesystem::path temporary;
    std::FILE* file = CreateTemporaryBeside(path, temporary);
    const auto discard = [&](const std::string& reason) {
        std::error_code ignored;
        std::filesystem::remove(temporary, ignored);
        throw WholeFileError(reason);
    };

    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    const int writeError = errno;
    const bool flushed = std::fflush(file) == 0;
    const int flushError = errno;
    if (std::fclose(file) != 0 || !written || !flushed)
        discard(std::strerror(!written ? writeError : !flushed ? flushError : errno));

    // A replaced file keeps the permissions it had.
    std::error_code error;
    const auto oldStatus = std::filesystem::status(path, error);
    if (!error && std::filesystem::is_regular_file(oldStatus))
        std::filesystem::permissions(temporary, oldStatus.permissions(), error);

    std::filesystem::rename(temporary, path, error);
    if (error) discard(error.message());
}

}  // namespace telk
