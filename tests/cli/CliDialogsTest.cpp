#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "catalogue/ModelCatalogue.h"
#include "cli/CliDialogs.h"
#include "selection/SelectModel.h"
#include "simulator/SimulatedCarrier.h"
#include "station/Station.h"
#include "support/ScriptedPorts.h"
#include "support/TempFolder.h"

namespace telk {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

TEST(CliDialogs, AnAbsentFlagTakesTheQuestionsDefault) {
    CliAnswers answers;
    answers.outputs = {"16"};
    CliDialogs dialogs(answers);
    EXPECT_EQ(dialogs.InputBox(prompts::kOutputs1, "LX712", "1"), "16");
    EXPECT_EQ(dialogs.InputBox(prompts::kOutputs2, "LX712", "1"), "1");
    EXPECT_EQ(dialogs.InputBox(prompts::kRelays, "LX430", "4"), "4");
    EXPECT_EQ(dialogs.InputBox(prompts::kPrismCount, "", "1"), "1");
    EXPECT_FALSE(dialogs.AskYesNo(prompts::kEraseOdometers, "Load NonVol"));
    EXPECT_THAT(dialogs.Unanswered(), IsEmpty());
}

TEST(CliDialogs, PrismTypesAnswerTheirOwnSwitch) {
    CliAnswers answers;
    answers.prismTypes = {"3", "1"};
    CliDialogs dialogs(answers);
    EXPECT_EQ(dialogs.InputBox(prompts::kPrismCount, "", "1"), "2");
    EXPECT_EQ(dialogs.InputBox(prompts::PrismType(2), "", "1"), "1");
    EXPECT_EQ(dialogs.InputBox(prompts::PrismType(1), "", "1"), "3");
}

TEST(CliDialogs, AnUnknownQuestionIsRecordedAndCancelled) {
    CliDialogs dialogs(CliAnswers{});
    EXPECT_EQ(dialogs.InputBox("How many relays, really?", "", "7"), "");
    EXPECT_FALSE(dialogs.AskYesNo("Format the board?", ""));
    EXPECT_EQ(dialogs.SaveFileName("Text (*.txt)|*.txt", ".", ""), std::nullopt);
    EXPECT_EQ(dialogs.Unanswered().size(), 3u);
}

TEST(CliDialogs, MessagesAreKeptForTheCommand) {
    CliDialogs dialogs(CliAnswers{});
    dialogs.MessageBox("Init Complete!", "");
    dialogs.MessageBox("Max relays > 256. Cannot read odometers!", "ERROR");
    const auto messages = dialogs.TakeMessages();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[1].title, "ERROR");
    EXPECT_THAT(dialogs.TakeMessages(), IsEmpty());
}

// The selection asks a refused option again; the same answer given again would never end.
TEST(CliDialogs, ARefusedAnswerEndsTheSelectionInsteadOfLooping) {
    const testing::TempFolder folder;
    const auto bench = folder / "bench.json";
    SimulatedCarrier carrier(bench);
    CliAnswers answers;
    answers.serialNumber = "5";
    answers.revision = "1";
    answers.relays = "5";
    CliDialogs dialogs(answers);
    testing::CountingWaiter waiter;
    testing::FixedClock clock;
    Station station(carrier, dialogs, waiter, clock);

    SelectModel(station, ModelCatalogue::Build(clock.today), "LX412L");

    EXPECT_FALSE(dialogs.WasAsked(prompts::kLoadOffer));
    std::vector<std::string> texts;
    for (const auto& message : dialogs.TakeMessages()) texts.push_back(message.text);
    EXPECT_THAT(texts, Contains("Incorrect value, Retry Again"));
    EXPECT_FALSE(std::filesystem::exists(bench));
}

}  // namespace
}  // namespace telk
