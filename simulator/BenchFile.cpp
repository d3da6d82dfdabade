/*
 * Reads and writes the simulator's bench as JSON. LoadBench reads the file whole; no file gives
 * DefaultBench, and otherwise ParseBench hands the parsed tree to ReadBench. ReadBench walks the
 * tree with the strict readers, refusing unknown keys and naming where each mistake is. BenchJson
 * writes every slot back, with null for an empty one, and SaveBench creates the folder and
 * replaces the file through WriteFileWhole. FindField checks the alterOnWrite entries when they
 * are read and again when they are written, and AlterImage uses it to apply them to an image.
 */
#include "simulator/BenchFile.h"

#include <cstdlib>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <system_error>
#include <utility>

#include "json/StrictJson.h"
#include "nonvol/NonVolRecord.h"
#include "nonvol/RecordFields.h"
#include "platform/Utf8Path.h"
#include "platform/WholeFile.h"

namespace telk {
namespace {

using nlohmann::json;
// Read as ordered_json, the type the strict readers share with the JSON record.
using StrictValue = nlohmann::ordered_json;

// A single numeric record field, the only kind alterOnWrite may replace, with its value
// checked against the field's range.
const FieldInfo& FindField(const std::string& name, std::int64_t value) {
    // Refused when the name is unknown, is a text field, or names an array field (count other than
    // 1); set() in AlterImage then only ever writes element 0.
    const FieldInfo* field = FieldNamed(name);
    if (!field || field->value.type == ValueType::Text || field->value.count != 1)
        throw BenchFileError("alterOnWrite: '" + name + "' is not a numeric record field");
    // The allowed range comes from the field's value type, so one check covers byte, 16-bit and
    // 32-bit fields alike.
    const ValueRange range = RangeOf(field->value.type);
    if (value < range.min || value > range.max) {
        throw BenchFileError("alterOnWrite: " + name + " " + std::to_string(value) +
                             " is out of range (" + std::to_string(range.min) + " to " +
                             std::to_string(range.max) + ")");
    }
    return *field;
}

// Parse errors carry the place in the file ("slots[2].board.faults.read") so that a technician
// editing it by hand finds the mistake.
[[noreturn]] void Refuse(const std::string& where, const std::string& why) {
    throw BenchFileError(where + ": " + why);
}

// Any number from Status's least value up to the largest uint32_t is accepted; the cast through
// std::uint32_t keeps the number's low 32 bits as the status.
Status ReadStatus(const StrictValue& value, const std::string& where) {
    const std::int64_t number = ReadJsonInteger(value, where, std::numeric_limits<Status>::min(),
                                                std::numeric_limits<std::uint32_t>::max());
    return static_cast<Status>(static_cast<std::uint32_t>(number));
}

// Gives -1 for anything that is not a hexadecimal digit; it is used only to find which byte to
// name in ReadImage's message.
int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

NonVolImage ReadImage(const StrictValue& value, const std::string& where) {
    const std::string& text = ReadJsonString(value, where);
    // The length is checked first, so a short or long text gets its own message and the byte scan
    // below runs only on a text of exactly two digits per image byte.
    if (text.size() != 2 * kImageSize) {
        Refuse(where, "expected " + std::to_string(2 * kImageSize) + " hexadecimal digits, found " +
                          std::to_string(text.size()) + " characters");
    }
    if (const auto image = ImageFromHex(text)) return *image;
    std::size_t i = 0;
    while (HexDigit(text[2 * i]) >= 0 && HexDigit(text[2 * i + 1]) >= 0) ++i;
    Refuse(where,
           "'" + text.substr(2 * i, 2) + "' at byte " + std::to_string(i) + " is not hexadecimal");
}

BoardFaults ReadFaults(const StrictValue& value, const std::string& where) {
    RequireJsonObject(value, where);
    RefuseUnknownKeys(
        value, where,
        {"read", "download", "getOdometers", "resetOdometers", "ignoreWrites", "alterOnWrite"});
    // A key that is absent leaves the BoardFaults default for that fault.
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
        faults.ignoreWrites = ReadJsonBool(value.at("ignoreWrites"), where + ".ignoreWrites");
    }
    if (value.contains("alterOnWrite")) {
        const StrictValue& fields = value.at("alterOnWrite");
        const std::string fieldsWhere = where + ".alterOnWrite";
        RequireJsonObject(fields, fieldsWhere);
        for (const auto& [name, number] : fields.items()) {
            const std::int64_t fieldValue = ReadJsonInteger(
                number, fieldsWhere + "." + name, std::numeric_limits<std::int64_t>::min(),
                std::numeric_limits<std::int64_t>::max());
            // FindField's message is prefixed with this place, for example "slots[0].board.faults:
            // alterOnWrite: 'X' is not a numeric record field".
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

BoardState ReadBoard(const StrictValue& value, const std::string& where) {
    // Null is named as allowed because ReadBench handles a null board itself and never calls this
    // for it.
    if (!value.is_object()) {
        Refuse(where, "expected an object or null, got " + DescribeJson(value));
    }
    RefuseUnknownKeys(value, where, {"image", "odometers", "faults"});
    BoardState board;
    if (value.contains("image")) {
        board.image = ReadImage(value.at("image"), where + ".image");
    }
    if (value.contains("odometers")) {
        for (const std::int64_t count :
             ReadJsonIntegers(value.at("odometers"), where + ".odometers",
                              std::numeric_limits<std::int32_t>::min(),
                              std::numeric_limits<std::int32_t>::max())) {
            // The cast cannot lose anything: ReadJsonIntegers already bounded each count to the
            // int32_t range.
            board.odometers.push_back(static_cast<std::int32_t>(count));
        }
    }
    if (value.contains("faults")) {
        board.faults = ReadFaults(value.at("faults"), where + ".faults");
    }
    return board;
}

Bench ReadBench(const StrictValue& root) {
    RequireJsonObject(root, "top level");
    RefuseUnknownKeys(root, "", {"address", "slots"});
    Bench bench;
    if (root.contains("address")) {
        bench.address = ReadJsonString(root.at("address"), "address");
    }
    // With no "slots" key every slot stays as a default-constructed Bench holds it.
    if (!root.contains("slots")) {
        return bench;
    }
    const StrictValue& slots = root.at("slots");
    if (!slots.is_array()) {
        Refuse("slots", "expected an array, got " + DescribeJson(slots));
    }
    // Each slot may be listed once. The slot number was bounded to 0..kSlotCount-1 above, so
    // indexing seen and bench.slots cannot overrun.
    std::array<bool, kSlotCount> seen{};
    for (std::size_t i = 0; i < slots.size(); ++i) {
        const std::string where = "slots[" + std::to_string(i) + "]";
        const StrictValue& entry = slots[i];
        RequireJsonObject(entry, where);
        RefuseUnknownKeys(entry, where, {"slot", "board"});
        RequireKeys(entry, where, {"slot"});
        const auto slot = static_cast<std::size_t>(
            ReadJsonInteger(entry.at("slot"), where + ".slot", 0, kSlotCount - 1));
        if (seen[slot]) {
            Refuse(where + ".slot", "slot " + std::to_string(slot) + " is listed twice");
        }
        seen[slot] = true;
        // A missing or null board, like a slot not listed at all, leaves that slot as Bench holds
        // it by default.
        if (entry.contains("board") && !entry.at("board").is_null()) {
            bench.slots[slot] = ReadBoard(entry.at("board"), where + ".board");
        }
    }
    return bench;
}

// Every fault is written, defaults included, so a saved file shows each fault a technician can
// edit.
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

}  // namespace

NonVolImage ErasedImage() {
    NonVolImage image;
    // Every byte is 0xFF.
    image.fill(0xFF);
    return image;
}

// Unlike a parsed bench, where unlisted slots are left alone, every slot here holds a board with
// BoardState's defaults.
Bench DefaultBench() {
    Bench bench;
    for (auto& slot : bench.slots) {
        slot = BoardState{};
    }
    return bench;
}

void AlterImage(const std::map<std::string, std::int64_t>& fields, NonVolImage& image) {
    // An empty map leaves the image untouched, without the round trip through a record.
    if (fields.empty()) {
        return;
    }
    // The image is turned into a record, each named field is set by value, and the whole record is
    // turned back into an image.
    NonVolRecord record = FromImage(image);
    for (const auto& [name, value] : fields) {
        FindField(name, value).value.set(record, 0, value);
    }
    image = ToImage(record);
}

Bench ParseBench(const std::string& text, const std::string& origin) {
    StrictValue root;
    try {
        root = StrictValue::parse(text);
    } catch (const json::exception& error) {
        // Not only parse_error: a number too large for a double ("1e400") is out_of_range.
        throw BenchFileError("Bench file " + origin + " is not valid JSON: " + error.what());
    }
    // The strict readers throw StrictJsonError and this file's own checks throw BenchFileError;
    // both are rethrown as BenchFileError with the file's origin.
    try {
        return ReadBench(root);
    } catch (const BenchFileError& error) {
        throw BenchFileError("Bench file " + origin + " is not a valid bench: " + error.what());
    } catch (const StrictJsonError& error) {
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
                // A bench built in code was never parsed, so its alterOnWrite entries are checked
                // here; a bad one throws before any file is touched.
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
    // "address" and all kSlotCount slots are always written, so a saved file reads back to the
    // same bench.
    const json root = {{"address", bench.address}, {"slots", slots}};
    return root.dump(2) + "\n";
}

Bench LoadBench(const std::filesystem::path& path) {
    std::optional<std::string> text;
    try {
        text = ReadFileWhole(path);
    } catch (const WholeFileError& error) {
        const std::string message =
            "Bench file " + PathToUtf8(path) + " cannot be read: " + error.what();
        // A refused path (a folder, a FIFO or a file over the size limit) becomes BenchInputError,
        // while a failed read stays BenchFileError, so callers can tell a wrong path from a
        // failing system.
        if (error.Refused()) throw BenchInputError(message);
        throw BenchFileError(message);
    }
    // No file at the path is not an error: the run starts from the default bench.
    if (!text) return DefaultBench();
    // What a full disk or a crash of an editor leaves; the parser would only say where it
    // expected a value.
    if (text->empty())
        throw BenchFileError("Bench file " + PathToUtf8(path) +
                             " is empty; remove it to start from the default bench");
    return ParseBench(*text, PathToUtf8(path));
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
    // A bare file name has an empty parent, meaning the current folder, which is not created.
    if (!folder.empty()) {
        std::filesystem::create_directories(folder, error);
        if (error) {
            throw BenchFileError("Bench file " + PathToUtf8(path) + " not written: folder " +
                                 PathToUtf8(folder) + " cannot be created: " + error.message());
        }
    }
    try {
        // WriteFileWhole replaces the file whole, so a failed save leaves the old bench file as it
        // was.
        WriteFileWhole(path, text);
    } catch (const WholeFileError& failure) {
        throw BenchFileError("Bench file " + PathToUtf8(path) + " not written: " + failure.what());
    }
}

}  // namespace telk
