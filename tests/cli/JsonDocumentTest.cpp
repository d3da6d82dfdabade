// What a script reads: one JSON document on standard output from every command given --json,
// failures included, and record files that take back what `read --json` printed.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "CliRun.h"
#include "json/RecordJson.h"
#include "nonvol/NonVolImage.h"
#include "simulator/BenchFile.h"
#include "support/TempFolder.h"

namespace telk {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;
using testing::CliResult;
using ::testing::HasSubstr;
using testing::ReadBytes;
using testing::RunCommandLine;
using testing::WriteBytes;

NonVolRecord BoardRecord() {
    NonVolRecord record = testing::ThreeRelayRecord();
    // The fixture programs this record into slot 1, and several tests compare Board() against it,
    // so this byte checks that a round trip carries the whole record and not only the fields that
    // are displayed.
    record.UserDataArea[15] = 42;  // no box shows it; a backup keeps it all the same
    return record;
}

// A bench whose slot 1 holds a programmed three-relay board, and a journal, in a folder of
// their own.
class JsonDocument : public ::testing::Test {
protected:
    // Google Test calls this before each test, and the failure test calls it again per case so
    // that every case starts from a fresh bench file. The odometers {12, 0, 7} are the values that
    // the write test and the strict-backup test expect to see.
    void SetUp() override {
        Bench bench = DefaultBench();
        bench.slots[1]->image = ToImage(BoardRecord());
        bench.slots[1]->odometers = {12, 0, 7};
        SaveBench(Path("bench.json"), bench);
    }

    /// Runs on this test's bench, and its journal unless `args` names one.
    CliResult Run(std::vector<std::string> args) {
        // The default journal is added only when the caller gave no --journal, so a case can point
        // the journal elsewhere. The bench is then put first, giving "--bench … --journal … args".
        if (std::find(args.begin(), args.end(), "--journal") == args.end())
            args.insert(args.begin(), {"--journal", Path("journal.jsonl").string()});
        args.insert(args.begin(), {"--bench", Path("bench.json").string()});
        return RunCommandLine(std::move(args));
    }

