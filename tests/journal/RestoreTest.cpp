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

TEST(Restore, GivesBackTheRecordFromBeforeTheWrite) {
    const NonVolRecord restored = RestoreRecord(Written(100, 300), RecordWithSerial(300), false);
    EXPECT_EQ(restored, RecordWithSerial(100, 10412));
}

TEST(Restore, RefusesABoardThatNoLongerHoldsTheWrittenSerialUnlessForced) {
    const JournalEntry entry = Written(100, 300);
    try {
        RestoreRecord(entry, RecordWithSerial(555), false);
        FAIL() << "no refusal";
    } catch (const RestoreRefused& refusal) {
        EXPECT_THAT(refusal.what(), HasSubstr("slot 2 holds serial number 555, not 300"));
        EXPECT_THAT(refusal.what(), HasSubstr("r1"));
    }
    EXPECT_EQ(RestoreRecord(entry, RecordWithSerial(555), true), RecordWithSerial(100, 10412));
}

TEST(Restore, RefusesEvenForcedWhatTheEntryCannotGiveBack) {
    JournalEntry failedRead = Written(std::nullopt, 300);
    failedRead.before.beforeStatus = -1;
    JournalEntry eraseOnly = Written(300, std::nullopt);
    eraseOnly.before.action = "erase-odometers";

    EXPECT_THROW(
        {
            try {
                RestoreRecord(failedRead, RecordWithSerial(300), true);
            } catch (const RestoreRefused& refusal) {
                EXPECT_THAT(refusal.what(), HasSubstr("FFFFFFFF"));
                throw;
            }
        },
        RestoreRefused);
    EXPECT_THROW(RestoreRecord(eraseOnly, RecordWithSerial(300), true), RestoreRefused);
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
