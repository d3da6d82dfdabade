#pragma once

#include <string>
#include <vector>

#include "nonvol/NonVolRecord.h"
#include "operations/OperationResult.h"
#include "station/Station.h"

namespace telk {

/// Assembles the record the boxes describe and loads it as the overload below does. A box
/// that does not convert gives Verdict::Refused before anything is written or asked.
OperationResult LoadBoardRecord(Station& station);
/// Loads `record` as it is: it becomes ReadRecord and LoadRecord, is downloaded, and the
/// odometer erase is offered. The result holds the download and reset calls and the record
/// written; DriverFailure when either failed.
OperationResult LoadBoardRecord(Station& station, const NonVolRecord& record);
/// The differences of Model, MaxRelays and SerialNumber between LoadRecord and ReadRecord,
/// one CR LF ended line each; empty when they agree.
std::string CompareLoadedRecord(const Station& station);
/// The box that closes a check: PASS, or FAIL followed by the lines of `differences`.
std::string CheckText(const std::vector<std::string>& differences);
/// Load (from the boxes), wait 10 ticks, read back, then the PASS or FAIL box. The result is
/// Pass or Fail, DriverFailure when the download, the erase or the read-back failed (the
/// odometer list beside the read-back decides nothing), or Refused as LoadBoardRecord says.
OperationResult LoadAndCheck(Station& station);
/// The same sequence for a record given whole, with no box read.
OperationResult LoadAndCheck(Station& station, const NonVolRecord& record);
/// Menu "Load Non-Vol Data": LoadAndCheck, with a refused box shown to the user.
void MenuLoadNV(Station& station);

}  // namespace telk
