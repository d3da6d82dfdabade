#pragma once

#include <cstdint>
#include <string_view>

#include "operations/OperationResult.h"
#include "station/Station.h"

namespace telk {

/// The most relays whose odometers are read; a board claiming more is refused.
inline constexpr std::int32_t kMaxOdometerRelays = 256;
/// What a read says of a board with more relays than that.
inline constexpr std::string_view kTooManyRelays = "Max relays > 256. Cannot read odometers!";

/// What the odometer box and the report say, followed by the driver's text in parentheses, in
/// place of counts the driver could not read.
inline constexpr std::string_view kOdometersNotRead = "Odometers: not read";

/// Lists the relay odometers of ReadRecord's MaxRelays in the odometer box and ReportText.
/// The result holds the odometer call and the counts; a failed call is DriverFailure, lists no
/// count and says kOdometersNotRead with the driver's text instead.
OperationResult ShowRelayOdometers(Station& station);
/// The odometer question ("Do you want to erase the Relay Odometer?", No by default).
bool AskEraseOdometers(Station& station, bool afterFailedLoad = false);
/// Resets every relay odometer of the board without asking; a failed reset is said at once.
OperationResult ResetAllOdometers(Station& station);
/// Asks, then resets every relay odometer of the board: Cancelled when answered No.
/// `afterFailedLoad` asks it as the question that follows a download that failed.
OperationResult EraseAllOdometers(Station& station, bool afterFailedLoad = false);
/// The same question and reset as a write of its own, not part of a load: one WriteTransaction,
/// which journals every counter of the board before and after the reset; Refused, with no
/// reset, as WriteTransaction::Start and Begin say: counts that cannot be read first are not
/// erased unless `force`.
OperationResult EraseOdometersAlone(Station& station, bool force = false);

}  // namespace telk
