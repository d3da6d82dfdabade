#pragma once

#include <array>
#include <cstdint>

#include "nonvol/NonVolRecord.h"
#include "station/Ports.h"

namespace telk {

/// The relay map and expand bytes that a board's fitted options decide.
struct FittedOptions {
    std::array<std::uint8_t, 20> RelayMap{};
    std::array<std::uint8_t, 6> Expand{};
};

/// The model codes whose boards differ from unit to unit: a relay board with 1 to 4 relays,
/// an optical board with one or two switches, one with two, and a prism board.
inline constexpr std::int16_t kRelayBoard = 430;
inline constexpr std::int16_t kOpticalBoard = 710;
inline constexpr std::int16_t kTwoOpticalBoard = 712;
inline constexpr std::int16_t kPrismBoard = 714;

/// The largest answers the option questions accept; the least is 1 for each.
inline constexpr int kMaxRelayCount = 4;
inline constexpr int kMaxSwitchInputs = 2;
inline constexpr int kMaxSwitchOutputs = 16;
inline constexpr int kMaxPrismSwitches = 6;
inline constexpr int kMaxPrismType = 4;

/// Whether boards of this model code differ from unit to unit (430, 710, 712, 714), so that
/// their options are asked.
bool IsConfigurable(std::int16_t model);

/// Asks the option questions of `entry`'s model code and returns the entry's relay map and
/// expand bytes with the answers in place. An answer out of range is refused with a message
/// and the question is asked again; Cancel or a text that is not a number throws
/// ConversionError. A code that is not configurable asks nothing.
FittedOptions AskFittedOptions(Dialogs& dialogs, const NonVolRecord& entry);

}  // namespace telk
