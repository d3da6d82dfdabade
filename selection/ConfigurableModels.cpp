#include "selection/ConfigurableModels.h"

#include <cstddef>
#include <string>
#include <string_view>

#include "nonvol/TextNumber.h"
#include "station/Questions.h"

namespace telk {
namespace {

// The relay map and expand bytes of one fitted relay of a 430 board.
constexpr std::uint8_t kFittedRelayMap = 191;
constexpr std::uint8_t kFittedRelayExpand = 22;
// An optical switch's relay map byte is this plus its outputs count.
constexpr int kOpticalSwitchBase = 32;

// An option question, the answers it accepts, and how a failure names the answer.
struct OptionQuestion {
    InputQuestion question;
    int low;
    int high;
    std::string_view field;
};

// clang-format off
constexpr OptionQuestion kRelayCount{
    {QuestionId::RelayCount, prompts::kRelays, "LX430", "4"}, 1, kMaxRelayCount, "Relay Count"};
constexpr OptionQuestion kInputs{
    {QuestionId::SwitchInputs, prompts::kInputs, "", "1", 1}, 1, kMaxSwitchInputs,
    "Optical Switch Inputs"};
constexpr OptionQuestion kOutputs{
    {QuestionId::SwitchOutputs, prompts::kOutputs, "", "1", 1}, 1, kMaxSwitchOutputs,
    "Optical Switch Outputs"};
// Titled after the two-switch board also when a 710 board has two switches.
constexpr OptionQuestion kInputs1{
    {QuestionId::SwitchInputs, prompts::kInputs1, "LX712", "1", 1}, 1, kMaxSwitchInputs,
    "Optical Switch 1 Inputs"};
constexpr OptionQuestion kOutputs1{
    {QuestionId::SwitchOutputs, prompts::kOutputs1, "LX712", "1", 1}, 1, kMaxSwitchOutputs,
    "Optical Switch 1 Outputs"};
constexpr OptionQuestion kInputs2{
    {QuestionId::SwitchInputs, prompts::kInputs2, "LX712", "1", 2}, 1, kMaxSwitchInputs,
    "Optical Switch 2 Inputs"};
constexpr OptionQuestion kOutputs2{
    {QuestionId::SwitchOutputs, prompts::kOutputs2, "LX712", "1", 2}, 1, kMaxSwitchOutputs,
    "Optical Switch 2 Outputs"};
constexpr OptionQuestion kPrismCount{
    {QuestionId::PrismCount, prompts::kPrismCount, "", "1"}, 1, kMaxPrismSwitches,
    "Prism Switch Count"};
// clang-format on

// Asks until the answer is accepted. A refused answer is never used; only Cancel or a text
// that is not a number ends the questions.
std::int16_t Ask(Dialogs& dialogs, const OptionQuestion& option) {
    for (;;) {
        const std::int16_t answer = ReadInt16(dialogs.InputBox(option.question), option.field);
        if (answer >= option.low && answer <= option.high) return answer;
        dialogs.MessageBox("Incorrect value, Retry Again");
    }
}

std::uint8_t OpticalSwitchByte(std::int16_t outputs) {
    return static_cast<std::uint8_t>(kOpticalSwitchBase + outputs);
}

void AskRelayCount(Dialogs& dialogs, FittedOptions& options) {
    const auto relays = static_cast<std::size_t>(Ask(dialogs, kRelayCount));
    for (std::size_t i = 0; i < relays; ++i) {
        options.RelayMap.at(i) = kFittedRelayMap;
        options.Expand.at(i) = kFittedRelayExpand;
    }
}

void AskOneOpticalSwitch(Dialogs& dialogs, FittedOptions& options) {
    // The inputs count is asked and bounded, but no byte of the record holds it.
    Ask(dialogs, kInputs);
    options.RelayMap.at(0) = OpticalSwitchByte(Ask(dialogs, kOutputs));
}

void AskTwoOpticalSwitches(Dialogs& dialogs, FittedOptions& options) {
    Ask(dialogs, kInputs1);
    const std::int16_t outputs1 = Ask(dialogs, kOutputs1);
    Ask(dialogs, kInputs2);
    const std::int16_t outputs2 = Ask(dialogs, kOutputs2);
    options.RelayMap.at(0) = OpticalSwitchByte(outputs1);
    options.RelayMap.at(1) = OpticalSwitchByte(outputs2);
}

void AskOpticalSwitches(Dialogs& dialogs, FittedOptions& options) {
    // Only 1 means two switches; any other number, however odd, means one.
    const std::int16_t twoSwitches =
        ReadInt16(dialogs.InputBox({QuestionId::TwoSwitches, prompts::kTwoSwitches, "", "0"}),
                  "Two Optical Switches");
    if (twoSwitches == 1)
        AskTwoOpticalSwitches(dialogs, options);
    else
        AskOneOpticalSwitch(dialogs, options);
}

void AskPrismSwitches(Dialogs& dialogs, FittedOptions& options) {
    const std::int16_t count = Ask(dialogs, kPrismCount);
    // A switch beyond the count is type 0. Type 4 is taken although the prompt lists three.
    std::array<int, 6> types{};
    for (int n = 1; n <= count; ++n) {
        const std::string prompt = prompts::PrismType(n);
        const std::string field = "Prism Switch " + std::to_string(n) + " Type";
        types.at(static_cast<std::size_t>(n - 1)) =
            Ask(dialogs, {{QuestionId::PrismType, prompt, "", "1", n}, 1, kMaxPrismType, field});
    }
    // Two switches a byte, the first of the pair in the high four bits.
    for (std::size_t pair = 0; pair < 3; ++pair)
        options.RelayMap.at(pair) =
            static_cast<std::uint8_t>(16 * types.at(2 * pair) + types.at(2 * pair + 1));
}

}  // namespace

bool IsConfigurable(std::int16_t model) {
    return model == kRelayBoard || model == kOpticalBoard || model == kPrismBoard ||
           model == kTwoOpticalBoard;
}

FittedOptions AskFittedOptions(Dialogs& dialogs, const NonVolRecord& entry) {
    FittedOptions options{entry.RelayMap, entry.Expand};
    if (entry.Model == kRelayBoard)
        AskRelayCount(dialogs, options);
    else if (entry.Model == kOpticalBoard)
        AskOpticalSwitches(dialogs, options);
    else if (entry.Model == kPrismBoard)
        AskPrismSwitches(dialogs, options);
    else if (entry.Model == kTwoOpticalBoard)
        AskTwoOpticalSwitches(dialogs, options);
    return options;
}

}  // namespace telk
