#include "carrier/StationConfig.h"

#include <algorithm>
#include <charconv>
#include <functional>
#include <map>
#include <utility>

#include "platform/Folders.h"
#include "platform/Utf8Path.h"
#include "platform/WholeFile.h"

namespace telk {
namespace {

constexpr std::string_view kMask = "*****";

std::string_view Trim(std::string_view text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    return text;
}

// A whole number as written, within [low, high]; nothing otherwise.
std::optional<int> WholeNumber(std::string_view text, int low, int high) {
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc{} || end != text.data() + text.size()) return {};
    if (value < low || value > high) return {};
    return value;
}

bool HasControlCharacter(std::string_view text) {
    return std::any_of(text.begin(), text.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; });
}

// The rules of one key: reads the value into the config, or returns why it cannot.
using KeyReader =
    std::function<std::optional<std::string>(StationConfig&, std::string_view, SettingSource)>;

template <typename T>
void Assign(Setting<T>& setting, T value, SettingSource source) {
    setting.value = std::move(value);
    setting.source = std::move(source);
}

KeyReader NumberKey(Setting<int> StationConfig::*member, int low, int high, std::string what) {
    return [=](StationConfig& config, std::string_view value,
               SettingSource source) -> std::optional<std::string> {
        const auto number = WholeNumber(value, low, high);
        if (!number)
            return "'" + std::string(value) + "' is not a whole number " + what + " from " +
                   std::to_string(low) + " to " + std::to_string(high);
        Assign(config.*member, *number, std::move(source));
        return std::nullopt;
    };
}

KeyReader TextKey(Setting<std::string> StationConfig::*member) {
    return [=](StationConfig& config, std::string_view value,
               SettingSource source) -> std::optional<std::string> {
        if (value.empty()) return "the value is empty";
        if (HasControlCharacter(value)) return "the value holds a control character";
        Assign(config.*member, std::string(value), std::move(source));
        return std::nullopt;
    };
}

KeyReader ChoiceKey(Setting<std::string> StationConfig::*member, std::vector<std::string> choices) {
    return [=](StationConfig& config, std::string_view value,
               SettingSource source) -> std::optional<std::string> {
        if (std::find(choices.begin(), choices.end(), value) != choices.end()) {
            Assign(config.*member, std::string(value), std::move(source));
            return std::nullopt;
        }
        std::string list;
        for (const std::string& choice : choices) list += (list.empty() ? "" : " or ") + choice;
        return "'" + std::string(value) + "' is not " + list;
    };
}

// A relative path is the file's neighbour: a station file and the files it names are set up
// together, wherever the program is started from.
KeyReader PathKey(Setting<std::optional<std::filesystem::path>> StationConfig::*member) {
    return [=](StationConfig& config, std::string_view value,
               SettingSource source) -> std::optional<std::string> {
        if (const auto reason = BlankPathReason(value)) return *reason;
        if (HasControlCharacter(value)) return "the path holds a control character";
        std::filesystem::path path;
        try {
            path = PathFromUtf8(value);
        } catch (const std::exception&) {
            return "the path is not UTF-8 text";
        }
        if (path.is_relative()) path = source.file.parent_path() / path;
        Assign(config.*member, std::optional<std::filesystem::path>(path.lexically_normal()),
               std::move(source));
        return std::nullopt;
    };
}

const std::map<std::string, std::map<std::string, KeyReader>>& Keys() {
    static const std::map<std::string, std::map<std::string, KeyReader>> keys = {
        {"carrier",
         {{"address", TextKey(&StationConfig::address)},
          {"slot", NumberKey(&StationConfig::slot, 0, 5, "(a board slot)")}}},
        {"driver",
         {{"library", PathKey(&StationConfig::library)},
          {"timeout", NumberKey(&StationConfig::timeout, 1, 86400, "of seconds")}}},
        {"station",
         {{"name", TextKey(&StationConfig::name)}, {"journal", PathKey(&StationConfig::journal)}}},
        {"journal",
         {{"rotate_mb",
           NumberKey(&StationConfig::rotateMegabytes, 0, 1 << 20, "of megabytes (0: never)")}}},
        {"plant",
         {{"store", TextKey(&StationConfig::plantStore)},
          {"timeout", NumberKey(&StationConfig::plantTimeout, 1, 600, "of seconds")},
          {"serial_scope", ChoiceKey(&StationConfig::serialScope, {"plant", "model"})},
          {"first_serial",
           NumberKey(&StationConfig::firstSerial, 0, 2147483647, "(a serial number)")},
          {"serial_block", NumberKey(&StationConfig::serialBlock, 0, 100000, "of serials")},
          {"offline", ChoiceKey(&StationConfig::plantOffline, {"warn", "refuse"})}}},
    };
    return keys;
}

