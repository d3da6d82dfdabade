#pragma once

#include <iosfwd>
#include <string>

#include "cli/BoardSession.h"
#include "cli/Cli.h"

namespace telk {

struct ReadOptions {
    bool json = false;
    std::string report;
};

/// `read`: reads the board and prints its report, or its record and odometers as JSON; also
/// writes the report file when `options.report` names one.
int ReadCommand(const GlobalOptions& global, const ReadOptions& options, const CliPorts& ports,
                std::ostream& out, std::ostream& err);

}  // namespace telk
