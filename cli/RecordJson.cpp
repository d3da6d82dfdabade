/*
 * Converts board records to and from JSON and prints JSON in a compact layout. RecordToJson writes
 * each field under its name. ParseRecordJson parses text while watching for repeated top-level
 * keys, then hands the object to RecordFromJson. That function checks every key against Keys() and
 * converts each value with Integer, IntegerArray or Id. Any refusal goes through Refuse as a
 * RecordJsonError that starts with the offending key. FormatJson keeps a container of scalars on
 * one line and puts each item of a nested container on its own line, indented two spaces per
 * depth.
 */
#include "cli/RecordJson.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <set>
#include <vector>

#include "nonvol/Cp1252.h"
#include "nonvol/TextNumber.h"
#include "station/Form.h"

namespace telk {
namespace {

using Json = nlohmann::ordered_json;

// The record's keys in record order: the fields' names, which are their boxes' names without
// the "NonVol" in front.
const std::array<std::string_view, kFieldCount>& Keys() {
    // Built once, on first call, from the field names; later calls return the same array.
    static const std::array<std::string_view, kFieldCount> keys = [] {
        constexpr std::string_view kPrefix = "NonVol";
        std::array<std::string_view, kFieldCount> names{};
        for (std::size_t f = 0; f < kFieldCount; ++f)
            names[f] = BoxControlName(static_cast<Field>(f)).substr(kPrefix.size());
        return names;
    }();
    return keys;
}

// Each refusal message starts with the key, for example "Model: missing".
[[noreturn]] void Refuse(std::string_view key, const std::string& reason) {
    throw RecordJsonError(std::string(key) + ": " + reason);
}

// How a refused value is named: its own text for scalars, its kind for containers, which may
// be long.
std::string Describe(const Json& value) {
    // Integers fall to the default and print as their text, while strings keep their quotes from
    // dump(), so 5.5 reads "the number 5.5".
    switch (value.type()) {
        case Json::value_t::string:
            return "the string " + value.dump();
        case Json::value_t::boolean:
            return "the boolean " + value.dump();
        case Json::value_t::number_float:
            return "the number " + value.dump();
        case Json::value_t::null:
            return "null";
        case Json::value_t::array:
            return "an array";
        case Json::value_t::object:
            return "an object";
        default:
            return value.dump();
    }
}

template <typename T>
T Integer(const Json& value, std::string_view key) {
    // A float is refused even when it holds a whole value: the writer never produces one, so
    // "5.0" points at a file that was not made by this program.
    if (!value.is_number_integer()) Refuse(key, "expected a whole number, got " + Describe(value));
    // Each T used here fits in 64 bits, so the bounds are exact.
    constexpr auto low = static_cast<std::int64_t>(std::numeric_limits<T>::min());
    constexpr auto high = static_cast<std::int64_t>(std::numeric_limits<T>::max());
    // Unsigned values are compared as uint64 so that a value above the int64 maximum cannot wrap
    // negative; for example, 300 for a uint8_t field gives "300 is out of range 0 to 255".
    const bool inRange =
        value.is_number_unsigned()
            ? value.get<std::uint64_t>() <= static_cast<std::uint64_t>(high)
            : value.get<std::int64_t>() >= low && value.get<std::int64_t>() <= high;
    if (!inRange)
        Refuse(key, value.dump() + " is out of range " + Decimal(low) + " to " + Decimal(high));
    // After the range check the value fits T, and so it also fits int64.
    return static_cast<T>(value.get<std::int64_t>());
}

template <typename T, std::size_t N>
std::array<T, N> IntegerArray(const Json& value, std::string_view key) {
    if (!value.is_array())
        Refuse(key,
               "expected an array of " + Decimal(N) + " whole numbers, got " + Describe(value));
    // For example, a RelayMap of 19 elements gives "RelayMap: expected 20 elements, got 19".
    if (value.size() != N)
        Refuse(key, "expected " + Decimal(N) + " elements, got " + Decimal(value.size()));
    std::array<T, N> result{};
    for (std::size_t i = 0; i < N; ++i)
        result[i] = Integer<T>(value[i], std::string(key) + "[" + Decimal(i) + "]");
    return result;
}

std::string CodePointName(char32_t point) {
    std::array<char, 16> text{};
    // "%04X" gives at least four upper-case hex digits, for example 0x1F600 gives "U+1F600"; 16
    // characters hold the longest result.
    std::snprintf(text.data(), text.size(), "U+%04X", static_cast<unsigned>(point));
    return text.data();
}

// Converts the UTF-8 ID to Windows-1252 one character at a time and counts characters rather than
// bytes, so a two-byte UTF-8 character counts once and becomes one byte.
std::string Id(const Json& value) {
    constexpr std::string_view key = "ID";
    if (!value.is_string()) Refuse(key, "expected a string, got " + Describe(value));
    const auto& utf8 = value.get_ref<const std::string&>();
    std::string bytes;
    std::size_t characters = 0;
    // The loop relies on DecodeUtf8 moving `pos` past each character it decodes.
    for (std::size_t pos = 0; pos < utf8.size(); ++characters) {
        // The JSON parser has already refused text that is not UTF-8.
        const std::optional<char32_t> point = DecodeUtf8(utf8, pos);
        if (!point) Refuse(key, "is not valid UTF-8");
        const std::optional<unsigned char> byte = UnicodeToCp1252(*point);
        if (!byte)
            Refuse(key,
                   "the character " + CodePointName(*point) + " cannot be held in Windows-1252");
        bytes += static_cast<char>(*byte);
    }
    // The length is checked after every character has been converted, so the message gives the
    // full count.
    if (characters != kIdSize)
        Refuse(key, "expected " + Decimal(kIdSize) + " characters, got " + Decimal(characters));
    return bytes;
}

bool IsContainer(const Json& value) { return value.is_object() || value.is_array(); }

// Appends `value` to `text`, with `depth` giving the indent of the closing bracket and depth + 1
// the indent of the items.
void Format(const Json& value, int depth, std::string& text) {
    const std::string indent(static_cast<std::size_t>(depth) * 2, ' ');
    const std::string inner(static_cast<std::size_t>(depth + 1) * 2, ' ');
    // An object holding only scalars stays on one line, for example {"a": 1, "b": 2}.
    if (value.is_object() && std::none_of(value.begin(), value.end(), IsContainer)) {
        text += "{";
        bool first = true;
        for (const auto& item : value.items()) {
            // Dumping the key as a JSON string quotes and escapes it.
            text += (first ? "" : ", ") + Json(item.key()).dump() + ": " + item.value().dump();
            first = false;
        }
        text += "}";
    } else if (value.is_object()) {
        text += "{\n";
        bool first = true;
        for (const auto& item : value.items()) {
            if (!first) text += ",\n";
            first = false;
            text += inner + Json(item.key()).dump() + ": ";
            Format(item.value(), depth + 1, text);
        }
        text += "\n" + indent + "}";
    } else if (value.is_array() && std::any_of(value.begin(), value.end(), IsContainer)) {
        text += "[\n";
        for (std::size_t i = 0; i < value.size(); ++i) {
            if (i > 0) text += ",\n";
            text += inner;
            Format(value[i], depth + 1, text);
        }
        text += "\n" + indent + "]";
    } else if (value.is_array()) {
        text += "[";
        for (std::size_t i = 0; i < value.size(); ++i)
            text += (i > 0 ? ", " : "") + value[i].dump();
        text += "]";
    } else {
        text += value.dump();
    }
}

}  // namespace

// The result has no trailing newline.
std::string FormatJson(const nlohmann::ordered_json& json) {
    std::string text;
    Format(json, 0, text);
    return text;
}

// ordered_json keeps insertion order, so the keys print in the order they are set here.
nlohmann::ordered_json RecordToJson(const NonVolRecord& record) {
    Json json = Json::object();
    json["Model"] = record.Model;
    json["MaxRelays"] = record.MaxRelays;
    json["Operate"] = record.Operate;
    json["BoardType"] = record.BoardType;
    json["RelayType"] = record.RelayType;
    json["SerialNumber"] = record.SerialNumber;
    json["MaxCurrent"] = record.MaxCurrent;
    json["MaxVolts"] = record.MaxVolts;
    json["MaxPowerDigit"] = record.MaxPowerDigit;
    json["PowerExponent"] = record.PowerExponent;
    json["HwRev"] = record.HwRev;
    json["IdLength"] = record.IdLength;
    // The ID's Windows-1252 bytes are stored as UTF-8 text; Id() turns them back.
    json["ID"] = Cp1252ToUtf8(record.ID);
    json["MfgDate"] = record.MfgDate;
    json["MaintDate"] = record.MaintDate;
    json["BoardOd"] = record.BoardOd;
    json["OdMax"] = record.OdMax;
    json["RelayMap"] = record.RelayMap;
    json["UserDataArea"] = record.UserDataArea;
    json["NonVolOD"] = record.NonVolOD;
    json["CtrlFlag"] = record.CtrlFlag;
    json["MicroStatus"] = record.MicroStatus;
    json["Expand"] = record.Expand;
    json["Exp"] = record.Exp;
    json["CheckSum"] = record.CheckSum;
    return json;
}

NonVolRecord RecordFromJson(const nlohmann::ordered_json& json) {
    // A refusal for the whole document is named "record".
    if (!json.is_object()) Refuse("record", "expected a JSON object, got " + Describe(json));
    // Unknown keys are checked before missing ones, so a misspelled "Modle" is reported as "Modle:
    // unknown key" rather than "Model: missing".
    for (const auto& item : json.items()) {
        bool known = false;
        for (const std::string_view key : Keys()) known = known || key == item.key();
        if (!known) Refuse(item.key(), "unknown key");
    }
    for (const std::string_view key : Keys()) {
        if (!json.contains(key)) Refuse(key, "missing");
    }

    const auto at = [&json](std::string_view key) -> const Json& { return json.at(key); };
    NonVolRecord record;
    // Each field's C++ type sets the range its value must fall in.
    record.Model = Integer<std::int16_t>(at("Model"), "Model");
    record.MaxRelays = Integer<std::int16_t>(at("MaxRelays"), "MaxRelays");
    record.Operate = Integer<std::int16_t>(at("Operate"), "Operate");
    record.BoardType = Integer<std::uint8_t>(at("BoardType"), "BoardType");
    record.RelayType = Integer<std::uint8_t>(at("RelayType"), "RelayType");
    record.SerialNumber = Integer<std::int32_t>(at("SerialNumber"), "SerialNumber");
    record.MaxCurrent = Integer<std::int16_t>(at("MaxCurrent"), "MaxCurrent");
    record.MaxVolts = Integer<std::int16_t>(at("MaxVolts"), "MaxVolts");
    record.MaxPowerDigit = Integer<std::uint8_t>(at("MaxPowerDigit"), "MaxPowerDigit");
    record.PowerExponent = Integer<std::uint8_t>(at("PowerExponent"), "PowerExponent");
    record.HwRev = Integer<std::uint8_t>(at("HwRev"), "HwRev");
    record.IdLength = Integer<std::uint8_t>(at("IdLength"), "IdLength");
    record.ID = Id(at("ID"));
    record.MfgDate = Integer<std::int16_t>(at("MfgDate"), "MfgDate");
    record.MaintDate = Integer<std::int16_t>(at("MaintDate"), "MaintDate");
    record.BoardOd = Integer<std::int32_t>(at("BoardOd"), "BoardOd");
    record.OdMax = Integer<std::int32_t>(at("OdMax"), "OdMax");
    record.RelayMap = IntegerArray<std::uint8_t, 20>(at("RelayMap"), "RelayMap");
    record.UserDataArea = IntegerArray<std::uint8_t, 16>(at("UserDataArea"), "UserDataArea");
    record.NonVolOD = Integer<std::int32_t>(at("NonVolOD"), "NonVolOD");
    record.CtrlFlag = Integer<std::uint8_t>(at("CtrlFlag"), "CtrlFlag");
    record.MicroStatus = IntegerArray<std::int16_t, 2>(at("MicroStatus"), "MicroStatus");
    record.Expand = IntegerArray<std::uint8_t, 6>(at("Expand"), "Expand");
    record.Exp = IntegerArray<std::uint8_t, 3>(at("Exp"), "Exp");
    record.CheckSum = Integer<std::int16_t>(at("CheckSum"), "CheckSum");
    return record;
}

// Parses the text, refuses a repeated top-level key, and builds the record with RecordFromJson.
NonVolRecord ParseRecordJson(std::string_view text) {
    // The parsed object keeps only one value of a key given twice, so duplicates are caught
    // while parsing, where both are still seen.
    std::set<std::string> topKeys;
    std::string duplicate;
    const Json::parser_callback_t watchKeys = [&](int depth, Json::parse_event_t event,
                                                  Json& parsed) {
        // Only keys at depth 1, the record's own keys, are watched, and only the first repeated
        // one is kept.
        if (event == Json::parse_event_t::key && depth == 1 && duplicate.empty()) {
            const auto& key = parsed.get_ref<const std::string&>();
            if (!topKeys.insert(key).second) duplicate = key;
        }
        // Returning true keeps every parsed value.
        return true;
    };
    Json json;
    try {
        json = Json::parse(text, watchKeys);
    } catch (const Json::exception& error) {
        // Not only parse_error: a number too large for a double ("1e400") is out_of_range.
        throw RecordJsonError(std::string("record: not valid JSON: ") + error.what());
    }
    // Duplicates are reported only after the parse succeeds, so a syntax error is reported first.
    if (!duplicate.empty()) Refuse(duplicate, "given more than once");
    return RecordFromJson(json);
}

}  // namespace telk