std::string Where(const std::filesystem::path& file, int line) {
    return PathToUtf8(file) + ":" + std::to_string(line) + ": ";
}

// Where the user's and the system's files live; the user's comes first.
std::vector<std::filesystem::path> StandardFiles() {
    const std::filesystem::path relative = std::filesystem::path("telk-nonvol") / "station.ini";
    std::vector<std::filesystem::path> files;
    for (const std::filesystem::path& folder : UserConfigFolders())
        files.push_back(folder / relative);
    return files;
}

std::string PathText(const std::optional<std::filesystem::path>& path, std::string_view none) {
    return path ? PathToUtf8(*path) : std::string(none);
}

}  // namespace

std::string SettingSource::Text() const {
    switch (kind) {
        case Kind::Default:
            return "default";
        case Kind::Option:
            return "option " + option;
        case Kind::File:
            break;
    }
    return PathToUtf8(file) + ":" + std::to_string(line);
}

std::optional<std::filesystem::path> FindStationConfig(const std::filesystem::path& option) {
    if (!option.empty()) return option;
    for (const std::filesystem::path& file : StandardFiles()) {
        std::error_code error;
        if (std::filesystem::exists(file, error)) return file;
    }
    return std::nullopt;
}

StationConfig ParseStationConfig(std::string_view text, const std::filesystem::path& file) {
    StationConfig config;
    config.file = file;
    // A file saved by Notepad starts with a byte order mark.
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);

    std::string section;
    std::map<std::string, int> seen;  // "section.key" and the line that set it
    int lineNumber = 0;
    std::size_t position = 0;
    while (position < text.size()) {
        const std::size_t end = std::min(text.find('\n', position), text.size());
        const std::string_view line = Trim(text.substr(position, end - position));
        position = end + 1;
        ++lineNumber;
        if (line.empty() || line.front() == ';' || line.front() == '#') continue;
        const std::string where = Where(file, lineNumber);
        if (line.front() == '[') {
            if (line.back() != ']')
                throw StationConfigError(where + "'" + std::string(line) +
                                         "' is not a section heading: it lacks its ']'");
            section = std::string(Trim(line.substr(1, line.size() - 2)));
            if (Keys().count(section) == 0)
                throw StationConfigError(where + "[" + section +
                                         "] is not a section of the station file");
            continue;
        }
        const std::size_t equals = line.find('=');
        if (equals == std::string_view::npos)
            throw StationConfigError(where + "'" + std::string(line) +
                                     "' is neither a section heading nor key = value");
        const std::string key(Trim(line.substr(0, equals)));
        std::string_view value = Trim(line.substr(equals + 1));
        // Quotes around a value are allowed, for a path with blanks at its ends.
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
            value = value.substr(1, value.size() - 2);
        if (section.empty())
            throw StationConfigError(where + key + ": the key stands before any [section]");
        const auto& keys = Keys().at(section);
        const auto reader = keys.find(key);
        const std::string name = "[" + section + "] " + key;
        if (reader == keys.end())
            throw StationConfigError(where + name + ": not a key of the station file");
        const auto [earlier, first] = seen.emplace(section + "." + key, lineNumber);
        if (!first)
            throw StationConfigError(where + name + ": set twice (first on line " +
                                     std::to_string(earlier->second) + ")");
        const SettingSource source{SettingSource::Kind::File, file, lineNumber, {}};
        if (const auto reason = reader->second(config, value, source)) {
            // The store's value may hold a password; the reason never quotes it.
            throw StationConfigError(where + name + ": " + *reason);
        }
    }
    return config;
}

StationConfig LoadStationConfig(const std::filesystem::path& option) {
    const auto file = FindStationConfig(option);
    if (!file) return StationConfig{};
    std::optional<std::string> text;
    try {
        text = ReadFileWhole(*file);
    } catch (const WholeFileError& error) {
        throw StationConfigError("the station file " + PathToUtf8(*file) +
                                 " cannot be read: " + error.what());
    }
    if (!text)
        throw StationConfigError("the station file " + PathToUtf8(*file) +
                                 " cannot be read: there is no such file");
    return ParseStationConfig(*text, *file);
}

void OverrideWithOptions(StationConfig& config, const GivenOptions& given) {
    const auto option = [](const char* name) {
        return SettingSource{SettingSource::Kind::Option, {}, 0, name};
    };
    // --bench chooses the simulator over a library the file names.
    if (given.bench)
        config.library = {std::nullopt, option("--bench")};
    else if (given.library)
        config.library = {given.library, option("--driver-library")};
    if (given.timeoutSeconds) {
        if (!config.library.value)
            throw StationConfigError(
                "--driver-timeout needs a driver library (--driver-library, or [driver] "
                "library in the station file)");
        config.timeout = {*given.timeoutSeconds, option("--driver-timeout")};
    }
    if (given.journal) config.journal = {given.journal, option("--journal")};
}

