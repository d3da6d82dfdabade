/*
 * Tests the start of a session. InitSession asks for the unit's address and the board slot, opens
 * the driver session, fills the model list and reports the result; AskBoardSlot, StartupClose and
 * CloseSession cover changing the slot and closing. ReadStation runs against the simulated station
 * and its scripted dialogs. MockStation puts a strict mock driver behind the same station, so each
 * test states exactly which driver calls may happen. Results are checked both through the returned
 * OperationResult and through the boxes the dialogs recorded.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ReadStation.h"
#include "catalogue/ModelCatalogue.h"
#include "driver/Status.h"
#include "operations/SessionStart.h"
#include "support/MockStation.h"
#include "support/ScriptedPorts.h"

namespace telk::testing {
namespace {

using ::testing::_;
using ::testing::HasSubstr;
using ::testing::Return;

// The catalogue's model names in order, as the form's model list is expected to hold them.
std::vector<std::string> ListNames() {
    std::vector<std::string> names;
    for (const ModelName& model : ModelList()) names.emplace_back(model.name);
    return names;
}

// No answers are queued, so both questions are left at the defaults they offer.
TEST(SessionStart, BothDefaultsOpenAddress17AndSlot1AndShowTheModelList) {
    ReadStation s;

    InitSession(s.station);

    // The address answer sits between VXI0:: and ::INSTR to name the resource.
    EXPECT_EQ(s.station.ResourceName, "VXI0::17::INSTR");
    EXPECT_EQ(s.station.InitStatus, 0);
    EXPECT_NE(s.station.DriverSession, 0u);
    EXPECT_EQ(s.station.BoardSlot, 1);
    EXPECT_EQ(s.station.form.ModelItems(), ListNames());
    EXPECT_TRUE(s.station.form.ModelListVisible());

    const auto& shown = s.dialogs.Shown();
    // Exactly three boxes appear: the two questions, then the completion message.
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(shown[0].text, "What is the address of UUT");
    EXPECT_EQ(shown[0].title, kAppTitle);
    EXPECT_EQ(shown[0].defaultText, "17");
    EXPECT_EQ(shown[1].text, "Input TELK's board slot number to be tested, 0 to 5");
    EXPECT_EQ(shown[1].title, kAppTitle);
    EXPECT_EQ(shown[1].defaultText, "1");
    EXPECT_EQ(shown[2].kind, ShownBox::Kind::Message);
    EXPECT_EQ(shown[2].text, "Init Complete!");
}

TEST(SessionStart, ResultsSayWhatTheOpenAndTheSlotDid) {
    ReadStation s;
    const OperationResult opened = InitSession(s.station);
    EXPECT_EQ(opened.verdict, Verdict::Done);
    // One Init call with status 0, and the questions are tagged first with the address id, then
    // with the slot id.
    EXPECT_EQ(opened.calls, (std::vector<DriverCallStatus>{{DriverFunction::Init, 0}}));
    std::vector<QuestionId> asked;
    for (const ShownBox& box : s.dialogs.Shown())
        if (box.id) asked.push_back(*box.id);
    EXPECT_EQ(asked, (std::vector<QuestionId>{QuestionId::Address, QuestionId::BoardSlot}));

    // Slot 6 lies outside 0 to 5, so Init stops with a refusal that carries the retry text.
    s.dialogs.Answer("17").Answer("6");
    const OperationResult slotRefused = InitSession(s.station);
    EXPECT_EQ(slotRefused.verdict, Verdict::Refused);
    EXPECT_EQ(slotRefused.refusal, "Incorrect board slot value, Retry Again");

    s.dialogs.Clear();
    // With address 18 the simulated driver's Init returns kStatusResourceNotFound, which counts as
    // a driver failure and is shown in a critical box.
    s.dialogs.Answer("18");
    const OperationResult refused = InitSession(s.station);
    EXPECT_EQ(refused.verdict, Verdict::DriverFailure);
    EXPECT_EQ(refused.calls,
              (std::vector<DriverCallStatus>{{DriverFunction::Init, kStatusResourceNotFound}}));
    EXPECT_EQ(s.dialogs.Shown().back().messageKind, MessageKind::Critical);
}

// Cancel (Escape) at either question ends Init with nothing opened and nothing said; an empty
// answer is asked again rather than opening "VXI0::::INSTR".
TEST(SessionStart, CancelAtTheAddressOrTheSlotOpensNothing) {
    for (const bool atSlot : {false, true}) {
        SCOPED_TRACE(atSlot ? "slot" : "address");
        MockStation s;  // its strict driver fails the test on any call
        // A slot other than the default shows that a cancel leaves the stored slot alone.
        s.station.BoardSlot = 3;
        if (atSlot) s.dialogs.Answer("17");
        s.dialogs.Cancel();

        const OperationResult result = InitSession(s.station);

        EXPECT_EQ(result.verdict, Verdict::Cancelled);
        EXPECT_TRUE(result.calls.empty());
        EXPECT_EQ(s.station.ResourceName, "");
        EXPECT_EQ(s.station.BoardSlot, 3);
        EXPECT_TRUE(s.dialogs.Messages().empty());
        // One question is asked when the cancel comes at the address, two when it comes at the
        // slot.
        EXPECT_EQ(s.dialogs.Prompts().size(), atSlot ? 2u : 1u);
        EXPECT_TRUE(s.station.form.ModelItems().empty());
    }
}

TEST(SessionStart, AnEmptyAnswerIsAskedAgain) {
    ReadStation s;
    // An empty answer and one of only spaces both count as empty, so the address is asked three
    // times and the slot twice before "2" is taken.
    s.dialogs.Answer("").Answer("  ").Answer("17").Answer("").Answer("2");

    const OperationResult result = InitSession(s.station);

    EXPECT_EQ(result.verdict, Verdict::Done);
    EXPECT_EQ(s.station.ResourceName, "VXI0::17::INSTR");
    EXPECT_EQ(s.station.BoardSlot, 2);
    std::vector<QuestionId> asked;
    for (const ShownBox& box : s.dialogs.Shown())
        if (box.id) asked.push_back(*box.id);
    EXPECT_EQ(asked, (std::vector<QuestionId>{QuestionId::Address, QuestionId::Address,
                                              QuestionId::Address, QuestionId::BoardSlot,
                                              QuestionId::BoardSlot}));
}

TEST(SessionStart, NegativeStatusShowsItsTwosComplement) {
    MockStation s;
    // Init is called with the built resource name and two zeros; its status -1 is shown as the
    // 32-bit pattern FFFFFFFF.
    EXPECT_CALL(s.driver, Init("VXI0::17::INSTR", 0, 0, _)).WillOnce(Return(-1));

    InitSession(s.station);

    EXPECT_EQ(s.station.InitStatus, -1);
    EXPECT_THAT(s.dialogs.Messages(), ::testing::ElementsAre("TELK Init Error = FFFFFFFF"));
}

// Init is also how a stopped driver is started again: the list is not filled twice.
TEST(SessionStart, ASecondInitLeavesTheModelListAsItIs) {
    ReadStation s;

    InitSession(s.station);
    const std::uint32_t firstSession = s.station.DriverSession;
    // The second Init opens a new session, but the model list still holds one copy of the names.
    InitSession(s.station);

    EXPECT_EQ(s.station.form.ModelItems(), ListNames());
    EXPECT_NE(s.station.DriverSession, firstSession);
}

// Change Board Number offers the slot commands go to now (1 before the first Init), so that
// Enter keeps the board.
TEST(SessionStart, TheSlotQuestionOffersTheCurrentSlot) {
    ReadStation s;
    // Before any Init, the slot question offers 1.
    AskBoardSlot(s.station);
    EXPECT_EQ(s.dialogs.Shown().back().defaultText, "1");
    s.dialogs.Answer("17").Answer("3");
    InitSession(s.station);
    s.dialogs.Clear();

    const OperationResult kept = AskBoardSlot(s.station);

    EXPECT_EQ(kept.verdict, Verdict::Done);
    // After an Init with slot 3, the question offers "3", and with no answer queued the slot stays
    // at 3.
    EXPECT_EQ(s.dialogs.Shown().front().defaultText, "3");
    EXPECT_EQ(s.station.BoardSlot, 3);
    s.dialogs.Answer("17");
    InitSession(s.station);
    // After the Clear, box 0 is AskBoardSlot's question, box 1 is Init's address question and box
    // 2 is Init's slot question.
    EXPECT_EQ(s.dialogs.Shown()[2].defaultText, "3") << "Init offers it too";
}

TEST(SessionStart, StartupCloseStoresTheStatusSilently) {
    MockStation s;
    // StartupClose closes session 0; its status -7 is kept in LastStatus and no box is shown.
    EXPECT_CALL(s.driver, Close(0u)).WillOnce(Return(-7));

    StartupClose(s.station);

    EXPECT_EQ(s.station.LastStatus, -7);
    EXPECT_TRUE(s.dialogs.Shown().empty());
}

// The session Init opened is closed once; a failed close comes back as a warning naming the
// call, the status and the driver's text, and no box is shown for it.
TEST(SessionStart, CloseSessionClosesWhatInitOpenedOnceAndWarnsOfAFailure) {
    MockStation s;
    // With no session open, CloseSession calls nothing and returns no warning.
    EXPECT_THAT(CloseSession(s.station), ::testing::Eq(std::nullopt)) << "closed before Init";

    s.station.DriverSession = 42;
    s.station.SessionOpen = true;
    EXPECT_CALL(s.driver, Close(42u)).WillOnce(Return(-7));
    EXPECT_CALL(s.driver, ErrorMessage(42u, -7)).WillOnce(Return("Bus timeout"));
    const auto warning = CloseSession(s.station);
    ASSERT_TRUE(warning);
    // -7 appears as FFFFFFF9, its 32-bit two's complement, followed by the driver's own text for
    // that status.
    EXPECT_EQ(*warning,
              "Warning: the driver session could not be closed (qdswTelk_close returned "
              "FFFFFFF9): Bus timeout");
    EXPECT_FALSE(s.station.SessionOpen);
    // A second close returns no warning; the single expected Close would fail the strict mock if
    // it were called again.
    EXPECT_THAT(CloseSession(s.station), ::testing::Eq(std::nullopt)) << "closed twice";
    EXPECT_TRUE(s.dialogs.Shown().empty());
}

TEST(SessionStart, CloseSessionOfAStoppedLibraryIsNoWarning) {
    MockStation s;
    s.station.SessionOpen = true;
    // A stopped library's status on close counts as no failure, so no warning comes back.
    EXPECT_CALL(s.driver, Close(_)).WillOnce(Return(kStatusDriverNotRunning));
    EXPECT_THAT(CloseSession(s.station), ::testing::Eq(std::nullopt));
}

TEST(SessionStart, OnlyASuccessfulInitLeavesASessionToClose) {
    ReadStation s;
    InitSession(s.station);
    EXPECT_TRUE(s.station.SessionOpen);
    // The simulated close succeeds, so there is no warning, and the session is marked closed.
    EXPECT_THAT(CloseSession(s.station), ::testing::Eq(std::nullopt));
    EXPECT_FALSE(s.station.SessionOpen);
}

// One answer to the slot question, the slot expected afterwards, and the pieces that the single
// message must hold.
struct SlotCase {
    std::string answer;
    std::int16_t slot;
    std::vector<std::string> messageParts;  // empty: no message
};

// The prompt never talks to the carrier: the strict mock fails on any driver call.
class AskBoardSlotTable : public ::testing::TestWithParam<SlotCase>, protected MockStation {};

TEST_P(AskBoardSlotTable, StoresWholeNumbersAndKeepsTheSlotOtherwise) {
    const SlotCase& c = GetParam();
    // Every case starts from slot 3, so a kept slot can be told apart from a stored one.
    station.BoardSlot = 3;
    dialogs.Answer(c.answer);

    AskBoardSlot(station);

    EXPECT_EQ(station.BoardSlot, c.slot);
    const std::vector<std::string> messages = dialogs.Messages();
    if (c.messageParts.empty()) {
        // gtest evaluates the streamed text only when the check fails, so front() runs only when a
        // message exists.
        EXPECT_TRUE(messages.empty()) << messages.front();
    } else {
        ASSERT_EQ(messages.size(), 1u);
        for (const std::string& part : c.messageParts) EXPECT_THAT(messages[0], HasSubstr(part));
    }
}

const std::string kRetry = "Incorrect board slot value, Retry Again";
const std::string kStays = "The board slot stays 3.";

INSTANTIATE_TEST_SUITE_P(Answers, AskBoardSlotTable,
                         ::testing::Values(SlotCase{"0", 0, {}}, SlotCase{"5", 5, {}},
                                           SlotCase{" 4 ", 4, {}}, SlotCase{"6", 6, {kRetry}},
                                           SlotCase{"-1", -1, {kRetry}}, SlotCase{"2.5", 2, {}},
                                           SlotCase{"3.5", 4, {}}, SlotCase{"5.5", 6, {kRetry}},
                                           SlotCase{"abc", 3, {"Board slot", "'abc'", kStays}},
                                           SlotCase{"40000", 3, {"'40000'", kStays}}));

}  // namespace
}  // namespace telk::testing
