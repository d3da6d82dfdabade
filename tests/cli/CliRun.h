#pragma once

#include <algorithm>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "cli/Cli.h"
#include "support/CatalogueRecords.h"
#include "support/ScriptedPorts.h"
#include "support/TempFolder.h"

namespace telk::testing {

/// What one run of the command line returned and wrote.
struct CliResult {
    int status = -1;
    std::string out;
    std::string err;
};

/// The journal of a run that names none: a fresh one for each run, never the default one in the
/// home folder of whoever runs the tests, so that no run finds the serial numbers of another
/// test's boards in it.
inline std::string TestJournal() {
    static const TempFolder folder;
    static int runs = 0;
    return (folder / ("journal-" + std::to_string(++runs) + ".jsonl")).string();
}

/// `text` with each line ended by CR LF, as a report file keeps the report that standard
/// output ends with the system's line ends.
inline std::string WithCrLf(const std::string& text) {
    std::string lines;
    for (const char c : text) {
        if (c == '\n') lines += '\r';
        lines += c;
    }
    return lines;
}

/// Runs the command line on the fixed day of FixedClock, without waiting. A run given no
/// --journal keeps the test program's own journal.
inline CliResult RunCommandLine(std::vector<std::string> args) {
    if (std::find(args.begin(), args.end(), "--journal") == args.end())
        args.insert(args.begin(), {"--journal", TestJournal()});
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

}  // namespace telk::testing
