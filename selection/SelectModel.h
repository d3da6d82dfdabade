#pragma once

#include <string_view>

#include "catalogue/ModelCatalogue.h"
#include "operations/OperationResult.h"
#include "station/Station.h"

namespace telk {

/// The Click of the model list: copies the entry `text` selects into ModelRecord, asks the
/// serial number (starting empty; an empty answer is asked again), revision and fitted
/// options, fills the boxes and offers the load, whose default answer is No. An answer or a
/// box that does not convert ends the run with its description in a message box (Refused).
/// Cancelled, silently and with the boxes as they were, when the serial number question is
/// cancelled; Cancelled when the offer is declined, with the prepared record left in the
/// boxes; otherwise the result of the load it ran.
OperationResult SelectModel(Station& station, const ModelCatalogue& catalogue,
                            std::string_view text);

}  // namespace telk
