#pragma once

#include <cstdint>
#include <initializer_list>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Error.h"

namespace telk {

/// A JSON value that a strict reader refuses. The message starts with where the value is and
/// says why, as in "RelayMap[3]: 256 is out of range 0 to 255" or
/// "slots[2].board.faults.read: expected a whole number, got the string \"5\"".
class StrictJsonError : public Error {
public:
    explicit StrictJsonError(const std::string& message) : Error(ErrorKind::Input, message) {}
};

/// Throws StrictJsonError with "where: reason".
[[noreturn]] void RefuseJson(std::string_view where, std::string_view reason);

/// How a refused value is named: its own text for scalars ("the string \"5\"", "null"), its
/// kind for containers ("an array"), which may be long.
std::string DescribeJson(const nlohmann::ordered_json& value);

/// A whole number from `min` to `max`. A float is refused even when it holds a whole value.
std::int64_t ReadJsonInteger(const nlohmann::ordered_json& value, std::string_view where,
                             std::int64_t min, std::int64_t max);

/// An array of whole numbers from `min` to `max`, of exactly `size` elements when a size is
/// given; an element is named as where[index].
std::vector<std::int64_t> ReadJsonIntegers(const nlohmann::ordered_json& value,
                                           std::string_view where, std::int64_t min,
                                           std::int64_t max,
                                           std::optional<std::size_t> size = std::nullopt);

/// A string, as it stands (UTF-8).
const std::string& ReadJsonString(const nlohmann::ordered_json& value, std::string_view where);

/// true or false.
bool ReadJsonBool(const nlohmann::ordered_json& value, std::string_view where);

/// Refuses anything but an object.
void RequireJsonObject(const nlohmann::ordered_json& value, std::string_view where);

/// Refuses an object's first key that is not `known`, named as where.key (or key alone at the
/// top, where `where` is empty).
void RefuseUnknownKeys(const nlohmann::ordered_json& object, std::string_view where,
                       const std::vector<std::string_view>& known);
void RefuseUnknownKeys(const nlohmann::ordered_json& object, std::string_view where,
                       std::initializer_list<std::string_view> known);

/// Refuses an object that lacks one of `required`, naming the first missing one as where.key.
void RequireKeys(const nlohmann::ordered_json& object, std::string_view where,
                 const std::vector<std::string_view>& required);

/// How a member of an object is named: where.key, or key at the top.
std::string MemberPlace(std::string_view where, std::string_view key);

}  // namespace telk
