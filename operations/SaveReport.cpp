#include "operations/SaveReport.h"

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>

#include "nonvol/Cp1252.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#endif

namespace telk {
namespace {

[[noreturn]] void Fail(const std::filesystem::path& path, const std::string& reason) {
    throw std::runtime_error("Could not save the report to " + path.string() + ": " + reason);
}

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
        temporary = folder / ("." + target.filename().string() + "." + RandomSuffix() + ".tmp");
        if (std::FILE* file = CreateNew(temporary)) return file;
        if (errno != EEXIST) Fail(target, std::strerror(errno));
    }
    Fail(target, "no unused temporary file name beside it");
}

// A file name, and the system's word on it, come in the file system's encoding; the boxes
// show Windows-1252, where a character the code page lacks becomes '?'.
std::string NativeToText(std::string_view native) {
#ifdef _WIN32
    return std::string(native);  // narrow names there are already in the ANSI code page
#else
    std::string text;
    for (std::size_t pos = 0; pos < native.size();) {
        const std::optional<char32_t> point = DecodeUtf8(native, pos);
        const std::optional<unsigned char> byte =
            point ? UnicodeToCp1252(*point) : std::optional<unsigned char>();
        text += byte ? static_cast<char>(*byte) : '?';
        if (!point) ++pos;  // a broken sequence: one '?' a byte
    }
    return text;
#endif
}

}  // namespace

void WriteReportFile(const std::filesystem::path& path, const std::string& reportText) {
    if (!path.has_filename()) Fail(path, "no file name given");

    std::filesystem::path temporary;
    std::FILE* file = CreateTemporaryBeside(path, temporary);
    const auto discard = [&](const std::string& reason) {
        std::error_code ignored;
        std::filesystem::remove(temporary, ignored);
        Fail(path, reason);
    };

    // The text is already in the file's code page; its bytes go out unchanged, NULs included.
    const std::string content = reportText + "\r\n";
    const bool written = std::fwrite(content.data(), 1, content.size(), file) == content.size();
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

bool SaveReport(Station& station) {
    const std::optional<std::string> name =
        station.dialogs.SaveFileName("Text (*.txt)|*.txt", ".", station.ReportFileName);
    if (!name || name->empty()) return true;
    station.ReportFileName = *name;
    try {
        WriteReportFile(*name, station.ReportText);
    } catch (const std::runtime_error& error) {
        station.dialogs.MessageBox(NativeToText(error.what()));
        return false;
    }
    return true;
}

void MenuSaveToFile(Station& station) {
    if (SaveReport(station)) station.dialogs.MessageBox("Save Data Complete!");
}

}  // namespace telk
