#pragma once

#include <string_view>

#include "catalogue/ModelCatalogue.h"
#include "station/Station.h"

namespace telk {

/// The Click of the model list: copies the entry `text` selects into ModelRecord, asks the
/// serial number, revision and fitted options, fills the boxes and offers the load. Every
/// failure on the way ends the run with its description in a message box.
void SelectModel(Station& station, const ModelCatalogue& catalogue, std::string_view text);

}  // namespace telk
