#pragma once

#include "operations/OperationResult.h"
#include "station/Station.h"

namespace telk {

/// Reads the board into ReadRecord, fills the boxes and ReportText (or the placeholders after
/// a failure), then shows the relay odometers. The result holds the read and odometer calls,
/// the record read (only when the read succeeded) and the counts; DriverFailure when either
/// call failed.
OperationResult ReadBoardRecord(Station& station);
/// Menu "Read Non-Vol Data": ReadBoardRecord, then "Read Data Complete!".
void MenuReadNV(Station& station);

}  // namespace telk
