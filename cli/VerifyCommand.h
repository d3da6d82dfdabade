#pragma once

#include <iosfwd>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "cli/BoardSession.h"
#include "cli/Cli.h"
#include "cli/ProgramCommand.h"
#include "nonvol/NonVolRecord.h"
#include "station/Ports.h"

namespace telk {

/// One place where the board's record differs from another: a field, or one element of an
/// array field.
struct FieldDifference {
    std::string field;                ///< "SerialNumber", "RelayMap"
    std::optional<int> element;       ///< the element of an array field: 3 of RelayMap[3]
    nlohmann::ordered_json board;     ///< the board's value (ID as UTF-8 text)
    nlohmann::ordered_json expected;  ///< the other record's value

    /// How a line of text names the place: "SerialNumber", "RelayMap[3]".
    std::string Place() const;
};

/// Every place where `board` and `other` differ, in record order, arrays element by element.
std::vector<FieldDifference> CompareRecords(const NonVolRecord& board, const NonVolRecord& other);

/// Differences as every JSON document of the command line gives them:
/// [{"field", "element" (arrays only), "board", "expected"}, ...].
nlohmann::ordered_json DifferencesJson(const std::vector<FieldDifference>& differences);

/// What the board is verified against.
struct VerifyTarget {
    /// How the output names it: a record file's name as given, or "what program NAME would
    /// write".
    std::string name;
    /// Who holds the expected value in a line of difference: "record.json has", "program NAME
    /// would write".
    std::string holder;
    /// What program would write carries the day's dates, which a board programmed on another
    /// day holds otherwise; those two fields are then left out, and the output says so.
    bool datesExcepted = false;
    int slot = 0;
};

/// verify: prints whether `board` holds `expected` (each differing place with both values),
/// as text or as JSON. Returns 0 when they are equal, 1 when not.
int PrintVerify(const NonVolRecord& board, NonVolRecord expected, const VerifyTarget& target,
                bool json, std::ostream& out);

/// --dry-run: prints each field that writing `record` over `board` would change, as text or
/// as JSON. Returns 0 when nothing would change, 1 when something would, as diff does.
int PrintDryRun(const NonVolRecord& board, const NonVolRecord& record, bool json,
                std::ostream& out);

/// The options of verify; a model's options come as program's.
struct VerifyOptions {
    std::string target;
    bool json = false;
};

/// verify: the board read and compared with a record file, or with what program would write
/// for a model (the same selection and answers, nothing loaded). Nothing is written or
/// journaled.
int VerifyCommand(const GlobalOptions& global, const VerifyOptions& options, ProgramOptions program,
                  const ProgramFlags& flags, const CliPorts& ports, Clock& clock, std::ostream& out,
                  std::ostream& err);

}  // namespace telk
