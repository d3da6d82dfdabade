#pragma once

#include <optional>
#include <string>

#include "operations/OperationResult.h"
#include "station/Station.h"

namespace telk {

/// Init: asks the bus address and the slot, opens the session, takes the slot, fills the
/// model list (once: a later Init leaves it as it is) and shows it. Cancelled, with nothing
/// opened, when either question was cancelled; an empty answer is asked again. DriverFailure
/// when the open failed (the slot is kept); Refused when the slot answer was (the session is
/// open and the list filled all the same).
OperationResult InitSession(Station& station);
/// Appends the catalogue's model names, in its order, to the model list; nothing is cleared.
void FillModelList(Form& form);
/// The board slot prompt (Init and Change Board Number), offering the current slot (1 before
/// the first Init). Refused, with the reason shown, for an answer that is not a whole number
/// (the slot is kept) or outside 0 to 5 (stored anyway); Cancelled, silently, on Cancel.
OperationResult AskBoardSlot(Station& station);
/// The close run once at start-up with the current session; its status is only stored.
void StartupClose(Station& station);
/// Ends the session Init opened (qdswTelk_close). A failure there undoes nothing the session
/// did, so it changes no verdict: its text comes back as a warning for the front end to show.
std::optional<std::string> CloseSession(Station& station);

}  // namespace telk
