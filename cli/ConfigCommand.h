#pragma once

#include <iosfwd>

#include "carrier/StationConfig.h"

namespace telk {

/// `config`: the station file that was read and each effective setting with where it came from
/// (an option, the file and its line, or the default), as a table or as JSON. The plant store's
/// password is masked. Returns the exit status.
int ConfigCommand(const StationConfig& settings, bool json, std::ostream& out);

}  // namespace telk
