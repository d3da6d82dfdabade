// What a script reads: one JSON document on standard output from every command given --json,
// failures included, and record files that take back what `read --json` printed.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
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
    record.UserDataArea[15] = 42;  // no box shows it; a backup keeps it all the same
    return record;
}

// A bench whose slot 1 holds a programmed three-relay board, and a journal, in a folder of
// their own.
class JsonDocument : public ::testing::Test {
protected:
    void SetUp() override {
        Bench bench = DefaultBench();
        bench.slots[1]->image = ToImage(BoardRecord());
        bench.slots[1]->odometers = {12, 0, 7};
        SaveBench(Path("bench.json"), bench);
    }

    /// Runs on this test's bench, and its journal unless `args` names one.
    CliResult Run(std::vector<std::string> args) {
        if (std::find(args.begin(), args.end(), "--journal") == args.end())
            args.insert(args.begin(), {"--journal", Path("journal.jsonl").string()});
        args.insert(args.begin(), {"--bench", Path("bench.json").string()});
        return RunCommandLine(std::move(args));
    }

    fs::path Path(const std::string& name) const { return m_folder / name; }
    NonVolRecord Board() const {
        return FromImage(LoadBench(Path("bench.json")).slots[1].value().image);
    }
    void Inject(void (*fault)(BoardFaults&)) {
        Bench bench = LoadBench(Path("bench.json"));
        fault(bench.slots[1]->faults);
        SaveBench(Path("bench.json"), bench);
    }

private:
    testing::TempFolder m_folder;
};

// Once, write refused what read --json printed ("status: unknown key").
TEST_F(JsonDocument, WhatReadPrintedWritesTheBoardBack) {
    const CliResult read = Run({"read", "--json"});
    ASSERT_EQ(read.status, 0) << read.err;
    WriteBytes(Path("backup.json"), read.out);
    ASSERT_EQ(Run({"program", "LX520A", "--serial", "5", "--revision", "2"}).status, 0);
    ASSERT_NE(Board(), BoardRecord());

    EXPECT_EQ(Run({"verify", Path("backup.json").string()}).status, 1);
    const CliResult write = Run({"write", Path("backup.json").string()});
    EXPECT_EQ(write.status, 0) << write.err;
    EXPECT_EQ(write.out, "NonVol Load/Check Complete-PASS\n");
    EXPECT_EQ(Board(), BoardRecord());
    EXPECT_EQ(LoadBench(Path("bench.json")).slots[1]->odometers,
              (std::vector<std::int32_t>{12, 0, 7}))
        << "the counts of a backup are not written";
    EXPECT_EQ(Run({"verify", Path("backup.json").string()}).status, 0);
    EXPECT_EQ(Run({"image", Path("backup.json").string()}).out,
              ImageHex(ToImage(BoardRecord())) + "\n");
}

TEST_F(JsonDocument, ABackupIsReadAsStrictlyAsARecord) {
    const Json record = Json::parse(FormatJson(RecordToJson(BoardRecord())));
    const auto backup = [&](const Json& changes) {
        Json file = {{"status", 0}, {"record", record}, {"odometers", {12, 0, 7}}};
        file.merge_patch(changes);
        return file.dump();
    };
    const std::string recordText = record.dump();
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
    const std::string bench = ReadBytes(Path("bench.json"));
    for (const auto& c : cases) {
        WriteBytes(Path("backup.json"), c.text);
        const CliResult write = Run({"write", Path("backup.json").string()});
        EXPECT_EQ(write.status, kExitInput) << c.text;
        EXPECT_THAT(write.err, HasSubstr(c.refusal)) << c.text;
    }
    EXPECT_EQ(ReadBytes(Path("bench.json")), bench) << "the board was touched";
}

// Once, write, restore and erase-odometers refused --json.
TEST_F(JsonDocument, EveryCommandThatPrintsTakesJson) {
    WriteBytes(Path("record.json"), FormatJson(RecordToJson(BoardRecord())));
    ASSERT_EQ(Run({"program", "LX520A", "--serial", "5", "--revision", "1"}).status, 0);
    const std::string id = Json::parse(Run({"history", "--json"}).out).back().at("id");
    const std::string record = Path("record.json").string();
    // The lists and the catalogue record print as they are; every other document says its
    // exit status.
    const struct {
        std::vector<std::string> args;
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
    for (const auto& command : commands) {
        std::vector<std::string> args = command.args;
        args.push_back("--json");
        const CliResult result = Run(args);
        const std::string name = ::testing::PrintToString(args);
        EXPECT_EQ(result.status, command.status) << name << "\n" << result.err;
        Json document;
        ASSERT_NO_THROW(document = Json::parse(result.out)) << name << "\n" << result.out;
        if (document.is_array() || args.front() == "model") continue;
        ASSERT_TRUE(document.is_object() && document.contains("status")) << name << document;
        EXPECT_EQ(document.at("status"), command.status) << name;
    }
}

// Once, a driver failure under --json printed nothing on standard output.
TEST_F(JsonDocument, AFailureStillPrintsOneDocumentSayingWhatWasDone) {
    WriteBytes(Path("record.json"), FormatJson(RecordToJson(BoardRecord())));
    fs::create_directory(Path("folder"));
    const struct {
        const char* name;
        void (*fault)(BoardFaults&);
        std::vector<std::string> args;
        int status;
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
        std::string said = result.err;
        while (!said.empty() && said.back() == '\n') said.pop_back();
        EXPECT_EQ(document.at("message"), said) << c.name;
        const Json& calls = document.at("calls");
        if (!c.failedCall) {
            EXPECT_TRUE(calls.empty()) << c.name << ": " << calls;
            continue;
        }
        const bool found = std::any_of(calls.begin(), calls.end(), [&](const Json& call) {
            return call.at("call") == c.failedCall && call.at("status") == 0x0BAD;
        });
        EXPECT_TRUE(found) << c.name << ": " << calls;
    }
}

}  // namespace
}  // namespace telk
