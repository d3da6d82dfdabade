#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace telk {

/// The questions the operations ask, word for word, as the window shows them. Nothing
/// recognises a question by these: each is asked with its QuestionId.
namespace prompts {
inline constexpr std::string_view kAddress = "What is the address of UUT";
inline constexpr std::string_view kSlot = "Input TELK's board slot number to be tested, 0 to 5";
inline constexpr std::string_view kSerialNumber = "What is the serial number of the board?";
inline constexpr std::string_view kRevision =
    "What is the board revision of the board?\r\n"
    "(Rev.X = 0,Rev.A = 1, Rev.B = 2, Rev.C = 3,...to Rev.K = 11)";
inline constexpr std::string_view kRelays = "How many RELAY(S) does the LX430 (1 to 4)?";
inline constexpr std::string_view kTwoSwitches =
    "Does the module have 2 optical switched (1 = Yes, 0 = No)?";
inline constexpr std::string_view kInputs = "How many INPUT(S) does the optical switch (1 or 2)?";
inline constexpr std::string_view kOutputs =
    "How many OUTPUTS does the optical switch (1,2,3,...to 16)?";
inline constexpr std::string_view kInputs1 =
    "How many INPUT(S) does the optical switch 1 (1 or 2)?";
inline constexpr std::string_view kOutputs1 =
    "How many OUTPUTS does the optical switch 1 (1,2,3,...to 16)?";
inline constexpr std::string_view kInputs2 = "How many INPUT(S) does the optical switch 2(1 or 2)?";
inline constexpr std::string_view kOutputs2 =
    "How many OUTPUTS does the optical switch 2 (1,2,3,...to 16)?";
inline constexpr std::string_view kPrismCount = "How prism switches are installed (1 to 6)?";
/// The type question of prism switch `n` (1 to 6).
std::string PrismType(int n);
inline constexpr std::string_view kEraseOdometers = "Do you want to erase the Relay Odometer?";
/// The load question, which names what it is about to write: "Load LX520A, serial 2001,
/// Rev. 3 into slot 1?". `model` is the model's name, or "model 10520" when no name is known.
std::string LoadConfirm(std::string_view model, std::int32_t serialNumber, std::int32_t revision,
                        std::int32_t slot);
/// What a window says of a revision answer outside the revisions the question offers.
inline constexpr std::string_view kRevisionNotOffered =
    "' is not one of the revisions offered: 0 to 11, or Rev.X to Rev.K.";
}  // namespace prompts

/// The beginnings of the failure messages that a driver status follows.
namespace captions {
inline constexpr std::string_view kInitError = "TELK Init Error = ";
inline constexpr std::string_view kReadFailed = "Failed reading NonVol, Error = ";
inline constexpr std::string_view kLoadFailed = "Failed loading NonVol, Error = ";
inline constexpr std::string_view kEraseFailed = "Failed erasing the relay odometers, Error = ";
/// Said by the command line only: the window lists the driver's own text in the odometer box.
inline constexpr std::string_view kOdometersFailed = "Failed reading the relay odometers, Error = ";
}  // namespace captions

}  // namespace telk
