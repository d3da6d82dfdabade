/*
 * Drives SelectModel through the simulated station by queuing dialog answers before each call;
 * each prompt then takes the next answer in order. A run asks for the serial number and the
 * revision, for some models asks option questions, and ends with a Yes/No load offer. The tests
 * then check what was shown, the form boxes, station.ModelRecord and the bench board.
 * SelectionStation supplies the station, catalogue, bench, dialogs and waiter, and Select is
 * shorthand for SelectModel on that station. Two parameterised suites cover names without an entry
 * of their own and the verdict each kind of run returns.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "nonvol/NonVolImage.h"
#include "operations/LoadAndCheck.h"
#include "selection/SelectModel.h"
#include "selection/SelectionStation.h"

namespace telk::testing {
namespace {

using ::testing::ElementsAre;

// Prompts are compared verbatim here and in the prompt lists below, so a change of wording in
// SelectModel must be copied into these constants.
constexpr const char* kSerialPrompt = "What is the serial number of the board?";
constexpr const char* kRevisionPrompt =
    "What is the board revision of the board?\r\n"
    "(Rev.X = 0,Rev.A = 1, Rev.B = 2, Rev.C = 3,...to Rev.K = 11)";

// Adds nothing to SelectionStation; every test here runs against its station, catalogue and bench.
class SelectModelTest : public SelectionStation {};

TEST_F(SelectModelTest, AsksSerialAndRevisionThenOffersTheLoad) {
    // Only the two answers are queued and no Yes, so the run stops at the offer and exactly three
    // boxes have been shown.
    dialogs.Answer("0").Answer("0");
    Select("LX520A");

    ASSERT_EQ(dialogs.Shown().size(), 3u);
    const auto& serial = dialogs.Shown()[0];
    EXPECT_EQ(serial.kind, ShownBox::Kind::Input);
    EXPECT_EQ(serial.text, kSerialPrompt);
    EXPECT_EQ(serial.title, "Input the Serial Number");
    EXPECT_EQ(serial.defaultText, "") << "Enter alone gives no serial number";
    const auto& revision = dialogs.Shown()[1];
    EXPECT_EQ(revision.text, kRevisionPrompt);
    EXPECT_EQ(revision.title, "Input the Board Revision");
    EXPECT_EQ(revision.defaultText, "") << "Enter alone gives no revision";
    const auto& offer = dialogs.Shown()[2];
    EXPECT_EQ(offer.kind, ShownBox::Kind::YesNo);
    // It names what it is about to write.
    EXPECT_EQ(offer.text,
              "Load LX520A, serial 0, Rev. 0 into slot " + std::to_string(kSelectionSlot) + "?");
    EXPECT_EQ(offer.title, "Load NonVol");
    EXPECT_FALSE(offer.defaultYes) << "Enter declines the load";
}

// A chain of Enter presses writes nothing: the empty serial number is asked again until an
// answer comes, and the load offer's default is No.
TEST_F(SelectModelTest, AnEmptyAnswerIsAskedAgainAndCancelEndsTheRunSilently) {
    const BoardState before = bench.Board();
    // Traced: "" and " " both count as empty and bring the serial question back, "43" is taken, ""
    // brings the revision question back, and "1" is taken. That gives three serial prompts and two
    // revision prompts; the offer then finds no Yes and writes nothing.
    dialogs.Answer("").Answer(" ").Answer("43").Answer("").Answer("1");
    const OperationResult declined = SelectModel(station, catalogue, "LX520A");
    EXPECT_EQ(declined.verdict, Verdict::Cancelled);
    EXPECT_EQ(dialogs.Prompts(),
              (std::vector<std::string>{kSerialPrompt, kSerialPrompt, kSerialPrompt,
                                        kRevisionPrompt, kRevisionPrompt}));
    EXPECT_EQ(station.form.Text(Field::SerialNumber), "43");
    EXPECT_EQ(bench.Board(), before) << "no answer to the offer is No";

    // Second half: clears the dialog record and snapshots every box before a Cancel on the very
    // first question.
    dialogs.Clear();
    const auto boxes = AllBoxTexts(station.form);
    dialogs.Cancel();
    const OperationResult cancelled = SelectModel(station, catalogue, "LX410");
    EXPECT_EQ(cancelled.verdict, Verdict::Cancelled);
    EXPECT_EQ(dialogs.Prompts().size(), 1u);
    EXPECT_TRUE(dialogs.Messages().empty()) << "a cancelled question says nothing";
    EXPECT_EQ(AllBoxTexts(station.form), boxes);
    EXPECT_EQ(bench.Board(), before);
}

TEST_F(SelectModelTest, FillsTheBoxesFromTheEntryAndTheAnswers) {
    ASSERT_NE(EntryOf("LX520A").HwRev, 0);  // so the "0" below is the answer's
    dialogs.Answer("0").Answer("0");
    Select("LX520A");

    EXPECT_EQ(station.ModelRecord, EntryOf("LX520A"));
    const Form& form = station.form;
    // The Model box shows the entry's numeric code, not the name typed. The two date boxes show
    // the fixture's fixed day in MM-DD-YYYY form.
    EXPECT_EQ(form.Text(Field::Model), "10520");
    EXPECT_EQ(form.Text(Field::MaxRelays), "27");
    EXPECT_EQ(form.Text(Field::Operate), "20000");
    EXPECT_EQ(form.Text(Field::SerialNumber), "0");
    EXPECT_EQ(form.Text(Field::MaxCurrent), "1000");
    EXPECT_EQ(form.Text(Field::HwRev), "0");
    EXPECT_EQ(form.Text(Field::ID), EntryOf("LX520A").ID);
    // Checks the full length of the ID text, so a shortened copy would not pass.
    EXPECT_EQ(form.Text(Field::ID).size(), 39u);
    EXPECT_EQ(form.Text(Field::MfgDate), "03-15-2020");
    EXPECT_EQ(form.Text(Field::MaintDate), "03-15-2020");
    EXPECT_EQ(form.Text(Field::RelayMap, 0), "255");
    EXPECT_EQ(form.Text(Field::RelayMap, 3), "7");
    EXPECT_EQ(form.Text(Field::RelayMap, 4), "0");
}

// Both MicroStatus boxes must read "0" afterwards, whatever they held. User box 15 keeps its own
// text even though the record's byte 15 was set to something different beforehand.
TEST_F(SelectModelTest, MicroStatusIsClearedAndTheSixteenthUserBoxIsLeftAlone) {
    station.form.SetText(Field::MicroStatus, 0, "7");
    station.form.SetText(Field::MicroStatus, 1, "-1");
    station.form.SetText(Field::UserDataArea, 15, "Q");
    station.ModelRecord.UserDataArea[15] = 'Z';

    dialogs.Answer("0").Answer("0");
    Select("LX520A");

    EXPECT_EQ(station.form.Text(Field::MicroStatus, 0), "0");
    EXPECT_EQ(station.form.Text(Field::MicroStatus, 1), "0");
    EXPECT_EQ(station.form.Text(Field::UserDataArea, 15), "Q");
}

TEST_F(SelectModelTest, AUserByteOfZeroLeavesItsBoxEmpty) {
    // An unknown name keeps the current ModelRecord, so these bytes reach the boxes. A zero byte
    // leaves its box empty, and 0xE9 appears as that single raw byte.
    station.ModelRecord.UserDataArea = {'U', 'S', 0, 0xE9};

    dialogs.Answer("0").Answer("0");
    Select("no such model");

    EXPECT_EQ(station.form.Text(Field::UserDataArea, 0), "U");
    EXPECT_EQ(station.form.Text(Field::UserDataArea, 2), "");
    EXPECT_EQ(station.form.Text(Field::UserDataArea, 3), "\xE9");
}

// Names without an entry of their own, and the code each shows.
struct NameCase {
    // The text typed; sameAs names another model whose boxes and record must come out identical;
    // model is the expected Model box text; firstOptionPrompt is the third prompt expected, if
    // any.
    const char* name;
    const char* sameAs;  // the name whose boxes it must equal, if any
    const char* model;
    std::optional<std::string> firstOptionPrompt;
};
// Makes gtest print only the case name in failure output, instead of the struct's bytes.
void PrintTo(const NameCase& testCase, std::ostream* out) { *out << testCase.name; }

class SelectByName : public SelectionStation, public ::testing::WithParamInterface<NameCase> {};

TEST_P(SelectByName, SelectsItsEntry) {
    dialogs.Answer("0").Answer("0");
    Select(GetParam().name);
    const auto boxes = AllBoxTexts(station.form);
    const auto prompts = dialogs.Prompts();

    EXPECT_EQ(station.form.Text(Field::Model), GetParam().model);
    // Only two answers are queued, so an option question shows up only as the third prompt; its
    // answer is never checked.
    if (GetParam().firstOptionPrompt) {
        ASSERT_GE(prompts.size(), 3u);
        EXPECT_EQ(prompts[2], *GetParam().firstOptionPrompt);
    } else {
        EXPECT_EQ(prompts.size(), 2u);
    }
    if (GetParam().sameAs != nullptr) {
        // A second station shares the carrier and the dialogs, so the two answers are queued again
        // for its run. Its boxes and record are then compared with the first station's.
        Station other(carrier, dialogs, waiter, clock);
        dialogs.Answer("0").Answer("0");
        SelectModel(other, catalogue, GetParam().sameAs);
        EXPECT_EQ(boxes, AllBoxTexts(other.form));
        EXPECT_EQ(station.ModelRecord, other.ModelRecord);
    }
}

// gtest test names may hold only letters, digits and underscores, so the generator turns each '-'
// into '_'. For example, "LX630-S-20460" becomes "LX630_S_20460".
INSTANTIATE_TEST_SUITE_P(SelectModel, SelectByName,
                         ::testing::Values(NameCase{"LX410N", "LX410", "410", std::nullopt},
                                           NameCase{"LX630-S-20460", "LX630", "630", std::nullopt},
                                           NameCase{"LX412L", nullptr, "430",
                                                    "How many RELAY(S) does the LX430 (1 to 4)?"},
                                           NameCase{"LX414", nullptr, "414", std::nullopt},
                                           NameCase{"LX412", nullptr, "412", std::nullopt}),
                         [](const auto& testCase) {
                             std::string name = testCase.param.name;
                             for (char& c : name)
                                 if (c == '-') c = '_';
                             return name;
                         });

// Any revision that fits sixteen bits is taken (the command line's range), and the prompt's
// own forms Rev.X to Rev.K are their numbers.
TEST_F(SelectModelTest, TakesAnyRevisionThatFitsSixteenBitsAndTheRevisionLetters) {
    // Each pair is an answer and the revision the offer must name. Numbers such as "-3" and "300"
    // pass this question because the range check comes later, at the load. Letter forms ignore
    // case and surrounding spaces, so "rev.c" gives 3 and " Rev. K " gives 11.
    const std::pair<const char*, const char*> cases[] = {{"12", "12"},   {"-3", "-3"},
                                                         {"300", "300"}, {"Rev.X", "0"},
                                                         {"rev.c", "3"}, {" Rev. K ", "11"}};
    for (const auto& [answer, revision] : cases) {
        SCOPED_TRACE(answer);
        dialogs.Clear();
        dialogs.Answer("123456").Answer(answer);
        Select("LX520A");
        EXPECT_TRUE(dialogs.Messages().empty());
        EXPECT_EQ(dialogs.Shown().back().text, "Load LX520A, serial 123456, Rev. " +
                                                   std::string(revision) + " into slot " +
                                                   std::to_string(kSelectionSlot) + "?");
    }
    dialogs.Clear();
    // Rev.L lies past the prompt's letters, so it is treated as a failed number and the run is
    // refused.
    dialogs.Answer("1").Answer("Rev.L");
    EXPECT_EQ(Select("LX520A").verdict, Verdict::Refused);
    EXPECT_THAT(dialogs.Messages(), ElementsAre("Board Revision: 'Rev.L' is not a whole number"));
}

TEST_F(SelectModelTest, ARevisionTheBoardCannotHoldStopsTheLoadThroughTheHandler) {
    const BoardState before = bench.Board();
    // "300" passes the question but not the load's 0-to-255 range. The Yes is queued, yet the
    // refusal comes from the load's handler: the board is unchanged, nothing waits, and busy is
    // cleared again.
    dialogs.Answer("7").Answer("300").Yes();

    Select("LX520A");

    EXPECT_EQ(dialogs.Messages(),
              std::vector<std::string>{"Hardware Rev: '300' is out of range 0 to 255"});
    EXPECT_EQ(dialogs.Shown().back().title, "");
    EXPECT_EQ(bench.Board(), before);
    EXPECT_TRUE(waiter.waits.empty());
    EXPECT_FALSE(station.busy);
}

TEST_F(SelectModelTest, CancelAtTheRevisionLeavesTheBoxesAndAsksNothingMore) {
    // Uses a fresh station so the boxes are untouched defaults. After a Cancel at the revision
    // they are still unchanged, while ModelRecord already holds the entry. The record is therefore
    // taken before the questions, and the boxes are filled only after both answers.
    Station fresh(carrier, dialogs, waiter, clock);
    const auto before = AllBoxTexts(fresh.form);
    dialogs.Answer("5").Cancel();

    EXPECT_EQ(SelectModel(fresh, catalogue, "LX520A").verdict, Verdict::Cancelled);

    EXPECT_EQ(AllBoxTexts(fresh.form), before);
    EXPECT_EQ(fresh.ModelRecord, EntryOf("LX520A"));
    EXPECT_EQ(dialogs.Prompts().size(), 2u);
    EXPECT_TRUE(dialogs.Messages().empty());
}

TEST_F(SelectModelTest, ASerialNumberThatIsNoNumberEndsTheRun) {
    // A serial number that does not parse ends the run at once, so the revision is never asked.
    dialogs.Answer("12ab");
    Select("LX520A");
    EXPECT_EQ(dialogs.Messages(),
              std::vector<std::string>{"Serial Number: '12ab' is not a whole number"});
    EXPECT_EQ(dialogs.Prompts().size(), 1u);
}

TEST_F(SelectModelTest, ATextThatIsNoNameKeepsTheModelRecordAndStillAsks) {
    dialogs.Answer("0").Answer("0");
    Select("LX520A");
    dialogs.Clear();
    // The first Select leaves LX520A's record in place. Lowercase "lx520a" does not match it, so
    // that record is kept, both questions are still asked, and the Model box is refilled from the
    // record, overwriting the edited text.
    station.form.SetText(Field::Model, "something else");

    dialogs.Answer("0").Answer("0");
    Select("lx520a");

    EXPECT_EQ(station.ModelRecord, EntryOf("LX520A"));
    EXPECT_EQ(dialogs.Prompts(), (std::vector<std::string>{kSerialPrompt, kRevisionPrompt}));
    EXPECT_EQ(station.form.Text(Field::Model), "10520");
}

TEST_F(SelectModelTest, BeforeAnyModelWasChosenAnUnknownTextShowsModelZero) {
    // On a fresh station the record is all zeros, so an empty name shows model 0. With Yes queued,
    // the full load and check runs and records one wait of 10.
    dialogs.Answer("0").Answer("0").Yes();

    Select("");

    EXPECT_EQ(station.form.Text(Field::Model), "0");
    EXPECT_EQ(station.form.Text(Field::MaxRelays), "0");
    // The ordinary path: the full load with its check.
    EXPECT_EQ(waiter.waits, std::vector<std::int32_t>{10});
}

// Records whether the station was busy when the offer came.
class BusyProbe final : public Dialogs {
public:
    // The Station is passed by reference to a pointer because the probe must exist before the
    // station it watches, and the station takes its dialogs in its constructor. The pointer is set
    // right after the station is built.
    BusyProbe(Dialogs& inner, const Station*& station) : m_inner(inner), m_station(station) {}
    std::string InputBox(const InputQuestion& question) override {
        return m_inner.InputBox(question);
    }
    void MessageBox(std::string_view text, std::string_view title, MessageKind kind) override {
        m_inner.MessageBox(text, title, kind);
    }
    // Notes busy before forwarding, so it records the state at the moment each Yes/No question is
    // asked.
    bool AskYesNo(const YesNoQuestion& question) override {
        busyAtQuestions.push_back(m_station->busy);
        return m_inner.AskYesNo(question);
    }
    std::optional<std::string> SaveFileName(std::string_view filter, std::string_view folder,
                                            std::string_view previousName) override {
        return m_inner.SaveFileName(filter, folder, previousName);
    }
    std::vector<bool> busyAtQuestions;

private:
    Dialogs& m_inner;
    const Station*& m_station;
};

TEST_F(SelectModelTest, TheStationIsBusyForTheWholeRunAndFreeAfterwards) {
    const Station* watched = nullptr;
    BusyProbe probe(dialogs, watched);
    Station probed(carrier, probe, waiter, clock);
    watched = &probed;
    // Copying the fixture's open session and slot lets the probed station reach the bench board.
    probed.DriverSession = station.DriverSession;
    probed.BoardSlot = kSelectionSlot;
    dialogs.Answer("1").Answer("1").Yes().No();

    SelectModel(probed, catalogue, "LX520A");

    // Both Yes/No questions — the offer, and the later one answered No — must see the station
    // busy.
    EXPECT_EQ(probe.busyAtQuestions, (std::vector<bool>{true, true}));
    EXPECT_FALSE(probed.busy);
}

TEST_F(SelectModelTest, ChoosingLoadingAndCheckingABoardPasses) {
    dialogs.Answer("4711").Answer("2").Yes().No();

    Select("LX520A");

    const NonVolRecord stored = FromImage(bench.Board().image);
    EXPECT_EQ(stored.Model, 10520);
    EXPECT_EQ(stored.SerialNumber, 4711);
    EXPECT_EQ(stored.HwRev, 2);
    EXPECT_EQ(stored.MfgDate, 11375);
    EXPECT_EQ(waiter.waits, std::vector<std::int32_t>{10});
    ASSERT_FALSE(dialogs.Messages().empty());
    EXPECT_EQ(dialogs.Messages().back(), "NonVol Load/Check Complete-PASS");
    EXPECT_EQ(station.form.Text(Field::SerialNumber), "4711");  // shown by the read-back
}

TEST_F(SelectModelTest, LoadNonVolDataNamesWhatItWritesAndEnterDeclinesIt) {
    dialogs.Answer("31").Answer("4").Yes().No();
    Select("LX410N");
    const BoardState written = bench.Board();

    // The boxes hold the record read back; the menu names it with the model chosen.
    dialogs.Clear();
    // MenuLoadNV builds its offer from the boxes left by the selection. It names the text chosen,
    // LX410N, not its code 410, and with no answer queued it declines and leaves the board as
    // written.
    EXPECT_EQ(MenuLoadNV(station).verdict, Verdict::Cancelled);
    ASSERT_EQ(dialogs.Shown().size(), 1u);
    const ShownBox& question = dialogs.Shown()[0];
    EXPECT_EQ(question.id, QuestionId::LoadConfirm);
    EXPECT_EQ(question.text,
              "Load LX410N, serial 31, Rev. 4 into slot " + std::to_string(kSelectionSlot) + "?");
    EXPECT_FALSE(question.defaultYes);
    EXPECT_EQ(bench.Board(), written);

    dialogs.Yes();
    MenuLoadNV(station);
    const NonVolRecord stored = FromImage(bench.Board().image);
    EXPECT_EQ(stored.Model, 410);
    EXPECT_EQ(stored.SerialNumber, 31);
    EXPECT_EQ(stored.HwRev, 4);
    EXPECT_EQ(dialogs.Messages().back(), "NonVol Load/Check Complete-PASS");
}

TEST_F(SelectModelTest, ABoardThatChangesTheSerialNumberFails) {
    BoardState board;
    // The board stores 99 whatever serial number is written, so the check must report both the
    // loaded value and the value read.
    board.faults.alterOnWrite = {{"SerialNumber", 99}};
    bench.PutBoard(board);
    dialogs.Answer("5").Answer("0").Yes();

    Select("LX520A");

    EXPECT_EQ(dialogs.Messages().back(),
              "NonVol Load/Check Complete-FAIL\r\nSerial No Loaded: 5, Serial No Read: 99\r\n");
}

// What a selection returns: how it ended, and the load's own result when it ran one.
struct SelectionOutcome {
    // name labels the case; answers are queued in order; load queues a Yes for the offer; refusal
    // is the message expected both in the result and as the last message shown, or empty if none.
    const char* name;
    const char* model;
    std::vector<std::string> answers;
    bool load;
    Verdict verdict;
    std::string refusal;
};
void PrintTo(const SelectionOutcome& testCase, std::ostream* out) { *out << testCase.name; }

class SelectionResult : public SelectionStation,
                        public ::testing::WithParamInterface<SelectionOutcome> {};

TEST_P(SelectionResult, SaysHowTheRunEnded) {
    const SelectionOutcome& c = GetParam();
    for (const std::string& answer : c.answers) dialogs.Answer(answer);
    if (c.load) dialogs.Yes();

    const OperationResult result = SelectModel(station, catalogue, c.model);

    EXPECT_EQ(result.verdict, c.verdict);
    EXPECT_EQ(result.refusal, c.refusal);
    if (!c.refusal.empty()) {
        EXPECT_EQ(dialogs.Messages().back(), c.refusal);
    }
    // A written image must be reported exactly when the run ended in Pass or Done. Declined and
    // refused runs carry none.
    EXPECT_EQ(result.written.has_value(), c.verdict == Verdict::Pass || c.verdict == Verdict::Done);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    SelectModel, SelectionResult,
    ::testing::Values(
        SelectionOutcome{"Declined", "LX520A", {"5", "1"}, false, Verdict::Cancelled, ""},
        SelectionOutcome{"Checked", "LX520A", {"5", "1"}, true, Verdict::Pass, ""},
        SelectionOutcome{"FittedOptionsChecked", "LX412L", {"5", "1", "2"}, true, Verdict::Pass, ""},
        SelectionOutcome{"AnAnswerRefused", "LX520A", {"12ab"}, true, Verdict::Refused,
                         "Serial Number: '12ab' is not a whole number"},
        SelectionOutcome{"ABoxRefusedByTheLoad", "LX520A", {"5", "300"}, true, Verdict::Refused,
                         "Hardware Rev: '300' is out of range 0 to 255"}),
    [](const auto& testCase) { return std::string(testCase.param.name); });
// clang-format on

}  // namespace
}  // namespace telk::testing
