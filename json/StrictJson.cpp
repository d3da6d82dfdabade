/*
 * Checks JSON values against the shape a strict reader expects and throws StrictJsonError with a
 * "where: reason" message at the first mismatch. Each reader takes a `where` path from its caller.
 * ReadJsonIntegers extends it to where[i] for elements, and MemberPlace extends it to where.key
 * for members, so a refusal deep inside names its exact spot. Every refusal goes through
 * RefuseJson, which throws, so a reader that returns has checked its value.
 */
#include "json/StrictJson.h"

#include <algorithm>

#include "nonvol/TextNumber.h"

namespace telk {

using Json = nlohmann::ordered_json;

void RefuseJson(std::string_view where, std::string_view reason) {
    throw StrictJsonError(std::string(where) + ": " + std::string(reason));
}

// Integers reach the default and appear as their bare digits, as in "expected a string, got 5".
std::string DescribeJson(const Json& value) {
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

std::int64_t ReadJsonInteger(const Json& value, std::string_view where, std::int64_t min,
                             std::int64_t max) {
    // A float is refused even when whole: the program never writes one, so "5.0" points at a
    // file that it did not make.
    if (!value.is_number_integer())
        RefuseJson(where, "expected a whole number, got " + DescribeJson(value));
    // A non-negative number is kept as unsigned, so it is compared as unsigned and a value past
    // the int64 range is never read as int64. With max 255, 256 fails 256 <= 255 and is refused. A
    // negative max refuses every unsigned value.
    const bool inRange =
        value.is_number_unsigned()
            ? max >= 0 && value.get<std::uint64_t>() <= static_cast<std::uint64_t>(max)
            : value.get<std::int64_t>() >= min && value.get<std::int64_t>() <= max;
    if (!inRange)
        RefuseJson(where,
                   value.dump() + " is out of range " + Decimal(min) + " to " + Decimal(max));
    // Passing the range check bounds the value by max, so it fits int64 here whichever way it was
    // stored.
    return value.get<std::int64_t>();
}

std::vector<std::int64_t> ReadJsonIntegers(const Json& value, std::string_view where,
                                           std::int64_t min, std::int64_t max,
                                           std::optional<std::size_t> size) {
    // The count text appears only when a size is given, as in "expected 20 elements, got 19".
    const std::string count = size ? Decimal(static_cast<std::int64_t>(*size)) + " " : "";
    if (!value.is_array())
        RefuseJson(where,
                   "expected an array of " + count + "whole numbers, got " + DescribeJson(value));
    if (size && value.size() != *size)
        RefuseJson(where, "expected " + count + "elements, got " +
                              Decimal(static_cast<std::int64_t>(value.size())));
    std::vector<std::int64_t> numbers;
    numbers.reserve(value.size());
    // Elements are checked in order, and the first bad one stops the read.
    for (std::size_t i = 0; i < value.size(); ++i)
        numbers.push_back(ReadJsonInteger(
            value[i], std::string(where) + "[" + Decimal(static_cast<std::int64_t>(i)) + "]", min,
            max));
    return numbers;
}

const std::string& ReadJsonString(const Json& value, std::string_view where) {
    if (!value.is_string()) RefuseJson(where, "expected a string, got " + DescribeJson(value));
    // The reference points into `value` and lives only as long as `value` does.
    return value.get_ref<const std::string&>();
}

bool ReadJsonBool(const Json& value, std::string_view where) {
    if (!value.is_boolean())
        RefuseJson(where, "expected true or false, got " + DescribeJson(value));
    return value.get<bool>();
}

void RequireJsonObject(const Json& value, std::string_view where) {
    if (!value.is_object()) RefuseJson(where, "expected an object, got " + DescribeJson(value));
}

std::string MemberPlace(std::string_view where, std::string_view key) {
    return where.empty() ? std::string(key) : std::string(where) + "." + std::string(key);
}

void RefuseUnknownKeys(const Json& object, std::string_view where,
                       const std::vector<std::string_view>& known) {
    // An ordered object keeps its keys in document order, so the first unknown key as written is
    // the one named.
    for (const auto& item : object.items()) {
        if (std::find(known.begin(), known.end(), item.key()) == known.end())
            RefuseJson(MemberPlace(where, item.key()), "unknown key");
    }
}

void RefuseUnknownKeys(const Json& object, std::string_view where,
                       std::initializer_list<std::string_view> known) {
    RefuseUnknownKeys(object, where, std::vector<std::string_view>(known));
}

void RequireKeys(const Json& object, std::string_view where,
                 const std::vector<std::string_view>& required) {
    // Keys are checked in the order of `required`, and that order decides which key is reported
    // when several are missing.
    for (const std::string_view key : required)
        if (!object.contains(key)) RefuseJson(MemberPlace(where, key), "missing");
}

}  // namespace telk
