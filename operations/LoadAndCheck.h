#pragma once

#include <string>

#include "station/Station.h"

namespace telk {

/// Assembles ReadRecord from the boxes, copies it to LoadRecord, downloads it and offers
/// the odometer erase. Throws ConversionError before touching the board when a box does not
/// convert. Returns the download's status.
Status LoadBoardRecord(Station& station);
/// The differences of Model, MaxRelays and SerialNumber between LoadRecord and ReadRecord,
/// one CR LF ended line each; empty when they agree.
std::string CompareLoadedRecord(const Station& station);
/// Load, wait 10 ticks, read back, then the PASS or FAIL box. Throws ConversionError as
/// LoadBoardRecord does. Returns true on PASS.
bool LoadAndCheck(Station& station);
/// Menu "Load Non-Vol Data": LoadAndCheck, with a conversion failure shown to the user.
void MenuLoadNV(Station& station);

}  // namespace telk
