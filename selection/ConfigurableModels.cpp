#include "selection/ConfigurableModels.h"

#include <cstddef>
#include <string>
#include <string_view>

#include "nonvol/TextNumber.h"

namespace telk {
namespace {

constexpr std::int16_t kRelayBoard = 430;
constexpr std::int16_t kOpticalBoard = 710;
constexpr std::int16_t kTwoOpticalBoard = 712;
constexpr std::int16_t kPrismBoard = 714;

// The relay map and expand bytes of one fitted relay of a 430 board.
constexpr std::uint8_t kFittedRelayMap = 191;
constexpr std::uint8_t kFittedRelayExpand = 22;
// An optical switch's relay map byte is this plus its outputs count.
constexpr int kOpticalSwitchBase = 32;

struct Question {
    std::string prompt;
    std::string_view title;
    std::string_view defaultText;
    std::string field;  // names the answer when it is not a number
};

// Asks until the answer lies in [low, high]. A refused answer is never used; only Cancel or
// a text that is not a number ends the questions.
std::int16_t AskInRange(Dialogs& dialogs, const Question& question, int low, int high) {
    for (;;) {
        const std::int16_t answer =
            ReadInt16(dialogs.InputBox(question.prompt, question.title, question.defaultText),
                      question.field);
        if (answer >= low && answer <= high) return answer;
        dialogs.MessageBox("Incorrect value, Retry Again");
    }
}

std::uint8_t OpticalSwitchByte(std::int16_t outputs) {
    return static_cast<std::uint8_t>(kOpticalSwitchBase + outputs);
}

void AskRelayCount(Dialogs& dialogs, FittedOptions& options) {
    const std::int16_t relays = AskInRange(
        dialogs, {"How many RELAY(S) does the LX430 (1 to 4)?", "LX430", "4", "Relay Count"}, 1,
        4);
    for (std::size_t i = 0; i < static_cast<std::size_t>(relays); ++i) {
        options.RelayMap.at(i) = kFittedRelayMap;
        options.Expand.at(i) = kFittedRelayExpand;
    }
}

void AskOneOpticalSwitch(Dialogs& dialogs, FittedOptions& options) {
    // The inputs count is asked and bounded, but no byte of the record holds it.
    AskInRange(dialogs,
               {"How many INPUT(S) does the optical switch (1 or 2)?", "", "1",
                "Optical Switch Inputs"},
               1, 2);
    const std::int16_t outputs = AskInRange(
        dialogs,
        {"How many OUTPUTS does the optical switch (1,2,3,...to 16)?", "", "1",
         "Optical Switch Outputs"},
        1, 16);
    options.RelayMap.at(0) = OpticalSwitchByte(outputs);
}

void AskTwoOpticalSwitches(Dialogs& dialogs, FittedOptions& options) {
    constexpr std::string_view title = "LX712";
    AskInRange(dialogs,
               {"How many INPUT(S) does the optical switch 1 (1 or 2)?", title, "1",
                "Optical Switch 1 Inputs"},
               1, 2);
    const std::int16_t outputs1 = AskInRange(
        dialogs,
        {"How many OUTPUTS does the optical switch 1 (1,2,3,...to 16)?", title, "1",
         "Optical Switch 1 Outputs"},
        1, 16);
    AskInRange(dialogs,
               {"How many INPUT(S) does the optical switch 2(1 or 2)?", title, "1",
                "Optical Switch 2 Inputs"},
               1, 2);
    const std::int16_t outputs2 = AskInRange(
        dialogs,
        {"How many OUTPUTS does the optical switch 2 (1,2,3,...to 16)?", title, "1",
         "Optical Switch 2 Outputs"},
        1, 16);
    options.RelayMap.at(0) = OpticalSwitchByte(outputs1);
    options.RelayMap.at(1) = OpticalSwitchByte(outputs2);
}

void AskOpticalSwitches(Dialogs& dialogs, FittedOptions& options) {
    // Only 1 means two switches; any other number, however odd, means one.
    const std::int16_t twoSwitches =
        ReadInt16(dialogs.InputBox("Does the module have 2 optical switched (1 = Yes, 0 = No)?",
                                   "", "0"),
                  "Two Optical Switches");
    if (twoSwitches == 1)
        AskTwoOpticalSwitches(dialogs, options);
    else
        AskOneOpticalSwitch(dialogs, options);
}

void AskPrismSwitches(Dialogs& dialogs, FittedOptions& options) {
    const std::int16_t count = AskInRange(
        dialogs, {"How prism switches are installed (1 to 6)?", "", "1", "Prism Switch Count"},
        1, 6);
    // A switch beyond the count is type 0. Type 4 is taken although the prompt lists three.
    std::array<int, 6> types{};
    for (int n = 1; n <= count; ++n) {
        const std::string number = std::to_string(n);
        types.at(static_cast<std::size_t>(n - 1)) = AskInRange(
            dialogs,
            {"What type of prism switch for Switch " + number +
                 "?\r\nSPST = 1\r\nDPST = 2\r\nTransfer = 3",
             "", "1", "Prism Switch " + number + " Type"},
            1, 4);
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
