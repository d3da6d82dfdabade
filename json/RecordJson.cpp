/*
 * Converts nonvolatile records to and from JSON and lays out JSON text for printing. RecordToJson
 * writes one key per field in record order, with texts as UTF-8 and arrays as JSON arrays.
 * RecordFromJson takes such an object back: it refuses unknown and missing keys, holds each number
 * to its field's range and each text to Windows-1252. ParseRecordJson and ParseRecordFileJson
 * first parse through ParseWithoutDuplicates, because the parsed object would keep only one of two
 * equal keys; the file form also accepts a read's printed output and takes its record. FormatJson
 * keeps flat objects and arrays on one line and spreads out those that contain containers.
 */
#include "json/RecordJson.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <set>
#include <vector>

#include "nonvol/Cp1252.h"
#include "nonvol/RecordFields.h"
#include "nonvol/TextNumber.h"

namespace telk {
namespace {

using Json = nlohmann::ordered_json;

// The record's keys in record order: the fields' names.
const std::vector<std::string_view>& Keys() {
    // Built once, on first use, from the field table.
    static const std::vector<std::string_view> keys = [] {
        std::vector<std::string_view> names;
        for (const FieldInfo& field : kRecordFields) names.push_back(field.name);
        return names;
    }();
    return keys;
}

[[noreturn]] void Refuse(std::string_view key, const std::string& reason) {
    RefuseJson(key, reason);
}

std::string CodePointName(char32_t point) {
    std::array<char, 16> text{};
    // At least four upper-case hex digits: U+4E2D, while U+1F600 takes five. Sixteen characters
    // hold any code point.
    std::snprintf(text.data(), text.size(), "U+%04X", static_cast<unsigned>(point));
    return text.data();
}

std::string Text(const Json& value, std::string_view key) {
    const std::string& utf8 = ReadJsonString(value, key);
    std::string bytes;
    std::size_t characters = 0;
    // `characters` counts code points, not bytes, so a two-byte UTF-8 character that maps to one
    // Windows-1252 byte counts once.
    for (std::size_t pos = 0; pos < utf8.size(); ++characters) {
        // The JSON parser has already refused text that is not UTF-8.
        const std::optional<char32_t> point = DecodeUtf8(utf8, pos);
        if (!point) Refuse(key, "is not valid UTF-8");
        // Each character must map to a single Windows-1252 byte. One that has no place there
        // refuses the whole value.
        const std::optional<unsigned char> byte = UnicodeToCp1252(*point);
        if (!byte)
            Refuse(key,
                   "the character " + CodePointName(*point) + " cannot be held in Windows-1252");
        bytes += static_cast<char>(*byte);
    }
    // A text must be exactly kIdSize characters long; shorter and longer texts are both refused.
    if (characters != kIdSize)
        Refuse(key, "expected " + Decimal(kIdSize) + " characters, got " + Decimal(characters));
    return bytes;
}

bool IsContainer(const Json& value) { return value.is_object() || value.is_array(); }

// A value's own text. Text that is not UTF-8 has no place in JSON: each broken byte becomes
// U+FFFD rather than ending the program, whatever put it there.
std::string Dumped(const Json& value) {
    // Compact output (indent -1) without forced ASCII escapes, so UTF-8 text passes through as it
    // is.
    return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

void Format(const Json& value, int depth, std::string& text) {
    const std::string indent(static_cast<std::size_t>(depth) * 2, ' ');
    const std::string inner(static_cast<std::size_t>(depth + 1) * 2, ' ');
    // An object of scalars only, or an empty one, stays on one line, as {"a": 1, "b": "x"}.
    if (value.is_object() && std::none_of(value.begin(), value.end(), IsContainer)) {
        text += "{";
        bool first = true;
        for (const auto& item : value.items()) {
            text += (first ? "" : ", ") + Dumped(Json(item.key())) + ": " + Dumped(item.value());
            first = false;
        }
        text += "}";
    } else if (value.is_object()) {
        text += "{\n";
        bool first = true;
        for (const auto& item : value.items()) {
            if (!first) text += ",\n";
            first = false;
            text += inner + Dumped(Json(item.key())) + ": ";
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
            text += (i > 0 ? ", " : "") + Dumped(value[i]);
        text += "]";
    } else {
        text += Dumped(value);
    }
}

}  // namespace

std::string FormatJson(const nlohmann::ordered_json& json) {
    std::string text;
    Format(json, 0, text);
    return text;
}

nlohmann::ordered_json RecordToJson(const NonVolRecord& record) {
    Json json = Json::object();
    // ordered_json keeps insertion order, so the keys come out in record order.
    for (const FieldInfo& field : kRecordFields) {
        Json& value = json[std::string(field.name)];
        if (field.value.type == ValueType::Text) {
            // Texts are held as Windows-1252 bytes and turned into UTF-8 for JSON.
            value = Cp1252ToUtf8(field.value.text(record));
        } else if (field.value.count == 1) {
            value = ElementValue(record, field, 0);
        } else {
            value = Json::array();
            for (int i = 0; i < field.value.count; ++i)
                value.push_back(ElementValue(record, field, i));
        }
    }
    return json;
}

NonVolRecord RecordFromJson(const nlohmann::ordered_json& json) {
    // A non-object is refused under the name "record" before any key is looked at.
    if (!json.is_object()) Refuse("record", "expected a JSON object, got " + DescribeJson(json));
    // Unknown keys are refused before missing ones, so a misspelt key is reported as unknown
    // rather than its correct spelling as missing.
    RefuseUnknownKeys(json, "", Keys());
    RequireKeys(json, "", Keys());

    NonVolRecord record;
    for (const FieldInfo& field : kRecordFields) {
        const Json& value = json.at(field.name);
        if (field.value.type == ValueType::Text) {
            field.value.setText(record, Text(value, field.name));
            continue;
        }
        // Numbers are held to the range of the field's type.
        const ValueRange range = RangeOf(field.value.type);
        if (field.value.count == 1) {
            field.value.set(record, 0, ReadJsonInteger(value, field.name, range.min, range.max));
            continue;
        }
        // Array fields pass their count to ReadJsonIntegers, with the same range applying to each
        // element.
        const std::vector<std::int64_t> elements = ReadJsonIntegers(
            value, field.name, range.min, range.max, static_cast<std::size_t>(field.value.count));
        for (std::size_t i = 0; i < elements.size(); ++i) field.value.set(record, i, elements[i]);
    }
    return record;
}

namespace {

// Parses JSON text, refusing a key given twice in the top object or in an object directly in it
// (the parsed object keeps only one value of such a key, so it is caught while both are seen).
// A nested key is named as outer.key.
Json ParseWithoutDuplicates(std::string_view text) {
    // One key set per object still open. Arrays push nothing, so the depth counts objects only.
    std::vector<std::set<std::string>> objects;
    std::string outerKey;
    std::string duplicate;
    const Json::parser_callback_t watchKeys = [&](int, Json::parse_event_t event, Json& parsed) {
        switch (event) {
            case Json::parse_event_t::object_start:
                objects.emplace_back();
                break;
            case Json::parse_event_t::object_end:
                if (!objects.empty()) objects.pop_back();
                break;
            case Json::parse_event_t::key: {
                const auto& key = parsed.get_ref<const std::string&>();
                // The last key seen at depth 1 names the outer object when a duplicate turns up
                // one level down.
                if (objects.size() == 1) outerKey = key;
                // Only the top object and the objects directly in it are checked, and only the
                // first duplicate is kept.
                if (objects.empty() || objects.size() > 2 || !duplicate.empty()) break;
                if (!objects.back().insert(key).second)
                    duplicate = objects.size() == 1 ? key : MemberPlace(outerKey, key);
                break;
            }
            default:
                break;
        }
        // Returning true keeps every value in the parsed result.
        return true;
    };
    Json json;
    try {
        json = Json::parse(text, watchKeys);
    } catch (const Json::exception& error) {
        // Not only parse_error: a number too large for a double ("1e400") is out_of_range.
        throw RecordJsonError(std::string("record: not valid JSON: ") + error.what());
    }
    // Checked only after a parse that succeeded, so a JSON error is reported ahead of a duplicate.
    if (!duplicate.empty()) Refuse(duplicate, "given more than once");
    return json;
}

}  // namespace

NonVolRecord ParseRecordJson(std::string_view text) {
    return RecordFromJson(ParseWithoutDuplicates(text));
}

NonVolRecord ParseRecordFileJson(std::string_view text) {
    const Json json = ParseWithoutDuplicates(text);
    // Text without a top-level "record" key is taken as a bare record.
    if (!json.is_object() || !json.contains("record")) return RecordFromJson(json);

    // What a read printed: its status (a read that printed succeeded), the record and the
    // counts. The counts stay on the board; only the record is taken.
    RefuseUnknownKeys(json, "", {"status", "record", "odometers"});
    // A status other than 0 is refused. With no status key, the record is taken anyway.
    if (json.contains("status") && json.at("status") != 0)
        Refuse("status", "a backup holds a read that succeeded, status 0, not " +
                             DescribeJson(json.at("status")));
    // The odometers are checked as 32-bit integers and then discarded.
    if (json.contains("odometers"))
        ReadJsonIntegers(json.at("odometers"), "odometers", INT32_MIN, INT32_MAX);
    try {
        return RecordFromJson(json.at("record"));
    } catch (const RecordJsonError& error) {
        const std::string_view message = error.what();
        // A message that already begins with "record:", such as the one for a non-object record,
        // is passed on as it is. Any other message gets "record." in front, so it names the nested
        // key.
        if (message.starts_with("record:")) throw;
        throw RecordJsonError("record." + std::string(message));
    }
}

}  // namespace telk
