#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "json/StrictJson.h"
#include "nonvol/NonVolRecord.h"

namespace telk {

/// A JSON record that is refused. The message starts with the key it concerns, as in
/// "RelayMap[3]: 256 is out of range 0 to 255".
using RecordJsonError = StrictJsonError;

/// The record as a JSON object: the fields in record order under their own names, numbers as
/// integers, dates as their packed values, arrays at their exact length and `ID` as its 39
/// characters in UTF-8.
nlohmann::ordered_json RecordToJson(const NonVolRecord& record);

/// Reads a record from a JSON object, strictly: every field must be there, once, and nothing
/// else; numbers must be integers within the field's range; arrays must have the field's
/// length; `ID` must be 39 characters that Windows-1252 can hold. Throws RecordJsonError.
NonVolRecord RecordFromJson(const nlohmann::ordered_json& json);

/// JSON text for people: one member a line, indented by two spaces, and arrays and objects
/// that hold no containers on one line, so that a record reads like its report. No final line end.
std::string FormatJson(const nlohmann::ordered_json& json);

/// Parses JSON text and reads the record from it as RecordFromJson does; a key given twice is
/// refused too. Throws RecordJsonError.
NonVolRecord ParseRecordJson(std::string_view text);

/// Reads a record file: a bare record as ParseRecordJson does, or the object that reading a
/// board as JSON gives, {"status", "record", "odometers"}, whose record is taken (its keys named
/// as record.Key). Throws RecordJsonError.
NonVolRecord ParseRecordFileJson(std::string_view text);

}  // namespace telk
