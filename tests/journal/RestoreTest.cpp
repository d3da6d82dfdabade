#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "journal/JournalFixture.h"
#include "journal/Restore.h"

namespace telk {
namespace {

using testing::BeforeLine;
using ::testing::HasSubstr;
using testing::PassLine;
using testing::RecordWithSerial;

JournalEntry Written(std::optional<std::int32_t> before, std::optional<std::int32_t> written) {
    const JournalBefore line = BeforeLine("r1", 2, before, written);
    return {line, PassLine(line)};
}

// The board the entry wrote, as it is now: the same carrier, driver and bench, model and serial.
BoardNow SameBoard(const JournalEntry& entry) {
    return {entry.before.resource, entry.before.driver, FromImage(*entry.before.written)};
}

NonVolRecord Restore(const JournalEntry& entry, const BoardNow& now, bool force) {
    std::vector<std::string> overridden;
    return RestoreRecord(entry, now, force, overridden);
}

TEST(Restore, GivesBackTheRecordFromBeforeTheWrite) {
    const JournalEntry entry = Written(100, 300);
    std::vector<std::string> overridden;
    EXPECT_EQ(RestoreRecord(entry, SameBoard(entry), false, overridden),
              RecordWithSerial(100, 10412));
    EXPECT_TRUE(overridden.empty());
}

// Each way the board now is not the one the entry wrote is named with both values; all of
// them refuse the restore, and --force overrides them, each kept for the journal.
TEST(Restore, RefusesAnotherBoardNamingEachMismatchUnlessForced) {
    const JournalEntry entry = Written(100, 300);
    JournalDriver library;
    library.simulator = false;
    library.path = "/opt/telk/driver.so";
    const struct {
        const char* what;
        void (*change)(BoardNow&, const JournalDriver&);
        std::vector<std::string> named;
    } cases[] = {
        {"another carrier",
         [](BoardNow& now, const JournalDriver&) { now.resource = "VXI0::18::INSTR"; },
         {"carrier resource: VXI0::18::INSTR now, VXI0::17::INSTR in the entry"}},
        {"another bench",
         [](BoardNow& now, const JournalDriver&) { now.driver.path = "/tmp/other.json"; },
         {"bench file: /tmp/other.json now, /home/tech/.local/share/telk-nonvol/bench.json in the "
          "entry"}},
        {"a driver library",
         [](BoardNow& now, const JournalDriver& other) { now.driver = other; },
         {"driver: library now, simulator in the entry"}},
        {"another model",
         [](BoardNow& now, const JournalDriver&) { now.record.Model = 10412; },
         {"model: 10412 now, 10520 in the entry"}},
        {"another serial and model",
         [](BoardNow& now, const JournalDriver&) {
             now.record.SerialNumber = 555;
             now.record.Model = 10412;
         },
         {"model: 10412 now, 10520 in the entry", "serial number: 555 now, 300 in the entry"}},
    };
    for (const auto& board : cases) {
        SCOPED_TRACE(board.what);
        BoardNow now = SameBoard(entry);
        board.change(now, library);
        EXPECT_EQ(RestoreMismatches(entry, now), board.named);
        try {
            Restore(entry, now, false);
            ADD_FAILURE() << "no refusal";
        } catch (const RestoreRefused& refusal) {
            EXPECT_THAT(refusal.what(), HasSubstr("journal entry r1"));
            EXPECT_THAT(refusal.what(), HasSubstr("--force"));
            for (const std::string& line : board.named)
                EXPECT_THAT(refusal.what(), HasSubstr(line));
        }
        std::vector<std::string> overridden;
        EXPECT_EQ(RestoreRecord(entry, now, true, overridden), RecordWithSerial(100, 10412));
        EXPECT_EQ(overridden.size(), board.named.size());
    }
}

TEST(Restore, RefusesEvenForcedWhatTheEntryCannotGiveBack) {
    JournalEntry failedRead = Written(std::nullopt, 300);
    failedRead.before.beforeStatus = -1;
    JournalEntry eraseOnly = Written(300, std::nullopt);
    eraseOnly.before.action = "erase-odometers";

    EXPECT_THROW(
        {
            try {
                Restore(failedRead, SameBoard(failedRead), true);
            } catch (const RestoreRefused& refusal) {
                EXPECT_THAT(refusal.what(), HasSubstr("FFFFFFFF"));
                throw;
            }
        },
        RestoreRefused);
    BoardNow now{eraseOnly.before.resource, eraseOnly.before.driver, RecordWithSerial(300)};
    EXPECT_THROW(Restore(eraseOnly, now, true), RestoreRefused);
}

TEST(DryRun, PrintsEachChangeByElementOrThatNothingChanges) {
    const NonVolRecord board = RecordWithSerial(100);
    NonVolRecord record = RecordWithSerial(300);
    record.RelayMap[3] = 5;
    EXPECT_EQ(DryRunText(board, record), "SerialNumber: 100 -> 300\nRelayMap[3]: 0 -> 5\n");
    EXPECT_EQ(DryRunText(board, board), "No field would change.\n");
}

}  // namespace
}  // namespace telk
