#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

#include "catalogue/ModelCatalogue.h"
#include "cli/BoardSession.h"
#include "cli/Cli.h"
#include "cli/CliDialogs.h"
#include "nonvol/NonVolRecord.h"

namespace CLI {
class App;
class Option;
}  // namespace CLI

namespace telk {

/// The options of program; verify takes the model's options among them.
struct ProgramOptions {
    std::string name;
    std::int32_t serial = 0;
    bool serialNext = false;  ///< --serial next: the next free serial of the plant store
    std::int32_t revision = 0;
    std::int32_t relays = 0;
    bool twoSwitches = false;
    std::vector<std::int32_t> inputs;
    std::vector<std::int32_t> outputs;
    std::vector<std::int32_t> prisms;
    bool eraseOdometers = false;
    bool json = false;
    bool dryRun = false;
    bool verifyAll = false;
    bool force = false;
    bool allowDuplicateSerial = false;
};

/// The option flags of program, asked whether they were given.
struct ProgramFlags {
    CLI::Option* serial = nullptr;
    CLI::Option* revision = nullptr;
    CLI::Option* relays = nullptr;
    CLI::Option* twoSwitches = nullptr;
    CLI::Option* inputs = nullptr;
    CLI::Option* outputs = nullptr;
    CLI::Option* prisms = nullptr;
};

/// The option flags are checked against the questions the model asks, before the board is
/// opened; each number was already checked against its question's range as it was parsed.
CliAnswers ProgramAnswers(const ProgramOptions& options, const ProgramFlags& flags,
                          const NonVolRecord& entry);

/// Chooses the model as the window does, answering its questions from the flags. The command
/// line declines the offer to load, so the selection ends with the record prepared in the boxes.
void SelectWithoutLoading(BoardSession& session, const ModelCatalogue& catalogue,
                          const std::string& name);

/// The record that the boxes describe, as a load would write it.
NonVolRecord BoxRecord(BoardSession& session);

/// `program`: prepares the model's record from the options, loads it and checks it; with
/// --dry-run, prints what it would change instead.
int ProgramCommand(const GlobalOptions& global, const ProgramOptions& options,
                   const ProgramFlags& flags, const CliPorts& ports, Clock& clock,
                   std::ostream& out, std::ostream& err);

/// The options of write.
struct WriteOptions {
    std::string file;
    bool eraseOdometers = false;
    bool dryRun = false;
    bool verifyAll = false;
    bool force = false;
    bool json = false;
};

/// `write`: loads a JSON record file, reads it back and checks it; with --dry-run, prints what
/// it would change instead.
int WriteCommand(const GlobalOptions& global, const WriteOptions& options, const CliPorts& ports,
                 std::ostream& out, std::ostream& err);

/// The serial number, revision and option flags of a model, as program takes them; verify
/// takes the same to compare with what program would write.
void AddModelOptions(CLI::App& command, ProgramOptions& options, ProgramFlags& flags);

}  // namespace telk