    // Every file a test makes lives under this test's own temporary folder, so tests never see
    // each other's benches or journals.
    fs::path Path(const std::string& name) const { return m_folder / name; }
    // Reads the board back from the saved bench file rather than from memory, so it shows what a
    // command actually left in slot 1.
    NonVolRecord Board() const {
        return FromImage(LoadBench(Path("bench.json")).slots[1].value().image);
    }
    // A plain function pointer is used, so callers pass captureless lambdas converted with unary
    // +. The change is saved at once, so the next Run sees the fault.
    void Inject(void (*fault)(BoardFaults&)) {
        Bench bench = LoadBench(Path("bench.json"));
        fault(bench.slots[1]->faults);
        SaveBench(Path("bench.json"), bench);
    }

private:
    // The fixture is built anew for each test, so each test gets an empty folder.
    testing::TempFolder m_folder;
};

// Once, write refused what read --json printed ("status: unknown key").
TEST_F(JsonDocument, WhatReadPrintedWritesTheBoardBack) {
    // The stdout of read --json is saved as it stands, so the backup file is exactly what a script
    // would keep.
    const CliResult read = Run({"read", "--json"});
    ASSERT_EQ(read.status, 0) << read.err;
    WriteBytes(Path("backup.json"), read.out);
    // Programming a different serial and revision changes the board, so the later write has
    // something to undo; the ASSERT_NE checks this.
    ASSERT_EQ(Run({"program", "LX520A", "--serial", "5", "--revision", "2"}).status, 0);
    ASSERT_NE(Board(), BoardRecord());

    // Before the write, verify must report a difference with status 1.
    EXPECT_EQ(Run({"verify", Path("backup.json").string()}).status, 1);
    const CliResult write = Run({"write", Path("backup.json").string()});
    EXPECT_EQ(write.status, 0) << write.err;
    EXPECT_EQ(write.out, "NonVol Load/Check Complete-PASS\n");
    EXPECT_EQ(Board(), BoardRecord());
    // The backup also carries odometers, but write must leave the bench's counts as they were.
    EXPECT_EQ(LoadBench(Path("bench.json")).slots[1]->odometers,
              (std::vector<std::int32_t>{12, 0, 7}))
        << "the counts of a backup are not written";
    EXPECT_EQ(Run({"verify", Path("backup.json").string()}).status, 0);
    EXPECT_EQ(Run({"image", Path("backup.json").string()}).out,
              ImageHex(ToImage(BoardRecord())) + "\n");
}

TEST_F(JsonDocument, ABackupIsReadAsStrictlyAsARecord) {
    // The record is parsed from the CLI's own formatting so that merge_patch can edit it as a JSON
    // object.
    const Json record = Json::parse(FormatJson(RecordToJson(BoardRecord())));
    // merge_patch replaces keys one by one and deletes a key whose patch value is null. So
    // {"record": {"CheckSum": null}} yields a record with no CheckSum, while the other record
    // fields stay.
    const auto backup = [&](const Json& changes) {
        Json file = {{"status", 0}, {"record", record}, {"odometers", {12, 0, 7}}};
        file.merge_patch(changes);
        return file.dump();
    };
    const std::string recordText = record.dump();
    // The last two cases are built as raw text, because a Json object cannot hold a key twice. For
    // example, the recordText without its closing brace, followed by `, "Model": 1}}`, gives a
    // record in which Model appears twice.
    const struct {
        std::string text;
        const char* refusal;
    } cases[] = {
        {backup({{"comment", "old board"}}), "backup.json: comment: unknown key"},
        {backup({{"status", 3}}), "backup.json: status: "},
        {backup({{"odometers", "none"}}), "backup.json: odometers: "},
        {backup({{"record", {{"SerialNumber", "x"}}}}), "backup.json: record.SerialNumber: "},
        {backup({{"record", {{"CheckSum", nullptr}}}}), "backup.json: record.CheckSum"},
        {backup({{"record", 5}}), "backup.json: record: "},
        {R"({"status": 0, "record": )" + recordText.substr(0, recordText.size() - 1) +
             R"(, "Model": 1}})",
         "backup.json: record.Model: given more than once"},
        {R"({"record": )" + recordText + R"(, "record": )" + recordText + "}",
         "backup.json: record: given more than once"},
    };
    // The bench bytes are kept so the test can show that none of the refused writes reached the
    // board.
    const std::string bench = ReadBytes(Path("bench.json"));
    for (const auto& c : cases) {
        WriteBytes(Path("backup.json"), c.text);
        const CliResult write = Run({"write", Path("backup.json").string()});
        // Each refusal must be an input error, and its stderr must name the file and the dotted
        // path of the offending key.
        EXPECT_EQ(write.status, kExitInput) << c.text;
        EXPECT_THAT(write.err, HasSubstr(c.refusal)) << c.text;
    }
    EXPECT_EQ(ReadBytes(Path("bench.json")), bench) << "the board was touched";
}

// Once, write, restore and erase-odometers refused --json.
TEST_F(JsonDocument, EveryCommandThatPrintsTakesJson) {
    // record.json holds the original board, and the program call on the next line then changes the
    // board. Until the restore in the table, verify and the dry-run write therefore report a
    // difference.
    WriteBytes(Path("record.json"), FormatJson(RecordToJson(BoardRecord())));
    ASSERT_EQ(Run({"program", "LX520A", "--serial", "5", "--revision", "1"}).status, 0);
    // The last history entry is the one the program call just made, and its id is what the restore
    // row passes.
    const std::string id =
        Json::parse(Run({"history", "--json"}).out).at("entries").back().at("id");
    const std::string record = Path("record.json").string();
    // Every document is an object that says its exit status.
    const struct {
        std::vector<std::string> args;
        // The rows run in order against one bench, so each status depends on the rows before it.
        // The same dry-run write expects 1 before the restore and 0 after it.
        int status;
    } commands[] = {
        {{"models"}, 0},
        {{"model", "LX520A"}, 0},
        {{"image", record}, 0},
        {{"read"}, 0},
        {{"verify", record}, 1},
        {{"program", "LX520A", "--serial", "5", "--revision", "1", "--dry-run"}, 0},
        {{"write", record, "--dry-run"}, 1},
        {{"restore", id}, 0},
        {{"write", record, "--dry-run"}, 0},
        {{"write", record}, 0},
        {{"program", "LX520A", "--serial", "6", "--revision", "1"}, 0},
        {{"erase-odometers"}, 0},
        {{"history"}, 0},
    };
    // --json is appended last, so it follows each command's own arguments.
    for (const auto& command : commands) {
        std::vector<std::string> args = command.args;
        args.push_back("--json");
        const CliResult result = Run(args);
        const std::string name = ::testing::PrintToString(args);
        EXPECT_EQ(result.status, command.status) << name << "\n" << result.err;
        Json document;
        ASSERT_NO_THROW(document = Json::parse(result.out)) << name << "\n" << result.out;
        // A script must be able to read the outcome from the document alone, so the document's
        // status must equal the process exit status.
        ASSERT_TRUE(document.is_object() && document.contains("status")) << name << document;
        EXPECT_EQ(document.at("status"), command.status) << name;
    }
}

// Once, a driver failure under --json printed nothing on standard output.
TEST_F(JsonDocument, AFailureStillPrintsOneDocumentSayingWhatWasDone) {
    WriteBytes(Path("record.json"), FormatJson(RecordToJson(BoardRecord())));
    // A directory given as the journal path gives the "unreadable journal" case.
    fs::create_directory(Path("folder"));
    const struct {
        const char* name;
        void (*fault)(BoardFaults&);
        std::vector<std::string> args;
        int status;
        // 0x0BAD is the code injected into the driver, and a failed call must be reported with
        // that status.
        const char* failedCall;  // nullptr: nothing reached the carrier
    } cases[] = {
        {"read fails", +[](BoardFaults& f) { f.read = 0x0BAD; }, {"read"}, 3, "ReadNonvol"},
        {"download fails",
         +[](BoardFaults& f) { f.download = 0x0BAD; },
         {"program", "LX520A", "--serial", "5", "--revision", "1"},
         3,
         "DownloadNonvol"},
        {"write's download fails",
         +[](BoardFaults& f) { f.download = 0x0BAD; },
         {"write", Path("record.json").string()},
         3,
         "DownloadNonvol"},
        {"reset fails",
         +[](BoardFaults& f) { f.resetOdometers = 0x0BAD; },
         {"erase-odometers"},
         3,
         "ResetOdometers"},
        {"verify's read fails",
         +[](BoardFaults& f) { f.read = 0x0BAD; },
         {"verify", Path("record.json").string()},
         3,
         "ReadNonvol"},
        {"missing record file",
         +[](BoardFaults&) {},
         {"write", Path("none.json").string()},
         2,
         nullptr},
        {"unknown entry", +[](BoardFaults&) {}, {"restore", "feedfacefeedface"}, 2, nullptr},
        {"unreadable journal",
         +[](BoardFaults&) {},
         {"--journal", Path("folder").string(), "history"},
         2,
         nullptr},
        {"unknown model", +[](BoardFaults&) {}, {"model", "LX999"}, 2, nullptr},
        {"usage error", +[](BoardFaults&) {}, {"program", "LX520A", "--serial", "5"}, 2, nullptr},
    };
    // Each case is independent. SetUp rewrites bench.json, so faults or programming from an
    // earlier case do not carry over.
    for (const auto& c : cases) {
        SetUp();
        Inject(c.fault);
        std::vector<std::string> args = c.args;
        args.push_back("--json");
        const CliResult result = Run(args);
        EXPECT_EQ(result.status, c.status) << c.name << "\n" << result.err;
        Json document;
        ASSERT_NO_THROW(document = Json::parse(result.out)) << c.name << "\n" << result.out;
        EXPECT_EQ(document.at("status"), c.status) << c.name;
        // stderr ends with a newline and carries the program's prefix. Once the trailing newlines
        // are stripped and the prefix is added to the JSON message, the two must match exactly.
        std::string said = result.err;
        while (!said.empty() && said.back() == '\n') said.pop_back();
        EXPECT_EQ("telk-nonvol-cli: " + document.at("message").get<std::string>(), said) << c.name;
        const Json& calls = document.at("calls");
        // Failures that happen before the carrier is touched (bad files, ids, models or usage)
        // must report an empty calls list.
        if (!c.failedCall) {
            EXPECT_TRUE(calls.empty()) << c.name << ": " << calls;
            continue;
        }
        // A call matches only when all three fields agree. statusHex is the hex of the status with
        // no prefix and no leading zero, "BAD".
        const bool found = std::any_of(calls.begin(), calls.end(), [&](const Json& call) {
            return call.at("call") == c.failedCall && call.at("status") == 0x0BAD &&
                   call.at("statusHex") == "BAD";
        });
        EXPECT_TRUE(found) << c.name << ": " << calls;
    }
}

// Once, program and restore gave differences as text lines, verify as {field: "RelayMap[3]"},
// and --dry-run as "changes" with "written": three shapes for one thing.
TEST_F(JsonDocument, DifferencesHaveOneShapeEverywhere) {
    // The fault makes the board store HwRev as 9 whatever is written, so programming revision 2
    // reads back 9 and the load check fails.
    Inject(+[](BoardFaults& f) { f.alterOnWrite["HwRev"] = 9; });
    const CliResult program =
        Run({"program", "LX520A", "--serial", "5", "--revision", "2", "--json"});
    EXPECT_EQ(program.status, kExitFail) << program.err;
    const Json failed = Json::parse(program.out);
    EXPECT_EQ(failed.at("result"), "FAIL");
    EXPECT_EQ(failed.at("differences"),
              Json::parse(R"([{"field": "HwRev", "board": 9, "expected": 2}])"));
    EXPECT_THAT(failed.at("message").get<std::string>(),
                ::testing::StartsWith("NonVol Load/Check Complete-FAIL\nHwRev: 2 -> 9"));

    // The file differs from the board in one array element. The cast keeps the value a byte, so
    // 255 + 1 becomes 0.
    NonVolRecord other = Board();
    other.RelayMap[3] = static_cast<std::uint8_t>(other.RelayMap[3] + 1);
    WriteBytes(Path("other.json"), FormatJson(RecordToJson(other)));
    // Array elements are reported with the field name and the index apart, while the older
    // "changes" form keeps them as one string, "RelayMap[3]".
    const Json element = {{"field", "RelayMap"},
                          {"element", 3},
                          {"board", Board().RelayMap[3]},
                          {"expected", other.RelayMap[3]}};
    const Json verify = Json::parse(Run({"verify", Path("other.json").string(), "--json"}).out);
    EXPECT_EQ(verify.at("differences"), Json::array({element}));
    EXPECT_EQ(verify.at("status"), 1);
    EXPECT_EQ(verify.at("message"),
              "The board in slot 1 differs from " + Path("other.json").string());

    const Json dryRun =
        Json::parse(Run({"write", Path("other.json").string(), "--dry-run", "--json"}).out);
    EXPECT_EQ(dryRun.at("differences"), Json::array({element}));
    EXPECT_EQ(
        dryRun.at("changes"),
        Json::parse(R"([{"field": "RelayMap[3]", "board": )" + std::to_string(Board().RelayMap[3]) +
                    R"(, "written": )" + std::to_string(other.RelayMap[3]) + "}]"))
        << "the earlier form stays for a release";
}

// Once, a byte that is not UTF-8 in an argument or a record file ended the program under
// --json (exit 134, nothing printed): nlohmann::json refuses to write such text.
TEST_F(JsonDocument, TextThatIsNotUtf8IsAnInputErrorWithItsDocument) {
    NonVolRecord record = BoardRecord();
    std::string text = FormatJson(RecordToJson(record));
    // Adding 7 skips the seven characters of `"ID": "`, so the first character of the ID value
    // becomes the byte 0xFF, and the file is no longer UTF-8.
    text.replace(text.find("\"ID\": \"") + 7, 1, "\xFF");
    WriteBytes(Path("broken.json"), text);
    const std::string broken = Path("broken.json").string();
    // Each argument holds a byte sequence that is not valid UTF-8. The last three cases bring such
    // bytes in through a record file instead.
    const std::vector<std::vector<std::string>> cases = {
        {"model", "LX520A\xFF"},
        {"program", "LX520A", "--serial", "5", "--revision", "2\xC3"},
        {"verify", "LX\xE2\x82"},
        {"restore", "\xC0\xAF"},
        {"history", "--since", "2026-12-17\xED\xA0\x80"},
        {"write", broken},
        {"verify", broken},
        {"image", broken},
    };
    const std::string bench = ReadBytes(Path("bench.json"));
    for (std::vector<std::string> args : cases) {
        args.push_back("--json");
        const CliResult result = Run(args);
        const std::string name = ::testing::PrintToString(args);
        EXPECT_EQ(result.status, kExitInput) << name << "\n" << result.err;
        Json document;
        ASSERT_NO_THROW(document = Json::parse(result.out)) << name << "\n" << result.out;
        EXPECT_EQ(document.at("status"), kExitInput) << name;
        // The message shows the bad bytes as \x escapes, so the document itself stays valid UTF-8.
        EXPECT_THAT(document.at("message").get<std::string>(), HasSubstr("\\x")) << name;
        EXPECT_THAT(result.err, ::testing::StartsWith("telk-nonvol-cli: ")) << name;
    }
    EXPECT_EQ(ReadBytes(Path("bench.json")), bench) << "the board was touched";
}

// Text from the board is the board's, whatever its bytes: NUL, controls and the code page's
// five undefined bytes go out escaped and come back the same.
TEST_F(JsonDocument, BoardTextOfAnyBytesIsCarriedEscapedAndComesBack) {
    NonVolRecord odd = BoardRecord();
    // The length 12 is given explicitly because the leading NUL would end a C-string. The ID is
    // then padded with 27 'x' to 39 bytes.
    odd.ID = std::string("\0\x01\x1F\x7F\x81\x8D\x8F\x90\x9D\xFF\"\\", 12) + std::string(27, 'x');
    odd.UserDataArea[0] = 0;
    Bench bench = LoadBench(Path("bench.json"));
    bench.slots[1]->image = ToImage(odd);
    SaveBench(Path("bench.json"), bench);

    const CliResult read = Run({"read", "--json"});
    ASSERT_EQ(read.status, 0) << read.err;
    EXPECT_THAT(read.out, HasSubstr(R"("ID": "\u0000\u0001\u001f)"));
    WriteBytes(Path("backup.json"), read.out);
    // Reprogramming changes the board, so matching odd afterwards proves that the write restored
    // every byte of the escaped ID.
    ASSERT_EQ(Run({"program", "LX520A", "--serial", "5", "--revision", "2"}).status, 0);
    const CliResult write = Run({"write", Path("backup.json").string(), "--json"});
    EXPECT_EQ(write.status, 0) << write.err;
    EXPECT_EQ(Board(), odd);
}

TEST_F(JsonDocument, SettingsKeepTheirTypes) {
    // --slot goes before the command. Its value must show up in the settings as a number, not as
    // the text given on the command line.
    const Json config = Json::parse(Run({"--slot", "3", "config", "--json"}).out);
    EXPECT_EQ(config.at("status"), 0);
    std::map<std::string, Json> values;
    for (const Json& setting : config.at("settings"))
        values[setting.at("key")] = setting.at("value");
    EXPECT_EQ(values.at("carrier.slot"), 3);
    EXPECT_EQ(values.at("carrier.address"), "17") << "an address is text, not a number";
    EXPECT_EQ(values.at("driver.timeout"), 30);
    EXPECT_EQ(values.at("journal.rotate_mb"), 64);
    // A setting with no value is JSON null, not an empty string.
    EXPECT_TRUE(values.at("driver.library").is_null());
}

// Once, journal init-store and push refused --json, and said their failures on standard error
// alone.
TEST_F(JsonDocument, TheJournalCommandsFailWithADocumentToo) {
    // This test's setup configures no plant store, so both commands must fail as input errors and
    // still print a document.
    for (const char* command : {"init-store", "push"}) {
        const CliResult result = Run({"journal", command, "--json"});
        EXPECT_EQ(result.status, kExitInput) << command << "\n" << result.err;
        Json document;
        ASSERT_NO_THROW(document = Json::parse(result.out)) << command << "\n" << result.out;
        EXPECT_EQ(document.at("status"), kExitInput);
        EXPECT_THAT(document.at("message").get<std::string>(),
                    ::testing::StartsWith("no plant store is configured"));
    }
}

}  // namespace
}  // namespace telk
