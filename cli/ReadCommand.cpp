#include "cli/ReadCommand.h"

#include <cstdint>
#include <nlohmann/json.hpp>
#include <ostream>
#include <stdexcept>
#include <vector>

#include "json/RecordJson.h"
#include "nonvol/Cp1252.h"
#include "operations/RelayOdometers.h"
#include "operations/SaveReport.h"
#include "platform/Utf8Path.h"

namespace telk {
namespace {

using Json = nlohmann::ordered_json;

}  // namespace

int ReadCommand(const GlobalOptions& global, const ReadOptions& options, const CliPorts& ports,
                std::ostream& out, std::ostream& err) {
    BoardSession session(global, CliAnswers{}, ports);
    session.Init(err);
    const OperationResult result = session.Read();
    // A read reports the odometers, so a failed odometer read fails it too.
    session.EndOnFailure(result);
    const NonVolRecord& record = result.readBack.value();
    // A board whose relay count cannot be read is still reported, without its odometers.
    if (record.MaxRelays > kMaxOdometerRelays) err << "ERROR: " << kTooManyRelays << '\n';

    const Station& station = session.station();
    if (!options.report.empty()) {
        try {
            WriteReportFile(PathFromUtf8(options.report), station.ReportText);
        } catch (const std::runtime_error& error) {
            InputError(error.what());
        }
    }
    if (options.json) {
        Json printed = Json::object();
        printed["status"] = kExitDone;
        printed["record"] = RecordToJson(record);
        printed["odometers"] = result.odometers.value_or(std::vector<std::int32_t>{});
        PrintJson(out, printed);
    } else {
        // The report file keeps the report's CR LF; the terminal gets the system's line ends.
        out << TerminalText(station.ReportText);
    }
    return kExitDone;
}

}  // namespace telk
