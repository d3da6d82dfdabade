#include "simulator/BenchFile.h"

#include <cstdlib>
#include <fstream>
#include <limits>
#include <nlohmann/json.hpp>
#include <sstream>
#include <system_error>
#include <type_traits>
#include <utility>

#ifdef _WIN32
#include <shlobj.h>
#endif

#include "nonvol/NonVolRecord.h"
#include "nonvol/Utf8Path.h"
#include "nonvol/WholeFile.h"

namespace telk {
namespace {

using nlohmann::json;

/// A numeric record field that alterOnWrite may replace.
struct NumericField {
    const char* name;
    std::int64_t min;
    std::int64_t max;
    void (*set)(NonVolRecord&, std::int64_t);
};

template <auto Member>
constexpr NumericField Field(const char* name) {
    using T = std::remove_cvref_t<decltype(std::declval<NonVolRecord&>().*Member)>;
    return {
        name, std::numeric_limits<T>::min(), std::numeric_limits<T>::max(),
        [](NonVolRecord& record, std::int64_t value) { record.*Member = static_cast<T>(value); }};
}

constexpr NumericField kNumericFields[] = {
    Field<&NonVolRecord::Model>("Model"),
    Field<&NonVolRecord::MaxRelays>("MaxRelays"),
    Field<&NonVolRecord::Operate>("Operate"),
    Field<&NonVolRecord::BoardType>("BoardType"),
    Field<&NonVolRecord::RelayType>("RelayType"),
    Field<&NonVolRecord::SerialNumber>("SerialNumber"),
    Field<&NonVolRecord::MaxCurrent>("MaxCurrent"),
    Field<&NonVolRecord::MaxVolts>("MaxVolts"),
    Field<&NonVolRecord::MaxPowerDigit>("MaxPowerDigit"),
    Field<&NonVolRecord::PowerExponent>("PowerExponent"),
    Field<&NonVolRecord::HwRev>("HwRev"),
    Field<&NonVolRecord::IdLength>("IdLength"),
    Field<&NonVolRecord::MfgDate>("MfgDate"),
    Field<&NonVolRecord::MaintDate>("MaintDate"),
    Field<&NonVolRecord::BoardOd>("BoardOd"),
    Field<&NonVolRecord::OdMax>("OdMax"),
    Field<&NonVolRecord::NonVolOD>("NonVolOD"),
    Field<&NonVolRecord::CtrlFlag>("CtrlFlag"),
    Field<&NonVolRecord::CheckSum>("CheckSum"),
};

const NumericField& FindField(const std::string& name, std::int64_t value) {
    for (const NumericField& field : kNumericFields) {
        if (name == field.name) {
            if (value < field.min || value > field.max) {
                throw BenchFileError("alterOnWrite: " + name + " " + std::to_string(value) +
                                     " is out of range (" + std::to_string(field.min) + " to " +
                                     std::to_string(field.max) + ")");
            }
            return field;
        }
    }
    throw BenchFileError("alterOnWrite: '" + name + "' is not a numeric record field");
}

// Parse errors carry the place in the file ("slots[2].board.faults.read") so that a technician
// editing it by hand finds the mistake.
[[noreturn]] void Refuse(const std::string& where, const std::string& why) {
    throw BenchFileError(where + ": " + why);
}

void RefuseUnknownKeys(const json& object, const std::string& where,
                       std::initializer_list<const char*> known) {
    for (const auto& [key, value] : object.items()) {
        bool isKnown = false;
        for (const char* name : known) {
            isKnown = isKnown || key == name;
        }
        if (!isKnown) {
            Refuse(where.empty() ? key : where + "." + key, "unknown key");
        }
    }
}

std::int64_t ReadInteger(const json& value, const std::string& where, std::int64_t min,
                         std::int64_t max) {
    if (!value.is_number_integer()) {
        Refuse(where, "expected an integer");
    }
    if (value.is_number_unsigned()) {
        const auto number = value.get<std::uint64_t>();
        if (number > static_cast<std::uint64_t>(max)) {
            Refuse(where, std::to_string(number) + " is out of range");
        }
        return static_cast<std::int64_t>(number);
    }
    const auto number = value.get<std::int64_t>();
    if (number < min || number > max) {
        Refuse(where, std::to_string(number) + " is out of range");
    }
    return number;
}

Status ReadStatus(const json& value, const std::string& where) {
    const std::int64_t number = ReadInteger(value, where, std::numeric_limits<Status>::min(),
                                            std::numeric_limits<std::uint32_t>::max());
    return static_cast<Status>(static_cast<std::uint32_t>(number));
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

NonVolImage ReadImage(const json& value, const std::string& where) {
    if (!value.is_string()) {
        Refuse(where, "expected a string of hexadecimal digits");
    }
    const auto& text = value.get_ref<const std::string&>();
    if (text.size() != 2 * kImageSize) {
        Refuse(where, "expected " + std::to_string(2 * kImageSize) + " hexadecimal digits, found " +
                          std::to_string(text.size()) + " characters");
    }
    NonVolImage image{};
    for (std::size_t i = 0; i < kImageSize; ++i) {
        const int high = HexDigit(text[2 * i]);
        const int low = HexDigit(text[2 * i + 1]);
        if (high < 0 || low < 0) {
            Refuse(where, "'" + text.substr(2 * i, 2) + "' at byte " + std::to_string(i) +
                              " is not hexadecimal");
        }
        image[i] = static_cast<std::uint8_t>(high * 16 + low);
    }
    return image;
}

BoardFaults ReadFaults(const json& value, const std::string& where) {
    if (!value.is_object()) {
        Refuse(where, "expected an object");
    }
    RefuseUnknownKeys(
        value, where,
        {"read", "download", "getOdometers", "resetOdometers", "ignoreWrites", "alterOnWrite"});
    BoardFaults faults;
    const std::pair<const char*, Status*> statuses[] = {
        {"read", &faults.read},
        {"download", &faults.download},
        {"getOdometers", &faults.getOdometers},
        {"resetOdometers", &faults.resetOdometers},
    };
    for (const auto& [key, target] : statuses) {
        if (value.contains(key)) {
            *target = ReadStatus(value.at(key), where + "." + key);
        }
    }
    if (value.contains("ignoreWrites")) {
        const json& flag = value.at("ignoreWrites");
        if (!flag.is_boolean()) {
            Refuse(where + ".ignoreWrites", "expected true or false");
        }
        faults.ignoreWrites = flag.get<bool>();
    }
    if (value.contains("alterOnWrite")) {
        const json& fields = value.at("alterOnWrite");
        const std::string fieldsWhere = where + ".alterOnWrite";
        if (!fields.is_object()) {
            Refuse(fieldsWhere, "expected an object of record fields");
        }
        for (const auto& [name, number] : fields.items()) {
            const std::int64_t fieldValue = ReadInteger(number, fieldsWhere + "." + name,
                                                        std::numeric_limits<std::int64_t>::min(),
                                                        std::numeric_limits<std::int64_t>::max());
            try {
                FindField(name, fieldValue);
            } catch (const BenchFileError& error) {
                Refuse(where, error.what());
            }
            faults.alterOnWrite[name] = fieldValue;
        }
    }
    return faults;
}

BoardState ReadBoard(const json& value, const std::string& where) {
    if (!value.is_object()) {
        Refuse(where, "expected an object or null");
    }
    RefuseUnknownKeys(value, where, {"image", "odometers", "faults"});
    BoardState board;
    if (value.contains("image")) {
        board.image = ReadImage(value.at("image"), where + ".image");
    }
    if (value.contains("odometers")) {
        const json& counts = value.at("odometers");
        if (!counts.is_array()) {
            Refuse(where + ".odometers", "expected an array of integers");
        }
        for (std::size_t i = 0; i < counts.size(); ++i) {
            board.odometers.push_back(static_cast<std::int32_t>(
                ReadInteger(counts[i], where + ".odometers[" + std::to_string(i) + "]",
                            std::numeric_limits<std::int32_t>::min(),
                            std::numeric_limits<std::int32_t>::max())));
        }
    }
    if (value.contains("faults")) {
        board.faults = ReadFaults(value.at("faults"), where + ".faults");
    }
    return board;
}

Bench ReadBench(const json& root) {
    if (!root.is_object()) {
        Refuse("top level", "expected an object");
    }
    RefuseUnknownKeys(root, "", {"address", "slots"});
    Bench bench;
    if (root.contains("address")) {
        if (!root.at("address").is_string()) {
            Refuse("address", "expected a string");
        }
        bench.address = root.at("address").get<std::string>();
    }
    if (!root.contains("slots")) {
        return bench;
    }
    const json& slots = root.at("slots");
    if (!slots.is_array()) {
        Refuse("slots", "expected an array");
    }
    std::array<bool, kSlotCount> seen{};
    for (std::size_t i = 0; i < slots.size(); ++i) {
        const std::string where = "slots[" + std::to_string(i) + "]";
        const json& entry = slots[i];
        if (!entry.is_object()) {
            Refuse(where, "expected an object");
        }
        RefuseUnknownKeys(entry, where, {"slot", "board"});
        if (!entry.contains("slot")) {
            Refuse(where + ".slot", "missing");
        }
        const auto slot = static_cast<std::size_t>(
            ReadInteger(entry.at("slot"), where + ".slot", 0, kSlotCount - 1));
        if (seen[slot]) {
            Refuse(where + ".slot", "slot " + std::to_string(slot) + " is listed twice");
        }
        seen[slot] = true;
        if (entry.contains("board") && !entry.at("board").is_null()) {
            bench.slots[slot] = ReadBoard(entry.at("board"), where + ".board");
        }
    }
    return bench;
}

json FaultsJson(const BoardFaults& faults) {
    json object = json::object();
    object["read"] = faults.read;
    object["download"] = faults.download;
    object["getOdometers"] = faults.getOdometers;
    object["resetOdometers"] = faults.resetOdometers;
    object["ignoreWrites"] = faults.ignoreWrites;
    json fields = json::object();
    for (const auto& [name, value] : faults.alterOnWrite) {
        fields[name] = value;
    }
    object["alterOnWrite"] = fields;
    return object;
}

std::string ReadWholeFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw BenchFileError("Bench file " + PathToUtf8(path) + " cannot be opened");
    }
    std::ostringstream text;
    text << in.rdbuf();
    if (in.bad()) {
        throw BenchFileError("Bench file " + PathToUtf8(path) + " cannot be read");
    }
    return text.str();
}

}  // namespace

