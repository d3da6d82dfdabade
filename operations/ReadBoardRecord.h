#pragma once

#include "station/Station.h"

namespace telk {

/// Reads the board into ReadRecord, fills the boxes and ReportText (or the placeholders after
/// a failure), then shows the relay odometers.
void ReadBoardRecord(Station& station);
/// Menu "Read Non-Vol Data": ReadBoardRecord, then "Read Data Complete!".
void MenuReadNV(Station& station);

}  // namespace telk
