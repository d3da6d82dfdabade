#pragma once

#include <iosfwd>

#include "cli/BoardSession.h"
#include "cli/Cli.h"

namespace telk {

/// `erase-odometers`: reads the board, then resets every relay odometer (journaled), and says
/// how many relays its record gives. Counts that cannot be read first are not erased unless
/// `force` (journaled, the counts as unknown).
int EraseOdometersCommand(const GlobalOptions& global, bool json, bool force, const CliPorts& ports,
                          std::ostream& out, std::ostream& err);

}  // namespace telk
