#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "SelectionStation.h"
#include "nonvol/NonVolImage.h"
#include "operations/WriteJournal.h"

namespace telk::testing {
namespace {

using ::testing::ElementsAre;

// A journal that notes what it is told, and what the board held when a write began.
class NotingJournal final : public WriteJournal {
public:
    explicit NotingJournal(const TempBench& bench) : m_bench(bench) {}

    std::optional<std::string> Begin(const BoardWrite& write) override {
        begun.push_back(write);
        boardAtBegin = m_bench.Board().image;
        return refusal;
    }
    std::optional<std::string> Finish(const BoardWriteEnd& end) override {
        finished.push_back(end);
        return endFailure;
    }

    std::optional<std::string> refusal;
    std::optional<std::string> endFailure;
    std::vector<BoardWrite> begun;
    std::vector<BoardWriteEnd> finished;
    NonVolImage boardAtBegin{};

private:
    const TempBench& m_bench;
};

class JournaledSelection : public SelectionStation {
protected:
    void SetUp() override {
        bench.PutBoard(BoardState{});  // an erased board, kept in the bench file
        station.journal = &journal;
    }
    NotingJournal journal{bench};
};

// A model with fitted options is loaded, read back and checked like every other, and its
// journal is handed the board's record as the operation read it before the download.
TEST_F(JournaledSelection, AFittedOptionsLoadIsBegunWithTheBoardsRecordAndEndedChecked) {
    const NonVolImage erased = bench.Board().image;
    dialogs.Answer("12").Answer("1").Answer("2").Yes().No();
    Select("LX412L");

    ASSERT_EQ(journal.begun.size(), 1u);
    const BoardWrite& begun = journal.begun[0];
    EXPECT_EQ(begun.action, WriteAction::SelectModel);
    EXPECT_EQ(begun.model, "LX412L");
    EXPECT_EQ(begun.resource, station.ResourceName);
    EXPECT_EQ(begun.slot, station.BoardSlot);
    EXPECT_EQ(journal.boardAtBegin, erased);
    EXPECT_EQ(begun.before, erased);
    EXPECT_EQ(begun.beforeStatus, 0);
    EXPECT_TRUE(begun.forced.empty());
    EXPECT_THAT(begun.calls, ElementsAre(DriverCallStatus{DriverFunction::ReadNonvol, 0}));
    EXPECT_EQ(begun.written, bench.Board().image);
    ASSERT_EQ(journal.finished.size(), 1u);
    EXPECT_EQ(journal.finished[0].verdict, Verdict::Pass);
    EXPECT_EQ(journal.finished[0].readBack, bench.Board().image);
    EXPECT_EQ(journal.finished[0].calls.front(), (DriverCallStatus{DriverFunction::ReadNonvol, 0}));
    EXPECT_THAT(dialogs.Messages(), ElementsAre("NonVol Load/Check Complete-PASS"));
}

TEST_F(JournaledSelection, AJournalThatRefusesStopsTheLoadBeforeTheBoard) {
    const NonVolImage erased = bench.Board().image;
    journal.refusal = "the journal /j cannot be written: No space left on device";
    for (const char* model : {"LX412L", "LX520A"}) {
        SCOPED_TRACE(model);
        dialogs.Clear();
        dialogs.Answer("12").Answer("1").Answer("2").Yes();
        Select(model);
        EXPECT_THAT(dialogs.Messages(),
                    ElementsAre("Nothing was written to the board: the journal /j cannot be "
                                "written: No space left on device"));
        EXPECT_EQ(dialogs.Shown().size(), dialogs.Prompts().size() + 3)
            << "the offer, the erase question (asked before the board is locked) and the message";
    }
    EXPECT_EQ(bench.Board().image, erased);
    EXPECT_TRUE(journal.finished.empty());
    EXPECT_TRUE(waiter.waits.empty());
}

// The board has been written by then: the write stands, and the technician learns that its
// entry will read as interrupted, before the verdict.
TEST_F(JournaledSelection, AJournalThatCannotTakeTheEndIsSaidAfterTheCheck) {
    journal.endFailure = "the journal /j cannot be written: No space left on device";
    dialogs.Answer("12").Answer("1").Yes().No();
    Select("LX520A");
    EXPECT_THAT(dialogs.Messages(),
                ElementsAre("The board was written, but its journal entry could not be ended: "
                            "the journal /j cannot be written: No space left on device",
                            "NonVol Load/Check Complete-PASS"));
    EXPECT_EQ(FromImage(bench.Board().image).SerialNumber, 12);
}

}  // namespace
}  // namespace telk::testing
