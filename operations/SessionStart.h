#pragma once

#include "station/Station.h"

namespace telk {

/// Init: asks the bus address, opens the session, asks the slot, fills and shows the list.
void InitSession(Station& station);
/// Appends the catalogue's model names, in its order, to the model list; nothing is cleared.
void FillModelList(Form& form);
/// The board slot prompt (Init and Change Board Number).
void AskBoardSlot(Station& station);
/// The close run once at start-up with the current session; its status is only stored.
void StartupClose(Station& station);

}  // namespace telk
