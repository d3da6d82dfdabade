#include "operations/SaveReport.h"

#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "nonvol/Cp1252.h"
#include "platform/Utf8Path.h"
#include "platform/WholeFile.h"

namespace telk {
namespace {

[[noreturn]] void Fail(const std::filesystem::path& path, const std::string& reason) {
    throw std::runtime_error("Could not save the report to " + PathToUtf8(path) + ": " + reason);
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

SaveOutcome SaveReport(Station& station) {
    if (station.ReportText.empty()) {
        station.dialogs.MessageBox(kNothingToSave);
        return SaveOutcome::NothingRead;
    }
    const std::optional<std::string> name =
        station.dialogs.SaveFileName("Text (*.txt)|*.txt", ".", station.ReportFileName);
    if (!name || name->empty()) return SaveOutcome::Cancelled;
    station.ReportFileName = *name;
    try {
        WriteReportFile(PathFromUtf8(*name), station.ReportText);
    } catch (const std::runtime_error& error) {
        // The file name and the system's word on it are UTF-8; the box shows Windows-1252.
        station.dialogs.MessageBox(Utf8ToCp1252Lossy(error.what()));
        return SaveOutcome::Failed;
    }
    return SaveOutcome::Written;
}

SaveOutcome MenuSaveToFile(Station& station) {
    const SaveOutcome outcome = SaveReport(station);
    if (outcome == SaveOutcome::Written) station.dialogs.MessageBox("Save Data Complete!");
    return outcome;
}

}  // namespace telk