NonVolImage ErasedImage() {
    NonVolImage image;
    image.fill(0xFF);
    return image;
}

Bench DefaultBench() {
    Bench bench;
    for (auto& slot : bench.slots) {
        slot = BoardState{};
    }
    return bench;
}

std::string ImageHex(const NonVolImage& image) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(2 * kImageSize);
    for (std::uint8_t byte : image) {
        text.push_back(kDigits[byte >> 4]);
        text.push_back(kDigits[byte & 0x0F]);
    }
    return text;
}

void AlterImage(const std::map<std::string, std::int64_t>& fields, NonVolImage& image) {
    if (fields.empty()) {
        return;
    }
    NonVolRecord record = FromImage(image);
    for (const auto& [name, value] : fields) {
        FindField(name, value).set(record, value);
    }
    image = ToImage(record);
}

Bench ParseBench(const std::string& text, const std::string& origin) {
    json root;
    try {
        root = json::parse(text);
    } catch (const json::exception& error) {
        // Not only parse_error: a number too large for a double ("1e400") is out_of_range.
        throw BenchFileError("Bench file " + origin + " is not valid JSON: " + error.what());
    }
    try {
        return ReadBench(root);
    } catch (const BenchFileError& error) {
        throw BenchFileError("Bench file " + origin + " is not a valid bench: " + error.what());
    }
}