std::string MaskPassword(std::string_view connection) {
    std::string text(connection);
    // The URI form: postgresql://user:secret@host/db and ...?password=secret&...
    if (text.starts_with("postgresql://") || text.starts_with("postgres://")) {
        const std::size_t start = text.find("://") + 3;
        const std::size_t authorityEnd = std::min(text.find_first_of("/?", start), text.size());
        const std::size_t at = text.rfind('@', authorityEnd);
        if (at != std::string::npos && at >= start) {
            const std::size_t colon = text.find(':', start);
            if (colon != std::string::npos && colon < at)
                text.replace(colon + 1, at - colon - 1, kMask);
        }
        for (std::size_t found = text.find("password=", start); found != std::string::npos;
             found = text.find("password=", found + 1)) {
            const char before = text[found - 1];
            if (before != '?' && before != '&') continue;
            const std::size_t value = found + 9;
            const std::size_t end = std::min(text.find('&', value), text.size());
            text.replace(value, end - value, kMask);
        }
        return text;
    }
    // The keyword form: password = secret, or password = 'se cr\'et'.
    std::string masked;
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t keyStart = text.find_first_not_of(" \t\r\n", i);
        if (keyStart == std::string::npos) {
            masked += text.substr(i);
            break;
        }
        masked += text.substr(i, keyStart - i);
        std::size_t equals = text.find('=', keyStart);
        if (equals == std::string::npos) {
            masked += text.substr(keyStart);
            break;
        }
        const std::string key(Trim(std::string_view(text).substr(keyStart, equals - keyStart)));
        std::size_t valueStart = text.find_first_not_of(" \t\r\n", equals + 1);
        if (valueStart == std::string::npos) valueStart = text.size();
        std::size_t valueEnd = valueStart;
        if (valueEnd < text.size() && text[valueEnd] == '\'') {
            for (++valueEnd; valueEnd < text.size() && text[valueEnd] != '\''; ++valueEnd)
                if (text[valueEnd] == '\\') ++valueEnd;
            valueEnd = std::min(valueEnd + 1, text.size());
        } else {
            while (valueEnd < text.size() && text[valueEnd] != ' ' && text[valueEnd] != '\t' &&
                   text[valueEnd] != '\r' && text[valueEnd] != '\n') {
                if (text[valueEnd] == '\\') ++valueEnd;
                valueEnd = std::min(valueEnd + 1, text.size());
            }
        }
        masked += text.substr(keyStart, valueStart - keyStart);
        masked +=
            key == "password" ? std::string(kMask) : text.substr(valueStart, valueEnd - valueStart);
        i = valueEnd;
    }
    return masked;
}

std::vector<ShownSetting> ShowSettings(const StationConfig& config,
                                       const std::filesystem::path& defaultJournal,
                                       const std::string& hostName) {
    const auto number = [](int value) { return std::to_string(value); };
    std::vector<ShownSetting> shown = {
        {"carrier.address", config.address.value, config.address.source.Text()},
        {"carrier.slot", number(config.slot.value), config.slot.source.Text()},
        {"driver.library", PathText(config.library.value, "none (the built-in simulator)"),
         config.library.source.Text()},
        {"driver.timeout", number(config.timeout.value), config.timeout.source.Text()},
        {"station.name", config.name.value.empty() ? hostName : config.name.value,
         config.name.source.Text() + (config.name.value.empty() ? " (the host's name)" : "")},
        {"station.journal", PathToUtf8(config.journal.value.value_or(defaultJournal)),
         config.journal.source.Text()},
        {"journal.rotate_mb", number(config.rotateMegabytes.value),
         config.rotateMegabytes.source.Text()},
        {"plant.store",
         config.plantStore.value.empty() ? "none" : MaskPassword(config.plantStore.value),
         config.plantStore.source.Text()},
        {"plant.timeout", number(config.plantTimeout.value), config.plantTimeout.source.Text()},
        {"plant.serial_scope", config.serialScope.value, config.serialScope.source.Text()},
        {"plant.first_serial", number(config.firstSerial.value), config.firstSerial.source.Text()},
        {"plant.serial_block", number(config.serialBlock.value), config.serialBlock.source.Text()},
        {"plant.offline", config.plantOffline.value, config.plantOffline.source.Text()},
    };
    return shown;
}

}  // namespace telk
