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

/// Whether boards of this model code differ from unit to unit (430, 710, 712, 714), so that
/// their options are asked and the load is offered without the read-back check.
bool IsConfigurable(std::int16_t model);

/// Asks the option questions of `entry`'s model code and returns the entry's relay map and
/// expand bytes with the answers in place. An answer out of range is refused with a message
/// and the question is asked again; Cancel or a text that is not a number throws
/// ConversionError. A code that is not configurable asks nothing.
FittedOptions AskFittedOptions(Dialogs& dialogs, const NonVolRecord& entry);

}  // namespace telk
