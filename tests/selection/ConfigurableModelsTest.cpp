/*
 * Tests that selecting a configurable model asks the option questions that model needs, repeats a
 * question after an out-of-range answer, and fills the relay map and expand boxes from the
 * answers. Each parameterized case scripts the dialog answers, with serial number and revision
 * first, then calls Select. It compares the input boxes shown after those two with the expected
 * questions and counts the retry messages. A second test checks that every box carries its
 * question identifier and switch number, ending with the load offer. The last tests accept the
 * load and check what the board stores, including a board that ignores writes or refuses the
 * download.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "nonvol/NonVolImage.h"
#include "selection/SelectModel.h"
#include "selection/SelectionStation.h"
#include "simulator/SimulatedCarrier.h"

namespace telk::testing {
namespace {

// One option question as the technician sees it.
struct Question {
    std::string prompt;
    std::string title;
    std::string defaultText;
    // The defaulted equality compares all three strings, so a changed title or default fails as
    // surely as a changed prompt.
    bool operator==(const Question&) const = default;
};
// Lets gtest print a mismatched question as its prompt, title and default instead of raw bytes.
void PrintTo(const Question& question, std::ostream* out) {
    *out << '"' << question.prompt << "\" [" << question.title << "] default \""
         << question.defaultText << '"';
}

// Prompts are compared character for character, so each is kept exactly as the station words and
// spaces it.
const Question kRelays{"How many RELAY(S) does the LX430 (1 to 4)?", "LX430", "4"};
const Question kTwoSwitches{"Does the module have 2 optical switched (1 = Yes, 0 = No)?", "", "0"};
const Question kInputs{"How many INPUT(S) does the optical switch (1 or 2)?", "", "1"};
const Question kOutputs{"How many OUTPUTS does the optical switch (1,2,3,...to 16)?", "", "1"};
const Question kInputs1{"How many INPUT(S) does the optical switch 1 (1 or 2)?", "LX712", "1"};
const Question kOutputs1{"How many OUTPUTS does the optical switch 1 (1,2,3,...to 16)?", "LX712",
                         "1"};
const Question kInputs2{"How many INPUT(S) does the optical switch 2(1 or 2)?", "LX712", "1"};
const Question kOutputs2{"How many OUTPUTS does the optical switch 2 (1,2,3,...to 16)?", "LX712",
                         "1"};
const Question kPrisms{"How prism switches are installed (1 to 6)?", "", "1"};
// `n` is the switch's number counted from 1. The prompt lists the three types on CRLF-separated
// lines, and the default is type 1.
Question PrismType(int n) {
    return {"What type of prism switch for Switch " + std::to_string(n) +
                "?\r\nSPST = 1\r\nDPST = 2\r\nTransfer = 3",
            "", "1"};
}

// Shown once for each refused answer, so counting it gives the number of refusals.
constexpr const char* kRetry = "Incorrect value, Retry Again";

// A model, the option answers (after serial number and revision; "" is Cancel), the questions
// that must follow, how many answers are refused, and the first relay map and expand boxes
// the answers set (every later box shows the entry's byte, 0 in these entries).
struct OptionCase {
    const char* name;
    const char* model;
    std::vector<std::string> answers;
    std::vector<Question> questions;
    // How many times kRetry must appear among the messages.
    int refused;
    // A case that ends on Cancel must offer no load and leave every form box as it was.
    bool cancelled;
    // Only the leading boxes are listed, and Padded fills the rest with "0".
    std::vector<std::string> relayMap;
    std::vector<std::string> expand;
};
void PrintTo(const OptionCase& testCase, std::ostream* out) { *out << testCase.name; }

class FittedOptionQuestions : public SelectionStation,
                              public ::testing::WithParamInterface<OptionCase> {
protected:
    // Collects every input box in the order shown, then drops the first two, which are serial
    // number and revision. The min keeps the start iterator in range when fewer than two were
    // shown.
    std::vector<Question> OptionQuestions() const {
        std::vector<Question> asked;
        for (const auto& box : dialogs.Shown())
            if (box.kind == ShownBox::Kind::Input)
                asked.push_back({box.text, box.title, box.defaultText});
        return {asked.begin() + std::min<std::ptrdiff_t>(2, std::ssize(asked)), asked.end()};
    }
    // Reads each box of `field` from the form by index, up to BoxCount(field).
    std::vector<std::string> Boxes(Field field) const {
        std::vector<std::string> texts;
        for (int i = 0; i < BoxCount(field); ++i) texts.push_back(station.form.Text(field, i));
        return texts;
    }
    // Widens an expected list to the field's box count. For example, {"191"} padded to 20 becomes
    // "191" followed by nineteen "0".
    static std::vector<std::string> Padded(std::vector<std::string> texts, std::size_t size) {
        texts.resize(size, "0");
        return texts;
    }
};

TEST_P(FittedOptionQuestions, AskTheirQuestionsAndShapeTheRelayMap) {
    const OptionCase& c = GetParam();
    // Serial number and revision are answered first; the case's option answers follow in order.
    dialogs.Answer("0").Answer("0");
    for (const auto& answer : c.answers) dialogs.Answer(answer);
    // Snapshot taken before selecting, so a cancelled case can show that the form was left
    // untouched.
    const auto before = AllBoxTexts(station.form);

    Select(c.model);

    EXPECT_EQ(OptionQuestions(), c.questions);
    const auto messages = dialogs.Messages();
    EXPECT_EQ(std::count(messages.begin(), messages.end(), kRetry), c.refused);
    // Every message box in these paths is shown without a title.
    for (const auto& box : dialogs.Shown()) {
        if (box.kind == ShownBox::Kind::Message) {
            EXPECT_EQ(box.title, "");
        }
    }
    // A completed option path ends on the yes/no load offer; a cancelled one ends on the failure
    // message instead.
    const bool offered = dialogs.Shown().back().kind == ShownBox::Kind::YesNo;
    if (c.cancelled) {
        EXPECT_FALSE(offered);
        EXPECT_EQ(AllBoxTexts(station.form), before);
        // After a cancel, the messages are the retries plus exactly one more: 1 + 1 = 2 for
        // "FiveRelaysThenCancel".
        ASSERT_EQ(messages.size(), static_cast<std::size_t>(c.refused) + 1);
        EXPECT_NE(messages.back(), kRetry);  // the failure handler's own text
        return;
    }
    EXPECT_TRUE(offered);
    // The relay map has 20 boxes and expand has 6.
    EXPECT_EQ(Boxes(Field::RelayMap), Padded(c.relayMap, 20));
    EXPECT_EQ(Boxes(Field::Expand), Padded(c.expand, 6));
}

// LX412L fills one relay map box with 191 and one expand box with 22 for each relay.
// "NoRelaysIsAskedAgain" is traced as follows: "0" is refused, the count is asked again, and "2"
// gives two of each.
const std::vector<std::string> k191x4{"191", "191", "191", "191"};
// In the LX714 rows each relay map box pairs two switch types, the first in the high half-byte.
// Types 1, 2, 3 give 0x12 = 18 and 0x30 = 48, and a single type 2 gives 0x20 = 32.
const std::vector<std::string> k22x4{"22", "22", "22", "22"};

// One row a case reads better than clang-format's one field a line.
// clang-format off
INSTANTIATE_TEST_SUITE_P(
    SelectModel, FittedOptionQuestions,
    ::testing::Values(
        OptionCase{"FourRelays", "LX412L", {"4"}, {kRelays}, 0, false, k191x4, k22x4},
        OptionCase{"DefaultRelayCount", "LX412L", {}, {kRelays}, 0, false, k191x4, k22x4},
        OptionCase{"OneRelay", "LX412L", {"1"}, {kRelays}, 0, false, {"191"}, {"22"}},
        OptionCase{"NoRelaysIsAskedAgain", "LX412L", {"0", "2"}, {kRelays, kRelays}, 1, false,
                   {"191", "191"}, {"22", "22"}},
        OptionCase{"FiveRelaysThenCancel", "LX412L", {"5", ""}, {kRelays, kRelays}, 1, true,
                   {}, {}},
        OptionCase{"CancelAtTheRelayCount", "LX412L", {""}, {kRelays}, 0, true, {}, {}},
        OptionCase{"OneOpticalSwitch", "LX710", {"0", "2", "16"},
                   {kTwoSwitches, kInputs, kOutputs}, 0, false, {"48"}, {}},
        OptionCase{"TwoOpticalSwitchesOnA710", "LX710", {"1", "1", "1", "2", "16"},
                   {kTwoSwitches, kInputs1, kOutputs1, kInputs2, kOutputs2}, 0, false,
                   {"33", "48"}, {}},
        OptionCase{"AnyOtherAnswerMeansOneSwitch", "LX710", {"7", "1", "1"},
                   {kTwoSwitches, kInputs, kOutputs}, 0, false, {"33"}, {}},
        OptionCase{"TwoSwitchAnswerNotANumber", "LX710", {"yes"}, {kTwoSwitches}, 0, true, {},
                   {}},
        OptionCase{"TwoOpticalSwitches", "LX712", {"1", "1", "2", "16"},
                   {kInputs1, kOutputs1, kInputs2, kOutputs2}, 0, false, {"33", "48"}, {}},
        OptionCase{"ThreeInputsIsAskedAgain", "LX712", {"3", "1", "1", "1", "1"},
                   {kInputs1, kInputs1, kOutputs1, kInputs2, kOutputs2}, 1, false,
                   {"33", "33"}, {}},
        OptionCase{"SeventeenOutputsIsAskedAgain", "LX712", {"1", "1", "1", "17", "0", "16"},
                   {kInputs1, kOutputs1, kInputs2, kOutputs2, kOutputs2, kOutputs2}, 2, false,
                   {"33", "48"}, {}},
        OptionCase{"ThreePrismSwitches", "LX714", {"3", "1", "2", "3"},
                   {kPrisms, PrismType(1), PrismType(2), PrismType(3)}, 0, false,
                   {"18", "48", "0"}, {}},
        OptionCase{"SixTransferSwitches", "LX714", {"6", "3", "3", "3", "3", "3", "3"},
                   {kPrisms, PrismType(1), PrismType(2), PrismType(3), PrismType(4),
                    PrismType(5), PrismType(6)},
                   0, false, {"51", "51", "51"}, {}},
        OptionCase{"TypeFourIsTaken", "LX714", {"1", "4"}, {kPrisms, PrismType(1)}, 0, false,
                   {"64"}, {}},
        OptionCase{"TypeZeroIsAskedAgain", "LX714", {"2", "0", "1", "2"},
                   {kPrisms, PrismType(1), PrismType(1), PrismType(2)}, 1, false, {"18"}, {}},
        OptionCase{"TypeFiveThenCancel", "LX714", {"1", "5", ""},
                   {kPrisms, PrismType(1), PrismType(1)}, 1, true, {}, {}},
        OptionCase{"SevenPrismSwitchesIsAskedAgain", "LX714", {"7", "1", "2"},
                   {kPrisms, kPrisms, PrismType(1)}, 1, false, {"32"}, {}}),
    [](const auto& testCase) { return std::string(testCase.param.name); });
// clang-format on

class SelectModelIdentifiers : public SelectionStation {};

// Every question a selection asks is known by its identifier, a switch's by its number too:
// the command line answers by these and never reads the words.
struct IdentifiedCase {
    const char* model;
    std::vector<std::string> answers;  // after serial number and revision
    // Each expected question as its identifier and item number. The number is the switch's for
    // switch and prism questions and 0 otherwise.
    std::vector<std::pair<QuestionId, int>> options;
};

TEST_F(SelectModelIdentifiers, EveryQuestionCarriesItsIdentifier) {
    using Q = QuestionId;
    const IdentifiedCase cases[] = {
        {"LX520A", {}, {}},
        {"LX412L", {"2"}, {{Q::RelayCount, 0}}},
        {"LX710", {"0"}, {{Q::TwoSwitches, 0}, {Q::SwitchInputs, 1}, {Q::SwitchOutputs, 1}}},
        {"LX710",
         {"1"},
         {{Q::TwoSwitches, 0},
          {Q::SwitchInputs, 1},
          {Q::SwitchOutputs, 1},
          {Q::SwitchInputs, 2},
          {Q::SwitchOutputs, 2}}},
        {"LX714", {"2"}, {{Q::PrismCount, 0}, {Q::PrismType, 1}, {Q::PrismType, 2}}},
    };
    for (const IdentifiedCase& c : cases) {
        SCOPED_TRACE(c.model);
        // Cleared between cases, so Shown holds only this case's boxes and the first two are its
        // serial number and revision.
        dialogs.Clear();
        dialogs.Answer("1").Answer("1");
        for (const std::string& answer : c.answers) dialogs.Answer(answer);

        Select(c.model);

        // Every selection opens with serial number and revision and closes with the load offer,
        // all with item 0.
        std::vector<std::pair<QuestionId, int>> expected{{Q::SerialNumber, 0}, {Q::Revision, 0}};
        expected.insert(expected.end(), c.options.begin(), c.options.end());
        expected.emplace_back(Q::LoadOffer, 0);
        std::vector<std::pair<QuestionId, int>> asked;
        for (const ShownBox& box : dialogs.Shown())
            if (box.id) asked.emplace_back(*box.id, box.item);
        EXPECT_EQ(asked, expected);
        // The load offer's default button is No, so pressing Enter never loads.
        EXPECT_FALSE(dialogs.Shown().back().defaultYes) << "Enter declines the load";
    }
}

// The load that follows on these paths is read back and checked like every other.
class ConfigurableLoad : public SelectionStation {};

TEST_F(ConfigurableLoad, AcceptingTheLoadWritesReadsBackAndChecks) {
    // The answers are serial 12, revision 1, three prism switches of types 1, 2 and 3, Yes to the
    // load, then No.
    dialogs.Answer("12").Answer("1").Answer("3").Answer("1").Answer("2").Answer("3").Yes().No();

    Select("LX714");

    const NonVolRecord stored = FromImage(bench.Board().image);
    EXPECT_EQ(stored.Model, 714);
    EXPECT_EQ(stored.SerialNumber, 12);
    // These are the form's 18 and 48 for types 1, 2, 3, stored as bytes and read back.
    EXPECT_EQ(stored.RelayMap[0], 0x12);
    EXPECT_EQ(stored.RelayMap[1], 0x30);
    EXPECT_EQ(dialogs.Messages(), std::vector<std::string>{"NonVol Load/Check Complete-PASS"});
    // Exactly one wait, of 10, is made during the load.
    EXPECT_EQ(waiter.waits, std::vector<std::int32_t>{10});
}

// A board that kept nothing of the load fails its check, and a refused download is said and
// never called complete.
TEST_F(ConfigurableLoad, ABoardThatKeptNothingOrRefusedTheWriteFails) {
    // Runs once with a board that ignores writes and once with a board that refuses the download.
    for (const bool refuses : {false, true}) {
        SCOPED_TRACE(refuses ? "download refused" : "writes ignored");
        BoardState board;
        if (refuses)
            board.faults.download = kStatusEmptySlot;
        else
            board.faults.ignoreWrites = true;
        bench.PutBoard(board);
        dialogs.Clear();
        // The answers are serial 12, revision 1, two relays, Yes to the load, then No.
        dialogs.Answer("12").Answer("1").Answer("2").Yes().No();

        const OperationResult result = Select("LX412L");

        const auto messages = dialogs.Messages();
        ASSERT_FALSE(messages.empty());
        EXPECT_THAT(messages.back(), ::testing::StartsWith("NonVol Load/Check Complete-FAIL\r\n"));
        if (refuses) {
            // Only the refused download reports its failure first, with the board's status in the
            // message.
            EXPECT_THAT(messages.front(),
                        ::testing::StartsWith("Failed loading NonVol, Error = BFFC0002\r\n"));
        }
        EXPECT_NE(result.verdict, Verdict::Pass);
        // In both cases the board's image stays erased, since nothing of the load was kept.
        EXPECT_EQ(bench.Board().image, ErasedImage());
    }
}

}  // namespace
}  // namespace telk::testing
