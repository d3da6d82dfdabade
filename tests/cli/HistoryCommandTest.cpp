#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "CliRun.h"
#include "journal/Journal.h"
#include "nonvol/NonVolImage.h"
#include "support/TempFolder.h"

namespace telk {
namespace {

using testing::CliResult;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using testing::RunCommandLine;

class HistoryCommand : public ::testing::Test {
protected:
    void SetUp() override {
        Write("h1", 1, 300, true);
        Write("h2", 2, 400, true);
        Write("h3", 1, 400, false);
    }

    // A journaled write of `serial` into `slot`, finished or cut off after its before line.
    void Write(const std::string& id, int slot, std::int32_t serial, bool finished) {
        JournalBefore before = NewJournalBefore("telk-nonvol-cli 1.49.01", "program");
        before.id = id;
        before.slot = slot;
        before.model = "LX520A";
        NonVolRecord record;
        record.SerialNumber = serial;
        before.written = ToImage(record);
        AppendBefore(journal, before);
        if (!finished) return;
        JournalAfter after = NewJournalAfter(id);
        after.result = "PASS";
        AppendAfter(journal, after);
    }

    CliResult History(std::vector<std::string> args) {
        args.insert(args.begin(), {"--journal", journal.string()});
        return RunCommandLine(std::move(args));
    }

    testing::TempFolder folder;
    std::filesystem::path journal = folder / "journal.jsonl";
};

std::vector<std::string> JsonIds(const std::string& text) {
    std::vector<std::string> ids;
    for (const auto& entry : nlohmann::json::parse(text)) ids.push_back(entry["id"]);
    return ids;
}

TEST_F(HistoryCommand, FiltersBySerialAndSlotGivenBeforeOrAfterTheCommand) {
    const struct {
        std::vector<std::string> args;
        std::vector<std::string> ids;
    } cases[] = {
        {{"history", "--json"}, {"h1", "h2", "h3"}},
        {{"history", "--json", "--serial", "400"}, {"h2", "h3"}},
        {{"history", "--json", "--slot", "1"}, {"h1", "h3"}},
        {{"--slot", "2", "history", "--json"}, {"h2"}},
        {{"history", "--json", "--serial", "300", "--slot", "2"}, {}},
    };
    for (const auto& filtered : cases) {
        const CliResult result = History(filtered.args);
        ASSERT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(JsonIds(result.out), filtered.ids) << ::testing::PrintToString(filtered.args);
    }
}

TEST_F(HistoryCommand, TableShowsEachEntryAndTheInterruptedOne) {
    const CliResult result = History({"history"});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_THAT(result.out, HasSubstr("serial written"));
    EXPECT_THAT(result.out, ::testing::ContainsRegex("h2 .* 2 +program +LX520A +400 +PASS\n"));
    EXPECT_THAT(result.out, ::testing::ContainsRegex("h3 .* 400 +interrupted\n"));
    EXPECT_THAT(result.err, IsEmpty());
}

TEST_F(HistoryCommand, TornLastLineIsSaidOnStandardErrorAndSkipped) {
    testing::WriteBytes(journal, testing::ReadBytes(journal) + R"({"phase":"after","id":"h3",)");
    const CliResult result = History({"history", "--json"});
    ASSERT_EQ(result.status, 0);
    EXPECT_EQ(JsonIds(result.out), (std::vector<std::string>{"h1", "h2", "h3"}));
    EXPECT_THAT(result.err, HasSubstr("line 6 skipped"));
}

TEST_F(HistoryCommand, UnreadableJournalIsAnInputErrorAndAMissingOneIsEmpty) {
    const CliResult folderJournal =
        RunCommandLine({"--journal", folder.Path().string(), "history"});
    EXPECT_EQ(folderJournal.status, 2);
    EXPECT_THAT(folderJournal.err, HasSubstr(folder.Path().string()));

    const CliResult missing =
        RunCommandLine({"--journal", (folder / "none.jsonl").string(), "history", "--json"});
    EXPECT_EQ(missing.status, 0);
    EXPECT_EQ(missing.out, "[]\n");
}

}  // namespace
}  // namespace telk
