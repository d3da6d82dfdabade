#pragma once

#include "nonvol/NonVolImage.h"
#include "operations/OperationResult.h"
#include "station/Station.h"

namespace telk {

/// What the read's buffer holds before the driver fills it: a pattern no board is programmed
/// with. A read that reports success and leaves it as it was has read nothing.
NonVolImage UnreadImage();

/// Said when the driver reports a read as done but left the record unread.
inline constexpr const char* kNothingRead =
    "Failed reading NonVol: the driver reported success but returned no record";

/// Reads the board into ReadRecord, fills the boxes and ReportText (after a failure every box
/// shows its caption again and ReportText is emptied), then shows the relay odometers. The result
/// holds the read and odometer calls, the record read (only when a record was read: not after a
/// failed read, nor after one that reported success but left UnreadImage() as it was) and the
/// counts; DriverFailure when either call failed or the read returned no record.
OperationResult ReadBoardRecord(Station& station);
/// Menu "Read Non-Vol Data": ReadBoardRecord, then "Read Data Complete!" when it did not fail.
OperationResult MenuReadNV(Station& station);

}  // namespace telk
