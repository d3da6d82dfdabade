#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "json/RecordJson.h"

namespace telk {
namespace {

using Json = nlohmann::ordered_json;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// A record with every field away from its neighbours' values, at the edges of its range, and
// an ID that needs Windows-1252 beyond ASCII.
NonVolRecord UnusualRecord() {
    NonVolRecord record;
    record.Model = -32768;
    record.MaxRelays = 32767;
    record.Operate = 20000;
    record.BoardType = 255;
    record.RelayType = 0;
    record.SerialNumber = -2147483647 - 1;
    record.MaxCurrent = -1;
    record.MaxVolts = 1000;
    record.MaxPowerDigit = 2;
    record.PowerExponent = 5;
    record.HwRev = 11;
    record.IdLength = 19;
    // é and the euro sign, blanks, and a NUL character at the end
    record.ID = "Caf\xE9 \x80 Devices" + std::string(kIdSize - 14, ' ');
    record.ID[38] = '\0';
    record.MfgDate = -1;
    record.MaintDate = 11375;
    record.BoardOd = 2147483647;
    record.OdMax = 100000;
    for (std::size_t i = 0; i < record.RelayMap.size(); ++i)
        record.RelayMap[i] = static_cast<std::uint8_t>(i * 13);
    for (std::size_t i = 0; i < record.UserDataArea.size(); ++i)
        record.UserDataArea[i] = static_cast<std::uint8_t>(65 + i);
    record.NonVolOD = 7;
    record.CtrlFlag = 1;
    record.MicroStatus = {-2, 32767};
    record.Expand = {22, 22, 0, 0, 0, 255};
    record.Exp = {1, 2, 3};
    record.CheckSum = 1234;
    return record;
}

TEST(RecordJson, WritesTheFieldsInRecordOrderAsIntegersAndTheIdInUtf8) {
    const Json json = RecordToJson(UnusualRecord());

    std::vector<std::string> keys;
    for (const auto& item : json.items()) keys.push_back(item.key());
    EXPECT_THAT(keys, ::testing::ElementsAre("Model", "MaxRelays", "Operate", "BoardType",
                                             "RelayType", "SerialNumber", "MaxCurrent", "MaxVolts",
                                             "MaxPowerDigit", "PowerExponent", "HwRev", "IdLength",
                                             "ID", "MfgDate", "MaintDate", "BoardOd", "OdMax",
                                             "RelayMap", "UserDataArea", "NonVolOD", "CtrlFlag",
                                             "MicroStatus", "Expand", "Exp", "CheckSum"));
    EXPECT_EQ(json.dump().find('.'), std::string::npos) << "no number may be written as a float";
    EXPECT_EQ(json["BoardType"], 255);
    EXPECT_EQ(json["MfgDate"], -1);
    EXPECT_EQ(json["MicroStatus"], Json::array({-2, 32767}));
    EXPECT_THAT(json["ID"].get<std::string>(), StartsWith("Caf\xC3\xA9 \xE2\x82\xAC Devices "));
}

TEST(RecordJson, EveryFieldSurvivesTheRoundTrip) {
    const NonVolRecord record = UnusualRecord();
    EXPECT_EQ(ParseRecordJson(RecordToJson(record).dump()), record);
    EXPECT_EQ(ParseRecordJson(FormatJson(RecordToJson(record))), record);
}

struct BadRecord {
    const char* name;
    std::function<std::string(Json)> text;  // from a valid record's JSON
    const char* message;                    // how the refusal starts
};

std::string With(Json json, const char* key, Json value) {
    json[key] = std::move(value);
    return json.dump();
}

class RecordJsonRefuses : public ::testing::TestWithParam<BadRecord> {};

TEST_P(RecordJsonRefuses, NamingTheKey) {
    const Json valid = RecordToJson(UnusualRecord());
    try {
        ParseRecordJson(GetParam().text(valid));
        FAIL() << "accepted";
    } catch (const RecordJsonError& error) {
        EXPECT_THAT(error.what(), StartsWith(GetParam().message));
    }
}

const std::string kId38(38, 'x');

INSTANTIATE_TEST_SUITE_P(
    Table, RecordJsonRefuses,
    ::testing::Values(
        BadRecord{"MissingKey",
                  [](Json j) {
                      j.erase("CheckSum");
                      return j.dump();
                  },
                  "CheckSum: missing"},
        BadRecord{"UnknownKey", [](Json j) { return With(j, "Colour", 1); }, "Colour: unknown key"},
        BadRecord{"Float", [](Json j) { return With(j, "SerialNumber", 5.0); },
                  "SerialNumber: expected a whole number, got the number 5.0"},
        BadRecord{"Bool", [](Json j) { return With(j, "HwRev", true); },
                  "HwRev: expected a whole number, got the boolean true"},
        BadRecord{"StringForNumber", [](Json j) { return With(j, "Model", "5"); },
                  "Model: expected a whole number, got the string \"5\""},
        BadRecord{"Null", [](Json j) { return With(j, "OdMax", nullptr); },
                  "OdMax: expected a whole number, got null"},
        BadRecord{"ByteTooLarge", [](Json j) { return With(j, "CtrlFlag", 256); },
                  "CtrlFlag: 256 is out of range 0 to 255"},
        BadRecord{"ByteNegative", [](Json j) { return With(j, "BoardType", -1); },
                  "BoardType: -1 is out of range 0 to 255"},
        BadRecord{"Int16", [](Json j) { return With(j, "MfgDate", 32768); },
                  "MfgDate: 32768 is out of range -32768 to 32767"},
        BadRecord{"Int32", [](Json j) { return With(j, "SerialNumber", 2147483648LL); },
                  "SerialNumber: 2147483648 is out of range -2147483648 to 2147483647"},
        BadRecord{"HugeUnsigned",
                  [](Json j) { return With(j, "BoardOd", 18446744073709551615ULL); },
                  "BoardOd: 18446744073709551615 is out of range"},
        BadRecord{"ElementRange",
                  [](Json j) {
                      j["RelayMap"][3] = 256;
                      return j.dump();
                  },
                  "RelayMap[3]: 256 is out of range 0 to 255"},
        BadRecord{"ElementType",
                  [](Json j) {
                      j["MicroStatus"][1] = "0";
                      return j.dump();
                  },
                  "MicroStatus[1]: expected a whole number"},
        BadRecord{"ShortArray",
                  [](Json j) {
                      j["RelayMap"].erase(19);
                      return j.dump();
                  },
                  "RelayMap: expected 20 elements, got 19"},
        BadRecord{"LongArray",
                  [](Json j) {
                      j["Exp"].push_back(0);
                      return j.dump();
                  },
                  "Exp: expected 3 elements, got 4"},
        BadRecord{"NotAnArray", [](Json j) { return With(j, "Expand", 0); },
                  "Expand: expected an array of 6 whole numbers"},
        BadRecord{"IdShort", [](Json j) { return With(j, "ID", kId38); },
                  "ID: expected 39 characters, got 38"},
        BadRecord{"IdLong", [](Json j) { return With(j, "ID", kId38 + "\xC3\xA9\xC3\xA9"); },
                  "ID: expected 39 characters, got 40"},
        BadRecord{"IdNotCp1252", [](Json j) { return With(j, "ID", kId38 + "\xE4\xB8\xAD"); },
                  "ID: the character U+4E2D cannot be held in Windows-1252"},
        BadRecord{"IdNotString", [](Json j) { return With(j, "ID", 39); }, "ID: expected a string"},
        BadRecord{"DuplicateKey",
                  [](Json j) {
                      std::string text = j.dump();
                      return text.insert(1, "\"Model\":1,");
                  },
                  "Model: given more than once"},
        BadRecord{"NotAnObject", [](Json) { return std::string("[1, 2]"); },
                  "record: expected a JSON object"},
        BadRecord{"NotJson", [](Json j) { return j.dump().substr(0, 40); },
                  "record: not valid JSON"},
        BadRecord{"NumberBeyondADouble",
                  [](Json j) {
                      std::string text = j.dump();
                      return text.insert(1, "\"Model\":1E400,");
                  },
                  "record: not valid JSON"}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

}  // namespace
}  // namespace telk
