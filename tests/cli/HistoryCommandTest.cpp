/*
 * Checks the history command against a journal built in SetUp from three journaled writes, one of
 * them left without its after line. Each test runs the command line with --journal put first, then
 * reads the ids from the JSON output or matches text in the table and CSV forms. The fixture's
 * temporary folder holds the journal, so each test starts from the same three entries. Tests that
 * need more, such as a torn line, a rotated part or a fourth write, change the files before
 * calling History.
 */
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
    // The journal ends up with five lines: h1 before and after, h2 before and after, and h3 before
    // only. h3 shares slot 1 with h1 and serial 400 with h2, so each filter below keeps a
    // different pair.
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
        // Only the serial number is set in an otherwise default record, and it is the value the
        // serial filter and the serial-written column see.
        before.written = ToImage(record);
        AppendBefore(journal, before);
        // Returning here leaves the entry with no after line, which history reports as
        // interrupted.
        if (!finished) return;
        JournalAfter after = NewJournalAfter(id);
        after.result = "PASS";
        AppendAfter(journal, after);
    }

    CliResult History(std::vector<std::string> args) {
        // Put at the front, the journal option stands before the command; a test's own args may
        // still place other options before "history".
        args.insert(args.begin(), {"--journal", journal.string()});
        return RunCommandLine(std::move(args));
    }

    testing::TempFolder folder;
    // This is initialised after folder because it is declared after it, so the folder exists when
    // its path is taken.
    std::filesystem::path journal = folder / "journal.jsonl";
};

// This throws if the output is not JSON or has no "entries" array, which fails the calling test.
std::vector<std::string> JsonIds(const std::string& text) {
    std::vector<std::string> ids;
    const nlohmann::json document = nlohmann::json::parse(text);
    for (const auto& entry : document.at("entries")) ids.push_back(entry["id"]);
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
    // Filters combine. Serial 300 matches only h1, which is in slot 1, so adding --slot 2 leaves
    // an empty list.
    for (const auto& filtered : cases) {
        const CliResult result = History(filtered.args);
        ASSERT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(JsonIds(result.out), filtered.ids) << ::testing::PrintToString(filtered.args);
    }
}

TEST_F(HistoryCommand, TableShowsEachEntryAndTheInterruptedOne) {
    const CliResult result = History({"history"});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_THAT(result.out, ::testing::StartsWith("time "));
    EXPECT_THAT(result.out, HasSubstr(" serial-written "));
    EXPECT_THAT(result.out,
                ::testing::ContainsRegex("h2 .* simulator +2 +program +LX520A +400 +PASS\n"));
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

TEST_F(HistoryCommand, CsvAndTimeLimitsOnEveryForm) {
    const CliResult csv = History({"history", "--csv", "--serial", "400"});
    ASSERT_EQ(csv.status, 0) << csv.err;
    EXPECT_THAT(csv.out, ::testing::StartsWith("time,id,station,user,driver,resource,slot,action,"
                                               "model,serial before,serial written,result,"
                                               "differences\r\n"));
    EXPECT_THAT(csv.out, HasSubstr(",h2,"));
    // From the driver column on, this reads: simulator, an empty resource, slot 2, program,
    // LX520A, an empty serial before, 400 written, PASS and no differences.
    EXPECT_THAT(csv.out, HasSubstr(",simulator,,2,program,LX520A,,400,PASS,\r\n"));
    EXPECT_THAT(csv.out, HasSubstr(",400,interrupted,\r\n"));

    // The entries were written just now.
    for (const std::string form : {"--json", "--csv", "--slot"}) {
        std::vector<std::string> args = {"history", form};
        if (form == "--slot") args.push_back("1");
        // An --until before the entries were written leaves nothing in each form. The --slot form
        // prints the table and keeps slot 1, where h1 is.
        args.insert(args.end(), {"--until", "2000-01-01"});
        const CliResult none = History(args);
        ASSERT_EQ(none.status, 0) << none.err;
        EXPECT_THAT(none.out, ::testing::Not(HasSubstr("h1"))) << form;
        // This replaces the --until date, the last argument, with a far one and adds a --since
        // given as a full UTC time, so both a bare date and a full time are parsed.
        args.back() = "2999-01-01";
        args.insert(args.end(), {"--since", "2000-01-01T00:00:00Z"});
        const CliResult all = History(args);
        EXPECT_THAT(all.out, HasSubstr("h1")) << form;
    }
    const CliResult bad = History({"history", "--since", "2026-12-17T10:00", "--until", "soon"});
    EXPECT_EQ(bad.status, 2);
    EXPECT_THAT(bad.err, HasSubstr("--until: 'soon' is not an ISO 8601 time"));
    // Only one of --csv and --json may be given; both together is a usage error.
    EXPECT_EQ(History({"history", "--csv", "--json"}).status, 2);
}

TEST_F(HistoryCommand, RotatedPartsAreReadInOrderBeforeTheJournal) {
    // Moving the journal aside as a rotated part makes Write start a new journal.jsonl holding
    // only h4. h4 coming last shows the part was read first.
    std::filesystem::rename(journal, folder / "journal-20261201T000000Z.jsonl");
    Write("h4", 3, 500, true);
    const CliResult result = History({"history", "--json"});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(JsonIds(result.out), (std::vector<std::string>{"h1", "h2", "h3", "h4"}));
}

TEST_F(HistoryCommand, UnreadableJournalIsAnInputErrorAndAMissingOneIsEmpty) {
    const CliResult folderJournal =
        RunCommandLine({"--journal", folder.Path().string(), "history"});
    EXPECT_EQ(folderJournal.status, 2);
    EXPECT_THAT(folderJournal.err, HasSubstr(folder.Path().string()));

    const CliResult missing =
        RunCommandLine({"--journal", (folder / "none.jsonl").string(), "history", "--json"});
    EXPECT_EQ(missing.status, 0);
    // A journal that does not exist reads as no entries, and the JSON form still prints its status
    // and an empty list.
    EXPECT_EQ(missing.out, "{\n  \"status\": 0,\n  \"entries\": []\n}\n");
}

}  // namespace
}  // namespace telk
