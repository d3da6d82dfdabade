#include "carrier/StationConfig.h"

#include <algorithm>
#include <charconv>
#include <functional>
#include <map>
#include <system_error>
#include <utility>

#include "nonvol/Cp1252.h"
#include "platform/Folders.h"
#include "platform/Utf8Path.h"
#include "platform/WholeFile.h"

namespace telk {
namespace {

constexpr std::string_view kMask = "*****";

bool Blank(char c) { return c == ' ' || c == '\t'; }

std::string_view Trim(std::string_view text) {
    const auto blank = [](char c) { return Blank(c) || c == '\r'; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    return text;
}

// Text from the file as a message quotes it: a control byte, or one that is not UTF-8, as
// \xNN (a NUL would end the message where it is shown), and a long text cut after `most`
// characters.
std::string Shown(std::string_view text, std::size_t most = 40) {
    std::string shown;
    std::size_t characters = 0;
    std::size_t position = 0;
    while (position < text.size()) {
        if (characters == most) {
            return shown + "... (" + std::to_string(text.size()) + " bytes)";
        }
        ++characters;
        const std::size_t start = position;
        const auto character = DecodeUtf8(text, position);
        if (character && *character >= 0x20 && *character != 0x7F) {
            shown.append(text.substr(start, position - start));
            continue;
        }
        static constexpr char kHex[] = "0123456789ABCDEF";
        const auto byte = static_cast<unsigned char>(text[start]);
        shown += "\\x";
        shown += kHex[byte >> 4];
        shown += kHex[byte & 0xF];
        position = start + 1;
    }
    return shown;
}

std::string Escaped(std::string_view text) { return Shown(text, text.size()); }

std::size_t Characters(std::string_view utf8) {
    return static_cast<std::size_t>(std::count_if(utf8.begin(), utf8.end(), [](char c) {
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }));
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

std::string LengthReason(std::string_view value, std::size_t most) {
    return "the value is " + std::to_string(Characters(value)) + " characters long; at most " +
           std::to_string(most) + " are allowed";
}

// The rules of one key: how its text is read into the config (or why it cannot be), and
// whether two configs hold the same value for it (a fixed key may be set again to its value).
using KeyReader =
    std::function<std::optional<std::string>(StationConfig&, std::string_view, SettingSource)>;
using SameValue = std::function<bool(const StationConfig&, const StationConfig&)>;

struct KeyRule {
    KeyReader read;
    SameValue same;
};

template <typename T>
SameValue Same(Setting<T> StationConfig::*member) {
    return [=](const StationConfig& a, const StationConfig& b) {
        return (a.*member).value == (b.*member).value;
    };
}

template <typename T>
void Assign(Setting<T>& setting, T value, SettingSource source) {
    setting.value = std::move(value);
    setting.source = std::move(source);
}

KeyRule NumberKey(Setting<int> StationConfig::*member, int low, int high, std::string what) {
    const KeyReader read = [=](StationConfig& config, std::string_view value,
                               SettingSource source) -> std::optional<std::string> {
        const auto number = WholeNumber(value, low, high);
        if (!number)
            return "'" + Shown(value) + "' is not a whole number " + what + " from " +
                   std::to_string(low) + " to " + std::to_string(high);
        Assign(config.*member, *number, std::move(source));
        return std::nullopt;
    };
    return {read, Same(member)};
}

KeyRule TextKey(Setting<std::string> StationConfig::*member, std::size_t most) {
    const KeyReader read = [=](StationConfig& config, std::string_view value,
                               SettingSource source) -> std::optional<std::string> {
        if (value.empty()) return "the value is empty";
        if (HasControlCharacter(value)) return "the value holds a control character";
        if (Characters(value) > most) return LengthReason(value, most);
        Assign(config.*member, std::string(value), std::move(source));
        return std::nullopt;
    };
    return {read, Same(member)};
}

// Two paths name the same file when their whole forms are equal, wherever each was written.
std::filesystem::path WholePath(const std::filesystem::path& path) {
    std::error_code error;
    const std::filesystem::path whole = std::filesystem::absolute(path, error);
    return (error ? path : whole).lexically_normal();
}

bool SamePath(const std::optional<std::filesystem::path>& a,
              const std::optional<std::filesystem::path>& b) {
    if (!a || !b) return !a && !b;
    return WholePath(*a) == WholePath(*b);
}

KeyRule ChoiceKey(Setting<std::string> StationConfig::*member, std::vector<std::string> choices) {
    const KeyReader read = [=](StationConfig& config, std::string_view value,
                               SettingSource source) -> std::optional<std::string> {
        if (std::find(choices.begin(), choices.end(), value) != choices.end()) {
            Assign(config.*member, std::string(value), std::move(source));
            return std::nullopt;
        }
        std::string list;
        for (const std::string& choice : choices) list += (list.empty() ? "" : " or ") + choice;
        return "'" + Shown(value) + "' is not " + list;
    };
    return {read, Same(member)};
}

// A relative path is the file's neighbour: a station file and the files it names are set up
// together, wherever the program is started from.
KeyRule PathKey(Setting<std::optional<std::filesystem::path>> StationConfig::*member) {
    const KeyReader read = [=](StationConfig& config, std::string_view value,
                               SettingSource source) -> std::optional<std::string> {
        if (const auto reason = BlankPathReason(value)) return *reason;
        if (HasControlCharacter(value)) return "the path holds a control character";
        if (Characters(value) > kMaxPathCharacters) return LengthReason(value, kMaxPathCharacters);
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
    const SameValue same = [=](const StationConfig& a, const StationConfig& b) {
        return SamePath((a.*member).value, (b.*member).value);
    };
    return {read, same};
}

// Every key of the station file by section; `config` shows them as "section.key".
const std::map<std::string, std::map<std::string, KeyRule>>& Keys() {
    static const std::map<std::string, std::map<std::string, KeyRule>> keys = {
        {"carrier",
         {{"address", TextKey(&StationConfig::address, kMaxAddressCharacters)},
          {"slot", NumberKey(&StationConfig::slot, 0, 5, "(a board slot)")}}},
        {"driver",
         {{"library", PathKey(&StationConfig::library)},
          {"timeout", NumberKey(&StationConfig::timeout, 1, 86400, "of seconds")}}},
        {"station",
         {{"name", TextKey(&StationConfig::name, kMaxNameCharacters)},
          {"journal", PathKey(&StationConfig::journal)}}},
        {"journal",
         {{"rotate_mb",
           NumberKey(&StationConfig::rotateMegabytes, 0, 1 << 20, "of megabytes (0: never)")}}},
        {"plant",
         {{"store", TextKey(&StationConfig::plantStore, kMaxStoreCharacters)},
          {"timeout", NumberKey(&StationConfig::plantTimeout, 1, 600, "of seconds")},
          {"serial_scope", ChoiceKey(&StationConfig::serialScope, {"plant", "model"})},
          {"first_serial",
           NumberKey(&StationConfig::firstSerial, 0, 2147483647, "(a serial number)")},
          {"serial_block", NumberKey(&StationConfig::serialBlock, 0, 100000, "of serials")},
          {"offline", ChoiceKey(&StationConfig::plantOffline, {"warn", "refuse"})}}},
    };
    return keys;
}

// The key that names the keys the system's file fixes; it is no setting of its own.
constexpr std::string_view kFixedSection = "station";
constexpr std::string_view kFixedKey = "fixed";

const KeyRule* FindKey(std::string_view dotted) {
    const std::size_t dot = dotted.find('.');
    if (dot == std::string_view::npos) return nullptr;
    const auto section = Keys().find(std::string(dotted.substr(0, dot)));
    if (section == Keys().end()) return nullptr;
    const auto key = section->second.find(std::string(dotted.substr(dot + 1)));
    return key == section->second.end() ? nullptr : &key->second;
}

std::string Where(const std::filesystem::path& file, int line) {
    return Escaped(PathToUtf8(file)) + ":" + std::to_string(line) + ": ";
}

std::string PathText(const std::optional<std::filesystem::path>& path, std::string_view none) {
    return path ? PathToUtf8(*path) : std::string(none);
}

// The file's text as UTF-8: a byte order mark says UTF-8 or UTF-16 (little or big end
// first), as Notepad and PowerShell save; without one the text must be UTF-8 already, which
// each line checks as it is read.
std::string DecodeStationText(std::string_view bytes, const std::filesystem::path& file) {
    if (bytes.starts_with("\xEF\xBB\xBF")) return std::string(bytes.substr(3));
    const bool little = bytes.starts_with("\xFF\xFE");
    if (!little && !bytes.starts_with("\xFE\xFF")) return std::string(bytes);
    bytes.remove_prefix(2);
    const auto unit = [&](std::size_t at) {
        const auto first = static_cast<unsigned char>(bytes[at]);
        const auto second = static_cast<unsigned char>(bytes[at + 1]);
        return static_cast<char32_t>(little ? first | second << 8 : first << 8 | second);
    };
    std::string text;
    int line = 1;
    const auto refuse = [&](const std::string& why) {
        throw StationConfigError(Where(file, line) + why +
                                 " (the file begins as UTF-16; save it as UTF-8)");
    };
    for (std::size_t at = 0; at < bytes.size(); at += 2) {
        if (at + 1 == bytes.size()) refuse("the file ends in half a UTF-16 character");
        char32_t character = unit(at);
        if (character >= 0xD800 && character <= 0xDBFF) {
            const char32_t low = at + 3 < bytes.size() ? unit(at + 2) : 0;
            if (low < 0xDC00 || low > 0xDFFF) refuse("a UTF-16 surrogate stands alone");
            character = 0x10000 + ((character - 0xD800) << 10) + (low - 0xDC00);
            at += 2;
        } else if (character >= 0xDC00 && character <= 0xDFFF) {
            refuse("a UTF-16 surrogate stands alone");
        }
        if (character == '\n') ++line;
        if (character < 0x80) {
            text += static_cast<char>(character);
        } else if (character < 0x800) {
            text += static_cast<char>(0xC0 | character >> 6);
            text += static_cast<char>(0x80 | (character & 0x3F));
        } else if (character < 0x10000) {
            text += static_cast<char>(0xE0 | character >> 12);
            text += static_cast<char>(0x80 | (character >> 6 & 0x3F));
            text += static_cast<char>(0x80 | (character & 0x3F));
        } else {
            text += static_cast<char>(0xF0 | character >> 18);
            text += static_cast<char>(0x80 | (character >> 12 & 0x3F));
            text += static_cast<char>(0x80 | (character >> 6 & 0x3F));
            text += static_cast<char>(0x80 | (character & 0x3F));
        }
    }
    return text;
}

// Why a line cannot be read as text, or nothing: a NUL byte (UTF-16 saved without its byte
// order mark) or a byte that is not UTF-8 (Windows-1252, say), which would otherwise reach the
// journal as U+FFFD.
std::optional<std::string> LineEncodingReason(std::string_view line) {
    std::size_t position = 0;
    while (position < line.size()) {
        const std::size_t start = position;
        if (line[start] == '\0')
            return "the line holds a NUL byte at column " + std::to_string(start + 1) +
                   " (a UTF-16 file needs its byte order mark); save the file as UTF-8";
        if (!DecodeUtf8(line, position)) {
            return "the byte " + Shown(line.substr(start, 1)) + " at column " +
                   std::to_string(start + 1) +
                   " is not UTF-8 text; save the file as UTF-8 (or UTF-16 with its byte order "
                   "mark)";
        }
    }
    return std::nullopt;
}

// Where a comment begins: a ';' or '#' at the start of `text` or after a blank.
std::size_t CommentStart(std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        if ((text[i] == ';' || text[i] == '#') && (i == 0 || Blank(text[i - 1]))) return i;
    }
    return text.size();
}

bool IsComment(std::string_view text) {
    return !text.empty() && (text.front() == ';' || text.front() == '#');
}

// The names the system's file fixes: "section.key" items separated by commas.
void ReadFixed(StationConfig& config, std::string_view value, const SettingSource& source,
               const std::string& where) {
    const std::string name = "[" + std::string(kFixedSection) + "] " + std::string(kFixedKey);
    std::size_t position = 0;
    while (position <= value.size()) {
        const std::size_t comma = std::min(value.find(',', position), value.size());
        const std::string_view item = Trim(value.substr(position, comma - position));
        position = comma + 1;
        if (item.empty()) continue;
        if (!FindKey(item))
            throw StationConfigError(where + name + ": '" + Shown(item) +
                                     "' is not a key of the station file (section.key, as "
                                     "config shows them)");
        config.fixed[std::string(item)] = source;
    }
}

}  // namespace

std::string SettingSource::Text() const {
    switch (kind) {
        case Kind::Default:
            return "default";
        case Kind::Option:
            return "option " + option;
        case Kind::Environment:
            return "environment " + option;
        case Kind::File:
            break;
    }
    return PathToUtf8(file) + ":" + std::to_string(line);
}

namespace {

// A system's file that cannot even be looked at (a folder the user may not enter) is there as
// far as the reader is concerned: reading it then says why, where skipping it would lose the
// keys it fixes.
bool Present(const std::filesystem::path& file) {
    std::error_code error;
    const auto status = std::filesystem::status(file, error);
    if (status.type() == std::filesystem::file_type::not_found) return false;
    return error || std::filesystem::exists(status);
}

}  // namespace

StationFiles FindStationFiles(const std::filesystem::path& option,
                              const std::filesystem::path& systemFile) {
    StationFiles files;
    if (Present(systemFile)) files.system = systemFile;
    const auto isSystem = [&](const std::filesystem::path& file) {
        std::error_code failed;
        return files.system && std::filesystem::equivalent(file, *files.system, failed);
    };
    if (!option.empty()) {
        // The system's file named again is read once, as the system's.
        if (!isSystem(option)) files.user = option;
        return files;
    }
    if (const auto folder = UserConfigFolder()) {
        const std::filesystem::path user = *folder / "telk-nonvol" / "station.ini";
        std::error_code error;
        if (std::filesystem::exists(user, error) && !isSystem(user)) files.user = user;
    }
    return files;
}

StationFiles FindStationFiles(const std::filesystem::path& option) {
    return FindStationFiles(option, SystemConfigFolder() / "telk-nonvol" / "station.ini");
}

void LayStationFile(StationConfig& config, std::string_view bytes,
                    const std::filesystem::path& file, StationLayer layer) {
    const std::string text = DecodeStationText(bytes, file);
    config.files.push_back(file);

    std::string section;
    std::map<std::string, int> seen;  // "section.key" and the line that set it
    int lineNumber = 0;
    std::size_t position = 0;
    while (position < text.size()) {
        const std::size_t end = std::min(text.find('\n', position), text.size());
        const std::string_view line = Trim(std::string_view(text).substr(position, end - position));
        position = end + 1;
        ++lineNumber;
        const std::string where = Where(file, lineNumber);
        if (const auto reason = LineEncodingReason(line)) throw StationConfigError(where + *reason);
        if (line.empty() || IsComment(line)) continue;
        if (line.front() == '[') {
            const std::string_view heading = Trim(line.substr(0, CommentStart(line)));
            if (heading.back() != ']')
                throw StationConfigError(where + "'" + Shown(heading) +
                                         "' is not a section heading: it lacks its ']'");
            section = std::string(Trim(heading.substr(1, heading.size() - 2)));
            if (Keys().count(section) == 0)
                throw StationConfigError(where + "[" + Shown(section) +
                                         "] is not a section of the station file");
            continue;
        }
        const std::size_t equals = line.find('=');
        if (equals == std::string_view::npos)
            throw StationConfigError(where + "'" + Shown(line) +
                                     "' is neither a section heading nor key = value");
        const std::string key(Trim(line.substr(0, equals)));
        const std::string name = "[" + section + "] " + Shown(key);
        if (section.empty())
            throw StationConfigError(where + Shown(key) + ": the key stands before any [section]");
        // A ';' or '#' after a blank begins a comment, on every key. A value that holds one
        // stands in double quotes, as may a path with blanks at its ends.
        std::string_view value = Trim(line.substr(equals + 1));
        if (value.starts_with('"')) {
            const std::size_t close = value.find('"', 1);
            if (close == std::string_view::npos)
                throw StationConfigError(where + name + ": the value's '\"' is never closed");
            const std::string_view after = Trim(value.substr(close + 1));
            if (!after.empty() && !IsComment(after))
                throw StationConfigError(where + name + ": '" + Shown(after) +
                                         "' follows the quoted value (a comment begins with ; "
                                         "or #)");
            value = value.substr(1, close - 1);
        } else {
            value = Trim(value.substr(0, CommentStart(value)));
        }

        const std::string dotted = section + "." + key;
        const bool fixedKey = section == kFixedSection && key == kFixedKey;
        const auto& keys = Keys().at(section);
        const auto rule = keys.find(key);
        if (rule == keys.end() && !fixedKey)
            throw StationConfigError(where + name + ": not a key of the station file");
        const auto [earlier, first] = seen.emplace(dotted, lineNumber);
        if (!first)
            throw StationConfigError(where + name + ": set twice (first on line " +
                                     std::to_string(earlier->second) + ")");
        const SettingSource source{SettingSource::Kind::File, file, lineNumber, {}};
        if (fixedKey) {
            if (layer != StationLayer::System)
                throw StationConfigError(where + name +
                                         ": only the system's station file may fix keys");
            ReadFixed(config, value, source, where);
            continue;
        }
        // A key the system's file fixes may be given again only with the value it has.
        const auto fixedBy =
            layer == StationLayer::User ? config.fixed.find(dotted) : config.fixed.end();
        StationConfig trial;
        StationConfig& target = fixedBy == config.fixed.end() ? config : (trial = config);
        if (const auto reason = rule->second.read(target, value, source)) {
            // The store's value may hold a password; the reason never quotes it.
            throw StationConfigError(where + name + ": " + *reason);
        }
        if (fixedBy != config.fixed.end() && !rule->second.same(trial, config))
            throw StationConfigError(where + name + ": fixed by " + fixedBy->second.Text() +
                                     "; only that file may change it");
    }
}

StationConfig ParseStationConfig(std::string_view bytes, const std::filesystem::path& file) {
    StationConfig config;
    LayStationFile(config, bytes, file, StationLayer::System);
    return config;
}

StationConfig LoadStationConfig(const StationFiles& files) {
    StationConfig config;
    const auto lay = [&config](const std::filesystem::path& file, StationLayer layer) {
        std::optional<std::string> bytes;
        try {
            bytes = ReadFileWhole(file);
        } catch (const WholeFileError& error) {
            throw StationConfigError("the station file " + Escaped(PathToUtf8(file)) +
                                     " cannot be read: " + error.what());
        }
        if (!bytes)
            throw StationConfigError("the station file " + Escaped(PathToUtf8(file)) +
                                     " cannot be read: there is no such file");
        LayStationFile(config, *bytes, file, layer);
    };
    if (files.system) lay(*files.system, StationLayer::System);
    if (files.user) lay(*files.user, StationLayer::User);
    return config;
}

StationConfig LoadStationConfig(const std::filesystem::path& option) {
    StationConfig config = LoadStationConfig(FindStationFiles(option));
    ApplyEnvironment(config);
    return config;
}

namespace {

// Lays a value given outside the files (an option, the environment) over a setting, unless
// the system's file fixes the key to another value. `what` names the giver in the refusal.
template <typename T, typename Equal = std::equal_to<T>>
void Give(StationConfig& config, Setting<T> StationConfig::*member, const std::string& key, T value,
          SettingSource source, const std::string& what, Equal equal = {}) {
    Setting<T>& setting = config.*member;
    const auto fixedBy = config.fixed.find(key);
    if (fixedBy == config.fixed.end()) {
        Assign(setting, std::move(value), std::move(source));
        return;
    }
    if (!equal(setting.value, value))
        throw StationConfigError(what + ": " + key + " is fixed by " + fixedBy->second.Text() +
                                 "; only that file may change it");
}

SettingSource Option(const char* name) {
    return SettingSource{SettingSource::Kind::Option, {}, 0, name};
}

}  // namespace

void ApplyEnvironment(StationConfig& config) {
    // Read through the wide environment on Windows, as the programs' other settings are.
    const auto value = EnvironmentPath("TELK_PLANT_STORE");
    if (!value || value->empty()) return;
    const SettingSource source{SettingSource::Kind::Environment, {}, 0, "TELK_PLANT_STORE"};
    Give(config, &StationConfig::plantStore, "plant.store", PathToUtf8(*value), source,
         "the environment variable TELK_PLANT_STORE");
}

void OverrideWithOptions(StationConfig& config, const GivenOptions& given) {
    using OptionalPath = std::optional<std::filesystem::path>;
    // --bench chooses the simulator over a library the file names.
    if (given.bench)
        Give(config, &StationConfig::library, "driver.library", OptionalPath{}, Option("--bench"),
             "--bench", SamePath);
    else if (given.library)
        Give(config, &StationConfig::library, "driver.library", given.library,
             Option("--driver-library"), "--driver-library", SamePath);
    if (given.timeoutSeconds) {
        if (!config.library.value)
            throw StationConfigError(
                "--driver-timeout needs a driver library (--driver-library, or [driver] "
                "library in the station file)");
        Give(config, &StationConfig::timeout, "driver.timeout", *given.timeoutSeconds,
             Option("--driver-timeout"), "--driver-timeout");
    }
    if (given.journal)
        Give(config, &StationConfig::journal, "station.journal", given.journal, Option("--journal"),
             "--journal", SamePath);
    if (given.address)
        Give(config, &StationConfig::address, "carrier.address", *given.address,
             Option("--address"), "--address");
    if (given.slot)
        Give(config, &StationConfig::slot, "carrier.slot", *given.slot, Option("--slot"), "--slot");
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

std::vector<ShownSetting> ShowSettings(const StationConfig& config, const ShownDefaults& defaults) {
    const auto number = [](int value) { return std::to_string(value); };
    std::vector<ShownSetting> shown = {
        {"carrier.address", config.address.value, config.address.source.Text()},
        {"carrier.slot", number(config.slot.value), config.slot.source.Text()},
        {"driver.library", PathText(config.library.value, "none (the built-in simulator)"),
         config.library.source.Text()},
        {"driver.timeout", number(config.timeout.value), config.timeout.source.Text()},
        {"station.name", config.name.value.empty() ? defaults.hostName : config.name.value,
         config.name.source.Text() + (config.name.value.empty() ? " (the host's name)" : "")},
        {"station.journal", PathToUtf8(config.journal.value.value_or(defaults.journal)),
         config.journal.source.Text() + (config.journal.value   ? ""
                                         : defaults.machineWide ? " (the machine's data folder)"
                                                                : " (the user's data folder)")},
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
    for (ShownSetting& setting : shown) setting.fixed = config.fixed.count(setting.key) > 0;
    return shown;
}

}  // namespace telk
