/*
 * Checks that programming refuses a serial the journal already gives to another board, and that a
 * refusal writes nothing. The fixture keeps a temporary bench file and journal. Program runs the
 * program command against one slot, and History reads the journal back through the history
 * command. Call order matters within each test, because each run's outcome depends on what earlier
 * runs left in the journal.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "CliRun.h"
#include "support/TempFolder.h"

namespace telk {
namespace {

using testing::CliResult;
using ::testing::HasSubstr;
using testing::RunCommandLine;

class DuplicateSerial : public ::testing::Test {
protected:
    // The contents of more go after the fixed arguments, so flags such as --allow-duplicate-serial
    // follow the program command's own options.
    CliResult Program(const std::string& slot, const std::string& serial,
                      std::vector<std::string> more = {}) {
        std::vector<std::string> args = {"--bench",  bench.string(), "--journal",  journal.string(),
                                         "--slot",   slot,           "program",    "LX520A",
                                         "--serial", serial,         "--revision", "1"};
        args.insert(args.end(), more.begin(), more.end());
        return RunCommandLine(args);
    }

    // Each call runs the history command again, so the result reflects every run made so far.
    nlohmann::json History() {
        const CliResult result =
            RunCommandLine({"--journal", journal.string(), "history", "--json"});
        EXPECT_EQ(result.status, 0) << result.err;
        return nlohmann::json::parse(result.out).at("entries");
    }

    testing::TempFolder folder;
    std::filesystem::path bench = folder / "bench.json";
    std::filesystem::path journal = folder / "journal.jsonl";
};

TEST_F(DuplicateSerial, ASerialGivenToAnotherBoardIsRefusedNamingWhereAndWhen) {
    ASSERT_EQ(Program("1", "4711").status, 0);
    const std::string first = History()[0]["id"];
    const std::string time = History()[0]["time"];

    // Slot 3 asks for the serial that slot 1 already holds, so the run is refused with status 2,
    // naming when and where the first programming happened.
    const CliResult refused = Program("3", "4711");
    EXPECT_EQ(refused.status, 2);
    EXPECT_THAT(refused.err, HasSubstr("Nothing was written to the board: serial 4711 was "
                                       "programmed on " +
                                       time));
    EXPECT_THAT(refused.err, HasSubstr("VXI0::17::INSTR slot 1 (journal entry " + first + ")"));
    EXPECT_EQ(History().size(), 1u);
    const CliResult board =
        RunCommandLine({"--bench", bench.string(), "--slot", "3", "read", "--json"});
    // The refused board's record must not carry 4711, which shows that nothing reached it.
    EXPECT_NE(nlohmann::json::parse(board.out)["record"]["SerialNumber"], 4711);

    // The board that holds it may be written again; another serial goes through.
    EXPECT_EQ(Program("1", "4711").status, 0);
    EXPECT_EQ(Program("3", "4712").status, 0);

    const CliResult allowed = Program("4", "4711", {"--allow-duplicate-serial"});
    EXPECT_EQ(allowed.status, 0) << allowed.err;
    const nlohmann::json entries = History();
    // The four entries are slot 1, slot 1 again, slot 3 with 4712, and slot 4 with the flag; the
    // refused run added none.
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_EQ(entries[3]["slot"], 4);
    EXPECT_EQ(entries[3]["duplicateOf"], first);
    EXPECT_FALSE(entries[1].contains("duplicateOf"));
}

TEST_F(DuplicateSerial, OnlyAWriteThatPassedGaveTheSerial) {
    testing::WriteBytes(bench, R"({"address": "17", "slots": [
        {"slot": 1, "board": {"image": ")" +
                                   std::string(264, 'F') +
                                   R"(", "faults": {"alterOnWrite": {"SerialNumber": 1}}}},
        {"slot": 2, "board": {"image": ")" +
                                   std::string(264, 'F') + R"("}}]})");
    // Slot 1's fault alters SerialNumber on write, so this run fails and must not claim 4711,
    // leaving it free for slot 2.
    EXPECT_EQ(Program("1", "4711").status, 1);  // the board kept another serial: FAIL
    EXPECT_EQ(Program("2", "4711").status, 0);
}

}  // namespace
}  // namespace telk
