#include "operations/SaveReport.h"

#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "nonvol/Cp1252.h"
#include "nonvol/WholeFile.h"

namespace telk {
namespace {

[[noreturn]] void Fail(const std::filesystem::path& path, const std::string& reason) {
    throw std::runtime_error("Could not save the report to " + path.string() + ": " + reason);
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

    try {
        // The text is already in the file's code page; its bytes go out unchanged, NULs
        // included.
        WriteFileWhole(path, reportText + "\r\n");
    } catch (const WholeFileError& error) {
        Fail(path, error.what());
    }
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
