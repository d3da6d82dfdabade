/*
 * Prints catalogue data: the model list with each model's code, taken from a catalogue built with
 * the clock; one model's catalogue record as JSON; and the hexadecimal image of a record file.
 * Each returns kExitDone. Nothing here catches errors from the lookup or from loading.
 */
#include "cli/ModelsCommand.h"

#include <cstdint>
#include <nlohmann/json.hpp>
#include <ostream>

#include "catalogue/ModelCatalogue.h"
#include "cli/BoardSession.h"
#include "json/RecordJson.h"
#include "nonvol/NonVolImage.h"

namespace telk {
namespace {

using Json = nlohmann::ordered_json;

}  // namespace

int ModelsCommand(std::ostream& out, bool json, Clock& clock) {
    const ModelCatalogue catalogue = BuildCatalogue(clock);
    Json list = Json::array();
    for (const ModelName& model : ModelList()) {
        // The code comes from the catalogue entry the name maps to. In text form, name and code
        // are tab-separated.
        const std::int16_t code = catalogue.Entry(model.entry).Model;
        if (json) {
            list.push_back(Json{{"name", model.name}, {"Model", code}});
        } else {
            out << model.name << '\t' << code << '\n';
        }
    }
    if (json) PrintJson(out, Json{{"status", kExitDone}, {"models", list}});
    return kExitDone;
}

int ModelCommand(std::ostream& out, const std::string& name, bool json, Clock& clock) {
    const int entry = FindModelEntry(name);
    const Json record = RecordToJson(BuildCatalogue(clock).Entry(entry));
    // Without --json, the bare record is printed.
    PrintJson(out, json ? Json{{"status", kExitDone}, {"record", record}} : record);
    return kExitDone;
}

int ImageCommand(std::ostream& out, const std::string& path, bool json) {
    const std::string hex = ImageHex(ToImage(LoadRecordFile(path)));
    if (json) {
        PrintJson(out, Json{{"status", kExitDone}, {"image", hex}});
    } else {
        out << hex << '\n';
    }
    return kExitDone;
}

}  // namespace telk
