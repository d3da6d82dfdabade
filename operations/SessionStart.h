#pragma once

#include <optional>
#include <string>

#include "operations/OperationResult.h"
#include "station/Station.h"

namespace telk {

/// Init: asks the bus address, opens the session, asks the slot, fills and shows the list.
/// DriverFailure when the open failed; Refused when the slot answer was (the session is open
/// and the list filled all the same).
OperationResult InitSession(Station& station);
/// Appends the catalogue's model names, in its order, to the model list; nothing is cleared.
void FillModelList(Form& form);
/// The board slot prompt (Init and Change Board Number). Refused, with the reason shown, for
/// an answer that is not a whole number (the slot is kept) or outside 0 to 5 (stored anyway).
OperationResult AskBoardSlot(Station& station);
/// The close run once at start-up with the current session; its status is only stored.
void StartupClose(Station& station);
/// Ends the session Init opened (qdswTelk_close). A failure there undoes nothing the session
/// did, so it changes no verdict: its text comes back as a warning for the front end to show.
std::optional<std::string> CloseSession(Station& station);

}  // namespace telk
