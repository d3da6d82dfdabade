/*
 * Prints the station files that were read and every setting that ShowSettings resolves, either as
 * an ordered JSON document or as an aligned text table. ShowSettings receives the default journal
 * file, the machine-wide defaults and the station name, and it gives back each setting's key, text
 * value, source and fixed flag. Only the JSON form passes values through SettingValue to give them
 * types; the table prints the text as given.
 */
#include "cli/ConfigCommand.h"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <ostream>
#include <string>
#include <system_error>
#include <vector>

#include "carrier/DefaultFiles.h"
#include "carrier/StationConfig.h"
#include "cli/Cli.h"
#include "journal/Journal.h"
#include "platform/Utf8Path.h"

namespace telk {
namespace {

using Json = nlohmann::ordered_json;

// A setting's value as JSON keeps its type: the numbers as numbers, a setting that names
// nothing (no driver library, no plant store) as null, the rest as text.
Json SettingValue(const ShownSetting& setting) {
    // Only these keys can become JSON numbers, and only when their whole text parses as an
    // integer.
    static const std::vector<std::string> numbers = {"carrier.slot", "driver.timeout",
                                                     "journal.rotate_mb", "plant.timeout"};
    if (std::find(numbers.begin(), numbers.end(), setting.key) != numbers.end()) {
        long long value = 0;
        const char* end = setting.value.data() + setting.value.size();
        // The parse must use up the whole text: "30" gives 30, but "30s" stops at 's' and stays
        // text. A value too large for long long gives result_out_of_range and also stays text.
        const auto [stop, error] = std::from_chars(setting.value.data(), end, value);
        if (error == std::errc() && stop == end) return value;
    }
    // The "none (" prefix also matches a "none" that carries a note in brackets. Any key other
    // than these two keeps such text as a string.
    const bool none = setting.value == "none" || setting.value.starts_with("none (");
    if (none && (setting.key == "driver.library" || setting.key == "plant.store")) return nullptr;
    return setting.value;
}

}  // namespace

int ConfigCommand(const StationConfig& settings, bool json, std::ostream& out) {
    const std::vector<ShownSetting> shown = ShowSettings(
        settings, ShownDefaults{DefaultJournalFile(), MachineWideDefaults(), StationName()});
    std::vector<std::string> files;
    for (const std::filesystem::path& file : settings.files) files.push_back(PathToUtf8(file));
    if (json) {
        // ordered_json keeps the order of insertion, so status, file, files and settings print in
        // that order.
        nlohmann::ordered_json printed = nlohmann::ordered_json::object();
        printed["status"] = kExitDone;
        // "file" is the file read last (the one whose keys win), as before files were layered.
        printed["file"] =
            files.empty() ? nlohmann::ordered_json(nullptr) : nlohmann::ordered_json(files.back());
        printed["files"] = files;
        nlohmann::ordered_json list = nlohmann::ordered_json::array();
        for (const ShownSetting& setting : shown)
            list.push_back({{"key", setting.key},
                            {"value", SettingValue(setting)},
                            {"source", setting.source},
                            {"fixed", setting.fixed}});
        printed["settings"] = list;
        // Text that is not valid UTF-8 is printed with replacement characters, so dump does not
        // throw.
        out << printed.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace)
            << '\n';
        return kExitDone;
    }
    const std::string heading = "station files";
    // The key column starts at least as wide as the heading, because the heading line shares that
    // column.
    std::size_t keyWidth = heading.size();
    std::size_t valueWidth = 0;
    for (const ShownSetting& setting : shown) {
        keyWidth = std::max(keyWidth, setting.key.size());
        valueWidth = std::max(valueWidth, setting.value.size());
    }
    const auto pad = [](const std::string& text, std::size_t width) {
        // Text is padded to the column width plus two spaces: "plant.timeout" (13) in a 15-wide
        // column gets 4 spaces. The min keeps the subtraction from wrapping when text is longer
        // than the width, and such text gets just 2 spaces.
        return text + std::string(width - std::min(width, text.size()) + 2, ' ');
    };
    std::string fileList;
    // Joins the files with ", " and adds no separator before the first one.
    for (const std::string& file : files) fileList += (fileList.empty() ? "" : ", ") + file;
    out << pad(heading, keyWidth)
        << (fileList.empty() ? std::string("none (every setting has its default)") : fileList)
        << '\n';
    for (const ShownSetting& setting : shown)
        out << pad(setting.key, keyWidth) << pad(setting.value, valueWidth) << setting.source
            << (setting.fixed ? ", fixed" : "") << '\n';
    return kExitDone;
}

}  // namespace telk
