#pragma once

#include "station/Station.h"

namespace telk {

/// Lists the relay odometers of ReadRecord's MaxRelays in the odometer box and ReportText.
void ShowRelayOdometers(Station& station);
/// Asks, then resets every relay odometer of the board.
void EraseAllOdometers(Station& station);

}  // namespace telk
