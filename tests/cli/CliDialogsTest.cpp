/*
 * Checks CliDialogs, which answers the questions the selection steps would put to a technician,
 * using the values a script gave on the command line. Questions are matched by QuestionId and, for
 * per-switch or per-prism questions, by item number; a value the script did not give falls back to
 * the question's own default text. Yes/no questions are checked against the erase flag with both
 * defaults. The last test drives SelectModel through a Station built on a simulated carrier and
 * scripted ports, so that a refused answer ends the selection instead of being asked for again
 * forever.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "catalogue/ModelCatalogue.h"
#include "cli/CliDialogs.h"
#include "operations/OperationResult.h"
#include "selection/SelectModel.h"
#include "simulator/SimulatedCarrier.h"
#include "station/Station.h"
#include "support/ScriptedPorts.h"
#include "support/TempFolder.h"

namespace telk {
namespace {

// The words are not the command line's business: a question reworded tomorrow is answered
// as today.
InputQuestion Asking(QuestionId id, const char* defaultText, int item = 0) {
    // Only the id, the default text and the item number can affect the answer; the wording and the
    // empty third field are placeholders.
    return {id, "Some words the window might use", "", defaultText, item};
}

// Revision, RelayCount, TwoSwitches and PrismCount are left unset, so each returns the default it
// was asked with. The single outputs value answers switch 1 only, so switch 2 gets its default
// "1".
TEST(CliDialogs, AnswersByIdentifierAndAnAbsentFlagTakesTheQuestionsDefault) {
    CliAnswers answers;
    answers.address = "18";
    answers.slot = 4;
    answers.serialNumber = -5;
    answers.outputs = {16};
    CliDialogs dialogs(answers);
    EXPECT_EQ(dialogs.InputBox(Asking(QuestionId::Address, "17")), "18");
    EXPECT_EQ(dialogs.InputBox(Asking(QuestionId::BoardSlot, "1")), "4");
    EXPECT_EQ(dialogs.InputBox(Asking(QuestionId::SerialNumber, "0")), "-5");
    EXPECT_EQ(dialogs.InputBox(Asking(QuestionId::Revision, "0")), "0");
    EXPECT_EQ(dialogs.InputBox(Asking(QuestionId::SwitchOutputs, "1", 1)), "16");
    EXPECT_EQ(dialogs.InputBox(Asking(QuestionId::SwitchOutputs, "1", 2)), "1");
    EXPECT_EQ(dialogs.InputBox(Asking(QuestionId::RelayCount, "4")), "4");
    EXPECT_EQ(dialogs.InputBox(Asking(QuestionId::TwoSwitches, "0")), "0");
    EXPECT_EQ(dialogs.InputBox(Asking(QuestionId::PrismCount, "1")), "1");
}

TEST(CliDialogs, PrismTypesAnswerTheirOwnSwitch) {
    CliAnswers answers;
    answers.prismTypes = {3, 1};
    CliDialogs dialogs(answers);
    // The prism count answer is the length of prismTypes, 2. Each PrismType question takes the
    // element at its one-based item, in whatever order the questions come.
    EXPECT_EQ(dialogs.InputBox(Asking(QuestionId::PrismCount, "1")), "2");
    EXPECT_EQ(dialogs.InputBox(Asking(QuestionId::PrismType, "1", 2)), "1");
    EXPECT_EQ(dialogs.InputBox(Asking(QuestionId::PrismType, "1", 1)), "3");
}

struct YesNoCase {
    QuestionId id;
    bool eraseFlag;
    bool answer;
};

TEST(CliDialogs, OnlyTheEraseQuestionAfterALoadFollowsTheFlag) {
    // The erase flag answers EraseOdometers. The erase question after a failed load and the load
    // offer are answered no even with the flag set.
    const YesNoCase cases[] = {
        {QuestionId::EraseOdometers, true, true},
        {QuestionId::EraseOdometers, false, false},
        {QuestionId::EraseOdometersAfterFailedLoad, true, false},
        {QuestionId::LoadOffer, true, false},
    };
    for (const YesNoCase& c : cases) {
        CliAnswers answers;
        answers.eraseOdometers = c.eraseFlag;
        CliDialogs dialogs(answers);
        // The default answer decides nothing either.
        for (const bool defaultYes : {true, false})
            EXPECT_EQ(dialogs.AskYesNo({c.id, "Some words", "", defaultYes}), c.answer)
                << static_cast<int>(c.id) << " flag " << c.eraseFlag;
    }
}

// The selection asks a refused option again; the same answer given again would never end.
TEST(CliDialogs, ARefusedAnswerEndsTheSelectionInsteadOfLooping) {
    // The bench file sits in a fresh folder and does not exist until something writes it.
    const testing::TempFolder folder;
    const auto bench = folder / "bench.json";
    SimulatedCarrier carrier(bench);
    CliAnswers answers;
    answers.serialNumber = 5;
    answers.revision = 1;
    answers.relays = 5;
    CliDialogs dialogs(answers);
    testing::CountingWaiter waiter;
    testing::FixedClock clock;
    Station station(carrier, dialogs, waiter, clock);

    const OperationResult result =
        SelectModel(station, ModelCatalogue::Build(clock.today), "LX412L");

    // The refusal text is pinned exactly: the empty answer is quoted, not the relays value set
    // above.
    EXPECT_EQ(result.verdict, Verdict::Refused);
    EXPECT_EQ(result.refusal, "Relay Count: '' is empty");
    // No bench file was created, so nothing was written to the carrier before the selection
    // stopped.
    EXPECT_FALSE(std::filesystem::exists(bench));
}

}  // namespace
}  // namespace telk
