#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "nonvol/NonVolRecord.h"
#include "operations/OperationResult.h"
#include "operations/WriteJournal.h"
#include "station/Station.h"

namespace telk {

/// What a load's verdict box says first when the board could not be read back after the
/// download: a driver failure, neither PASS nor FAIL.
inline constexpr std::string_view kNotReadBack =
    "NonVol Load/Check NOT complete: the board could not be read back after the load, so what "
    "it holds is not known.";

/// The record the boxes describe, as a load would write it onto the board whose record is
/// `board` (its check sum and sixteenth user byte are kept); nothing is written. Throws
/// ConversionError naming the box that does not convert.
NonVolRecord AssembleBoxRecord(const Station& station,
                               const std::optional<NonVolImage>& board = std::nullopt);
/// Assembles the record the boxes describe and loads it as the overload below does. A box
/// that does not convert gives Verdict::Refused before anything is written or asked.
OperationResult LoadBoardRecord(Station& station, const LoadOptions& options = {});
/// Loads `record` as it is: the odometer erase is asked first (before the board's lock is
/// taken), then it becomes ReadRecord and LoadRecord and is downloaded, and the counts are
/// reset when the answer was Yes and the download succeeded. The result holds the download and
/// reset calls and the record written; DriverFailure when either failed. The write is one
/// WriteTransaction: when the board's lock cannot be taken or the journal cannot be written
/// (`untraced`), or the board's present record cannot be read first (`boardUnread`, unless
/// `force`), the result is Refused and nothing is written or asked.
OperationResult LoadBoardRecord(Station& station, const NonVolRecord& record,
                                const LoadOptions& options = {});
/// The differences of Model, MaxRelays and SerialNumber between LoadRecord and ReadRecord,
/// a line each; empty when they agree.
std::vector<std::string> CompareLoadedRecord(const Station& station);
/// The box that closes a check: PASS, or FAIL followed by the lines of `differences`.
std::string CheckText(const std::vector<std::string>& differences);
/// Load (from the boxes), wait 10 ticks, read back, then the PASS or FAIL box, shown once the
/// journal's entry has ended and the board's lock is let go. The result is Pass or Fail,
/// DriverFailure when the download, the erase or the read-back failed (the odometer list
/// beside the read-back decides nothing), or Refused as LoadBoardRecord says. A read-back that
/// failed has no differences: its box says kNotReadBack and the driver's text.
/// Every field is compared: the three CompareLoadedRecord names in its words, then each other
/// differing element as "Field: written -> read back", then each byte of the image that no
/// field holds as "Image byte N: written -> read back". The check sum and the sixteenth user
/// byte, which no box holds, are the board's own as the write first read them. The whole
/// sequence is one transaction, traced by the station's journal as one write.
OperationResult LoadAndCheck(Station& station, const LoadOptions& options = {});
/// The same sequence for a record given whole, with no box read.
OperationResult LoadAndCheck(Station& station, const NonVolRecord& record,
                             const LoadOptions& options = {});
/// Menu "Load Non-Vol Data": the record the boxes describe (a box that does not convert is
/// shown and nothing is asked), the question "Load model M, serial S into slot N?" (No by
/// default; No gives Cancelled), then LoadAndCheck, with a refused journal shown to the user.
OperationResult MenuLoadNV(Station& station);

}  // namespace telk
