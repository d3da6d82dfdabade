#pragma once

#include <string>
#include <vector>

#include "nonvol/NonVolRecord.h"
#include "operations/OperationResult.h"
#include "operations/WriteJournal.h"
#include "station/Station.h"

namespace telk {

/// The record the boxes describe, as a load would write it; nothing is written. Throws
/// ConversionError naming the box that does not convert.
NonVolRecord AssembleBoxRecord(const Station& station);
/// Assembles the record the boxes describe and loads it as the overload below does. A box
/// that does not convert gives Verdict::Refused before anything is written or asked.
OperationResult LoadBoardRecord(Station& station, const LoadOptions& options = {});
/// Loads `record` as it is: it becomes ReadRecord and LoadRecord, is downloaded, and the
/// odometer erase is offered unless the download failed. The result holds the download and reset
/// calls and the record written; DriverFailure when either failed. The station's journal traces the
/// write; when it cannot, the result is Refused (`untraced`) and nothing is written or asked.
OperationResult LoadBoardRecord(Station& station, const NonVolRecord& record,
                                const LoadOptions& options = {});
/// The differences of Model, MaxRelays and SerialNumber between LoadRecord and ReadRecord,
/// a line each; empty when they agree.
std::vector<std::string> CompareLoadedRecord(const Station& station);
/// The box that closes a check: PASS, or FAIL followed by the lines of `differences`.
std::string CheckText(const std::vector<std::string>& differences);
/// Load (from the boxes), wait 10 ticks, read back, then the PASS or FAIL box. The result is
/// Pass or Fail, DriverFailure when the download, the erase or the read-back failed (the
/// odometer list beside the read-back decides nothing), or Refused as LoadBoardRecord says.
/// With `verifyAll` every field is compared, each differing one a line "Field: written ->
/// read back"; otherwise the three fields CompareLoadedRecord compares. The station's
/// journal traces the whole sequence as one write.
OperationResult LoadAndCheck(Station& station, const LoadOptions& options = {});
/// The same sequence for a record given whole, with no box read.
OperationResult LoadAndCheck(Station& station, const NonVolRecord& record,
                             const LoadOptions& options = {});
/// Menu "Load Non-Vol Data": the record the boxes describe (a box that does not convert is
/// shown and nothing is asked), the question "Load model M, serial S into slot N?" (No by
/// default; No gives Cancelled), then LoadAndCheck, with a refused journal shown to the user.
OperationResult MenuLoadNV(Station& station);

}  // namespace telk
