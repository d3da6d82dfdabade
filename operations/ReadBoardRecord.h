#pragma once

#include <vector>

#include "nonvol/NonVolImage.h"
#include "operations/OperationResult.h"
#include "station/Station.h"

namespace telk {

/// What the read's buffer holds before the driver fills it: a pattern no board is programmed
/// with. A read that reports success and leaves it as it was has read nothing.
NonVolImage UnreadImage();
/// The second pattern, every bit of UnreadImage() turned over: a read that returned exactly
/// UnreadImage() is made again into this one, so that a board that does hold the first pattern
/// still reads as what it holds.
NonVolImage SecondUnreadImage();

/// One read of the board's image as the driver left it.
struct ImageRead {
    /// The status of the last ReadNonvol call made.
    Status status = 0;
    /// The buffer as the driver left it, even after a failure.
    NonVolImage image{};
    /// The driver wrote into the buffer: it is not the pattern it was given.
    bool filled = false;
    /// Every ReadNonvol call made (one, or two when the first returned its pattern).
    std::vector<DriverCallStatus> calls;

    /// A record was read: the call succeeded and filled the buffer.
    bool Read() const { return status == 0 && filled; }
};

/// Reads the board's image into UnreadImage(); when the driver reports success and the buffer
/// still holds that pattern, reads again into SecondUnreadImage(): a buffer left as it was
/// both times was never filled, one that holds the first pattern both times is the board's.
ImageRead ReadBoardImage(Station& station);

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
