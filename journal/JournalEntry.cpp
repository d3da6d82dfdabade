/*
 * Converts journal entries between the C++ structs and JSON lines. BeforeLineJson and
 * AfterLineJson build ordered objects tagged with a "phase" key, and ParseJournalLine reads a line
 * back by sending it on that phase to BeforeFrom or AfterFrom. Keys that are optional are written
 * only when set, and read only when present and not null, so lines without seq, forced or
 * odometers still parse. Every malformed value ends as a std::runtime_error beginning "it is not a
 * journal line". EntryJson merges the two halves of a write, and DescribeDriver records the
 * carrier a write went through.
 */
#include "journal/JournalEntry.h"

#include <limits>
#include <stdexcept>

#include "journal/Journal.h"
#include "journal/Sha256.h"
#include "nonvol/NonVolImage.h"
#include "platform/Utf8Path.h"

namespace telk {
namespace {

using Json = nlohmann::ordered_json;

// An absent image is written as JSON null, and ImageFrom reads that null back as an empty
// optional.
Json ImageJson(const std::optional<NonVolImage>& image) {
    return image ? Json(ImageHex(*image)) : Json(nullptr);
}

// A whole number within T's range; a fraction or a number out of range is not a journal line
// (converting it would not be defined).
template <typename T>
T Integer(const Json& value, const char* key) {
    // A fraction such as 1.5 fails is_number_integer and throws. For T = int32_t, the value
    // 3000000000 is stored unsigned and is above 2147483647, so it throws. The value -5 takes the
    // signed branch and is within range.
    if (value.is_number_integer()) {
        if (value.is_number_unsigned()) {
            const auto number = value.get<std::uint64_t>();
            // An unsigned number can never be below T's minimum, so only the maximum is checked
            // here.
            if (number <= static_cast<std::uint64_t>(std::numeric_limits<T>::max()))
                return static_cast<T>(number);
        } else {
            const auto number = value.get<std::int64_t>();
            if (number >= std::numeric_limits<T>::min() && number <= std::numeric_limits<T>::max())
                return static_cast<T>(number);
        }
    }
    throw std::runtime_error(std::string("it is not a journal line: ") + key +
                             " is not a whole number in range");
}

// Each element is checked under the list's own key, so an error names the list rather than the
// element.
std::vector<std::int32_t> Integers(const Json& value, const char* key) {
    if (!value.is_array())
        throw std::runtime_error(std::string("it is not a journal line: ") + key +
                                 " is not a list");
    std::vector<std::int32_t> numbers;
    for (const Json& number : value) numbers.push_back(Integer<std::int32_t>(number, key));
    return numbers;
}

// A value that is not a string makes get throw nlohmann's type_error, which ParseJournalLine turns
// into a runtime_error. A string that does not decode as an image throws here.
std::optional<NonVolImage> ImageFrom(const Json& value, const char* key) {
    if (value.is_null()) return std::nullopt;
    auto image = ImageFromHex(value.get<std::string>());
    if (!image)
        throw std::runtime_error(std::string("it is not a journal line: ") + key +
                                 " is not 264 hexadecimal digits");
    return image;
}

// The simulator keeps its path under "bench", and a library keeps its path under "path" together
// with its digest. DriverFrom reads each kind back under the same keys.
Json DriverJson(const JournalDriver& driver) {
    if (driver.simulator) return Json{{"kind", "simulator"}, {"bench", driver.path}};
    return Json{{"kind", "library"}, {"path", driver.path}, {"sha256", driver.sha256}};
}

JournalDriver DriverFrom(const Json& value) {
    // JournalDriver defaults simulator to true, so the simulator branch does not need to set it.
    JournalDriver driver;
    const auto kind = value.at("kind").get<std::string>();
    if (kind == "simulator") {
        driver.path = value.at("bench").get<std::string>();
    } else if (kind == "library") {
        driver.simulator = false;
        driver.path = value.at("path").get<std::string>();
        driver.sha256 = value.at("sha256").get<std::string>();
    } else {
        throw std::runtime_error("it is not a journal line: driver kind '" + kind + "' is unknown");
    }
    return driver;
}

std::optional<std::string> OptionalText(const Json& value) {
    if (value.is_null()) return std::nullopt;
    return value.get<std::string>();
}

JournalBefore BeforeFrom(const Json& line) {
    JournalBefore before;
    before.id = line.at("id").get<std::string>();
    before.time = line.at("time").get<std::string>();
    before.station = line.at("station").get<std::string>();
    before.user = line.at("user").get<std::string>();
    before.program = line.at("program").get<std::string>();
    before.action = line.at("action").get<std::string>();
    before.resource = line.at("resource").get<std::string>();
    before.slot = Integer<int>(line.at("slot"), "slot");
    before.driver = DriverFrom(line.at("driver"));
    before.model = OptionalText(line.at("model"));
    before.before = ImageFrom(line.at("before"), "before");
    before.beforeStatus = Integer<std::int32_t>(line.at("beforeStatus"), "beforeStatus");
    before.written = ImageFrom(line.at("written"), "written");
    // A missing key or a null value leaves the default in place, so lines journaled before these
    // fields existed still parse.
    if (line.contains("odometersBefore") && !line.at("odometersBefore").is_null())
        before.odometersBefore = Integers(line.at("odometersBefore"), "odometersBefore");
    if (line.contains("forced")) before.forced = line.at("forced").get<std::vector<std::string>>();
    if (line.contains("duplicateOf") && !line.at("duplicateOf").is_null())
        before.duplicateOf = line.at("duplicateOf").get<std::string>();
    if (line.contains("unclaimed")) before.unclaimed = line.at("unclaimed").get<bool>();
    if (line.contains("seq") && !line.at("seq").is_null())
        before.seq = Integer<std::int64_t>(line.at("seq"), "seq");
    return before;
}

JournalAfter AfterFrom(const Json& line) {
    JournalAfter after;
    after.id = line.at("id").get<std::string>();
    after.time = line.at("time").get<std::string>();
    after.readBack = ImageFrom(line.at("readBack"), "readBack");
    after.result = line.at("result").get<std::string>();
    after.differences = line.at("differences").get<std::vector<std::string>>();
    // Each call needs both "call" and "status", and a status outside the int32 range rejects the
    // whole line.
    const Json& calls = line.at("calls");
    if (!calls.is_array())
        throw std::runtime_error("it is not a journal line: calls is not a list");
    for (const Json& call : calls) {
        after.calls.push_back({call.at("call").get<std::string>(),
                               Integer<std::int32_t>(call.at("status"), "status")});
    }
    // As with the before line, an after line without these keys keeps its empty defaults.
    if (line.contains("odometersAfter") && !line.at("odometersAfter").is_null())
        after.odometersAfter = Integers(line.at("odometersAfter"), "odometersAfter");
    if (line.contains("laterFailure") && !line.at("laterFailure").is_null())
        after.laterFailure = line.at("laterFailure").get<std::string>();
    return after;
}

Json CallsJson(const std::vector<JournalCall>& calls) {
    Json list = Json::array();
    for (const JournalCall& call : calls)
        list.push_back(Json{{"call", call.call}, {"status", call.status}});
    return list;
}

}  // namespace

// Records the carrier of a write. With no library, it records the simulator and its bench file.
// With a library, it records the library's path and the SHA-256 of that file.
JournalDriver DescribeDriver(const std::optional<std::filesystem::path>& library,
                             const std::filesystem::path& benchFile) {
    // A path relative to where the program was started means nothing to whoever reads the
    // journal later.
    const auto whole = [](const std::filesystem::path& path) {
        // If making the path absolute fails, the error is ignored and the path is kept as it was
        // given.
        std::error_code ignored;
        const std::filesystem::path absolute = std::filesystem::absolute(path, ignored);
        return PathToUtf8(absolute.empty() ? path : absolute);
    };
    JournalDriver driver;
    if (!library) {
        driver.path = whole(benchFile);
        return driver;
    }
    driver.simulator = false;
    driver.path = whole(*library);
    // A digest that cannot be read becomes a JournalError, so a front end stops before its before
    // line and before anything reaches the board.
    try {
        driver.sha256 = Sha256FileHex(*library);
    } catch (const std::runtime_error& error) {
        throw JournalError(error.what());
    }
    return driver;
}

// An entry with no after line reports "interrupted".
std::string JournalEntry::Result() const {
    return after ? after->result : journal_result::kInterrupted;
}

// The serial number is decoded from the image that was about to be written, not from the
// read-back.
std::optional<std::int32_t> JournalEntry::SerialWritten() const {
    if (!before.written) return std::nullopt;
    return FromImage(*before.written).SerialNumber;
}

// ordered_json keeps keys in insertion order, which fixes the key order of the line. The keys up
// to "written" are always written, even when their value is null, because BeforeFrom reads them
// with at() and would reject a line that lacks them.
Json BeforeLineJson(const JournalBefore& before) {
    Json line = Json::object();
    line["phase"] = "before";
    line["id"] = before.id;
    line["time"] = before.time;
    line["station"] = before.station;
    line["user"] = before.user;
    line["program"] = before.program;
    line["action"] = before.action;
    line["resource"] = before.resource;
    line["slot"] = before.slot;
    line["driver"] = DriverJson(before.driver);
    line["model"] = before.model ? Json(*before.model) : Json(nullptr);
    line["before"] = ImageJson(before.before);
    line["beforeStatus"] = before.beforeStatus;
    line["written"] = ImageJson(before.written);
    if (before.odometersBefore) line["odometersBefore"] = *before.odometersBefore;
    if (!before.forced.empty()) line["forced"] = before.forced;
    if (before.duplicateOf) line["duplicateOf"] = *before.duplicateOf;
    // unclaimed is written only when true, and BeforeFrom defaults it to false when the key is
    // absent.
    if (before.unclaimed) line["unclaimed"] = true;
    if (before.seq) line["seq"] = *before.seq;
    return line;
}

Json AfterLineJson(const JournalAfter& after) {
    Json line = Json::object();
    line["phase"] = "after";
    line["id"] = after.id;
    line["time"] = after.time;
    line["readBack"] = ImageJson(after.readBack);
    line["result"] = after.result;
    line["differences"] = after.differences;
    line["calls"] = CallsJson(after.calls);
    if (after.odometersAfter) line["odometersAfter"] = *after.odometersAfter;
    if (after.laterFailure) line["laterFailure"] = *after.laterFailure;
    return line;
}

// Starts from the before line and drops "phase". An interrupted entry gets null for "finished" and
// "readBack", empty lists for "differences" and "calls", and "interrupted" as its result.
Json EntryJson(const JournalEntry& entry) {
    Json json = BeforeLineJson(entry.before);
    json.erase("phase");
    json["finished"] = entry.after ? Json(entry.after->time) : Json(nullptr);
    json["readBack"] = entry.after ? ImageJson(entry.after->readBack) : Json(nullptr);
    json["result"] = entry.Result();
    json["differences"] = entry.after ? Json(entry.after->differences) : Json::array();
    json["calls"] = entry.after ? CallsJson(entry.after->calls) : Json::array();
    if (entry.after && entry.after->odometersAfter)
        json["odometersAfter"] = *entry.after->odometersAfter;
    if (entry.after && entry.after->laterFailure) json["laterFailure"] = *entry.after->laterFailure;
    return json;
}

// parse_error derives from nlohmann::json::exception, so it must be caught first to get its own
// message about a line cut short. The runtime_error for an unknown phase is not a nlohmann
// exception, so it passes through both catch clauses unchanged.
std::variant<JournalBefore, JournalAfter> ParseJournalLine(const std::string& line) {
    try {
        const Json json = Json::parse(line);
        const auto phase = json.at("phase").get<std::string>();
        if (phase == "before") return BeforeFrom(json);
        if (phase == "after") return AfterFrom(json);
        throw std::runtime_error("it is not a journal line: phase '" + phase + "' is unknown");
    } catch (const nlohmann::json::parse_error&) {
        throw std::runtime_error("it is not whole JSON (as a write cut short leaves a line)");
    } catch (const nlohmann::json::exception& error) {
        throw std::runtime_error(std::string("it is not a journal line: ") + error.what());
    }
}

}  // namespace telk