std::string BenchJson(const Bench& bench) {
    json slots = json::array();
    for (std::size_t slot = 0; slot < kSlotCount; ++slot) {
        json entry = json::object();
        entry["slot"] = slot;
        const auto& board = bench.slots[slot];
        if (board) {
            for (const auto& [name, value] : board->faults.alterOnWrite) {
                FindField(name, value);
            }
            entry["board"] = {{"image", ImageHex(board->image)},
                              {"odometers", board->odometers},
                              {"faults", FaultsJson(board->faults)}};
        } else {
            entry["board"] = nullptr;
        }
        slots.push_back(entry);
    }
    const json root = {{"address", bench.address}, {"slots", slots}};
    return root.dump(2) + "\n";
}

Bench LoadBench(const std::filesystem::path& path) {
    std::error_code error;
    const bool exists = std::filesystem::exists(path, error);
    if (error) {
        throw BenchFileError("Bench file " + PathToUtf8(path) +
                             " cannot be checked: " + error.message());
    }
    if (!exists) {
        return DefaultBench();
    }
    return ParseBench(ReadWholeFile(path), PathToUtf8(path));
}

void SaveBench(const std::filesystem::path& path, const Bench& bench) {
    std::string text;
    try {
        text = BenchJson(bench);
    } catch (const BenchFileError& error) {
        throw BenchFileError("Bench file " + PathToUtf8(path) + " not written: " + error.what());
    }
    std::error_code error;
    const std::filesystem::path folder = path.parent_path();
    if (!folder.empty()) {
        std::filesystem::create_directories(folder, error);
        if (error) {
            throw BenchFileError("Bench file " + PathToUtf8(path) + " not written: folder " +
                                 PathToUtf8(folder) + " cannot be created: " + error.message());
        }
    }
    try {
        WriteFileWhole(path, text);
    } catch (const WholeFileError& failure) {
        throw BenchFileError("Bench file " + PathToUtf8(path) + " not written: " + failure.what());
    }
}

std::filesystem::path DefaultBenchFile() {
    const std::filesystem::path relative = std::filesystem::path("telk-nonvol") / "bench.json";
#ifdef _WIN32
    // The bench is this machine's station state, so it lives in the local application data
    // folder, not the roaming one. %LOCALAPPDATA% names it, and may point it elsewhere; the
    // known folder is the system's own answer when the variable is missing.
    if (const auto local = EnvironmentPath("LOCALAPPDATA"); local && local->is_absolute()) {
        return *local / relative;
    }
    PWSTR known = nullptr;
    const HRESULT result = SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &known);
    std::filesystem::path folder;
    if (SUCCEEDED(result)) {
        folder = known;
    }
    CoTaskMemFree(known);
    if (folder.empty()) {
        throw BenchFileError(
            "No folder for the bench file: the local application data folder is unknown");
    }
    return folder / relative;
#else
    // An XDG variable that is relative is invalid and must be ignored.
    if (const auto dataHome = EnvironmentPath("XDG_DATA_HOME");
        dataHome && dataHome->is_absolute()) {
        return *dataHome / relative;
    }
    if (const auto home = EnvironmentPath("HOME")) {
        return *home / ".local" / "share" / relative;
    }
    throw BenchFileError("No folder for the bench file: neither XDG_DATA_HOME nor HOME is set");
#endif
}

}  // namespace telk
