#pragma once

#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "catalogue/ModelCatalogue.h"
#include "cli/Cli.h"
#include "support/ScriptedPorts.h"

namespace telk::testing {

/// What one run of the command line returned and wrote.
struct CliResult {
    int status = -1;
    std::string out;
    std::string err;
};

/// Runs the command line on the fixed day of FixedClock, without waiting.
inline CliResult RunCommandLine(std::vector<std::string> args) {
    std::ostringstream out;
    std::ostringstream err;
    FixedClock clock;
    CountingWaiter waiter;
    CliResult result;
    result.status = RunCli(std::move(args), out, err, CliPorts{&clock, &waiter});
    result.out = out.str();
    result.err = err.str();
    return result;
}

/// The catalogue of the day the command line runs on.
inline const ModelCatalogue& Catalogue() {
    static const ModelCatalogue catalogue = ModelCatalogue::Build(FixedClock().today);
    return catalogue;
}

}  // namespace telk::testing
