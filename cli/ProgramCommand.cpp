/*
 * Runs the `program` and `write` commands and registers the model options they share.
 * ProgramCommand first refuses conflicting options, then claims a serial from the plant feed
 * before any board is opened. Next it turns the options into dialog answers with ProgramAnswers,
 * opens a BoardSession and selects the model without loading it, so the prepared record sits in
 * the boxes. A dry run then compares that record with a fresh board read. Otherwise LoadAndCheck
 * writes the record and ReportCheck reports it. WriteCommand takes its record from a file and
 * skips model selection, while AddModelOptions fills the flag pointers that ProgramAnswers later
 * asks whether each option was given.
 */
#include "cli/ProgramCommand.h"

#include <CLI/CLI.hpp>
#include <limits>
#include <ostream>
#include <utility>

#include "cli/HistoryCommand.h"
#include "cli/OptionChecks.h"
#include "cli/PlantFeed.h"
#include "cli/VerifyCommand.h"
#include "journal/Journal.h"
#include "nonvol/ConversionError.h"
#include "nonvol/TextNumber.h"
#include "operations/LoadAndCheck.h"
#include "operations/WriteJournal.h"
#include "platform/Utf8Path.h"
#include "selection/ConfigurableModels.h"
#include "selection/SelectModel.h"

namespace telk {
namespace {

// --dry-run: the fields that writing `record` would change on the board as it stands. The
// board is read, nothing is written and nothing is journaled.
int DryRun(BoardSession& session, const NonVolRecord& record, bool json, std::ostream& out,
           std::ostream& err) {
    const OperationResult read = session.Read();
    session.WarnOdometers(read, err);
    // Unlike the program dry run, the file's record is compared as it stands, its check sum
    // included.
    return PrintDryRun(read.readBack.value(), record, json, out);
}

}  // namespace

// Copies the options into answers, and refuses any flag the model code does not use and any list
// longer than the model takes.
CliAnswers ProgramAnswers(const ProgramOptions& options, const ProgramFlags& flags,
                          const NonVolRecord& entry) {
    CliAnswers answers;
    answers.serialNumber = options.serial;
    answers.revision = options.revision;

    const std::int16_t code = entry.Model;
    // An LX710-style optical board has two switches only with --two-switches; for example, an
    // optical board without it gets switches = 1, so "--inputs 1,2" is refused with "takes at most
    // 1 value, not 2".
    const bool twoSwitches =
        code == kTwoOpticalBoard || (code == kOpticalBoard && options.twoSwitches);
    const std::string model = options.name + " (model code " + Decimal(code) + ")";
    // This tests whether the flag was given, not its value, so even a flag given with its default
    // value is refused for a model that does not ask it.
    const auto onlyFor = [&](const CLI::Option* flag, bool applies) {
        if (flag->count() > 0 && !applies)
            InputError(flag->get_name() + " does not apply to " + model);
    };
    onlyFor(flags.relays, code == kRelayBoard);
    // Only the single-switch optical board asks this; the two-switch code already has two.
    onlyFor(flags.twoSwitches, code == kOpticalBoard);
    onlyFor(flags.inputs, code == kOpticalBoard || code == kTwoOpticalBoard);
    onlyFor(flags.outputs, code == kOpticalBoard || code == kTwoOpticalBoard);
    onlyFor(flags.prisms, code == kPrismBoard);

    const auto atMost = [&](const CLI::Option* flag, const std::vector<std::int32_t>& values,
                            std::size_t most) {
        if (values.size() > most)
            InputError(flag->get_name() + ": " + model + " takes at most " + Decimal(most) +
                       " value" + (most == 1 ? "" : "s") + ", not " + Decimal(values.size()));
        return values;
    };
    const std::size_t switches = twoSwitches ? 2 : 1;
    // Without --relays, the relay answer keeps CliAnswers' own initial value rather than taking
    // the option's 0.
    if (flags.relays->count() > 0) answers.relays = options.relays;
    answers.twoSwitches = options.twoSwitches;
    answers.inputs = atMost(flags.inputs, options.inputs, switches);
    answers.outputs = atMost(flags.outputs, options.outputs, switches);
    // Prism lists are bounded by kMaxPrismSwitches whatever the switch count.
    answers.prismTypes = atMost(flags.prisms, options.prisms, kMaxPrismSwitches);
    answers.eraseOdometers = options.eraseOdometers;
    answers.allowDuplicateSerial = options.allowDuplicateSerial;
    return answers;
}

// A refusal is the user's input error; Cancelled is the expected end, because the command line
// declines the load; any other verdict means the board was loaded and fails with kExitDriver.
void SelectWithoutLoading(BoardSession& session, const ModelCatalogue& catalogue,
                          const std::string& name) {
    const OperationResult selection = SelectModel(session.station(), catalogue, name);
    if (selection.verdict == Verdict::Refused) InputError(TerminalText(selection.refusal));
    if (selection.verdict != Verdict::Cancelled)
        throw CommandFailure(kExitDriver, "internal error: the model selection loaded the board");
}

// Box text that cannot be converted to a record field is reported as an input error carrying the
// conversion's message.
NonVolRecord BoxRecord(BoardSession& session) {
    try {
        return AssembleBoxRecord(session.station());
    } catch (const ConversionError& error) {
        InputError(TerminalText(error.what()));
    }
}

int ProgramCommand(const GlobalOptions& global, const ProgramOptions& options,
                   const ProgramFlags& flags, const CliPorts& ports, Clock& clock,
                   std::ostream& out, std::ostream& err) {
    const int entry = FindModelEntry(options.name);
    const ModelCatalogue catalogue = BuildCatalogue(clock);
    // This is checked before the claim below, so a dry run never reaches the store.
    if (options.serialNext && options.dryRun)
        InputError(
            "--serial next claims a serial number, which --dry-run never does; give the "
            "serial number");
    // The claimed serial goes into this copy, and ProgramAnswers reads the copy, so the caller's
    // options stay unchanged.
    ProgramOptions given = options;
    // The serial is claimed in the plant store before the board is opened, so that no store
    // statement runs while the board's lock is held.
    if (!options.dryRun && global.plant) {
        ClaimRequest claim;
        // With --serial next the serial stays empty, and ClaimSerial picks the scope's next free
        // one.
        if (!options.serialNext) claim.serial = options.serial;
        claim.model = options.name;
        claim.resource = ResourceName(global.address);
        claim.slot = global.slot;
        // The station's configured name wins; StationName() is used only when none is set.
        claim.station =
            global.settings.name.value.empty() ? StationName() : global.settings.name.value;
        claim.journal = JournalFile(PathFromUtf8(global.journal));
        given.serial = global.plant->ClaimSerial(claim);
        // With --json the record read back names it.
        if (options.serialNext && !options.json) out << "Serial " << given.serial << "\n";
    } else if (options.serialNext) {
        // Reached only with no plant store, since next combined with --dry-run was refused above.
        InputError("--serial next takes the next serial number from the plant store");
    }
    // A dry run is not journaled, because it writes nothing.
    BoardSession session(global, ProgramAnswers(given, flags, catalogue.Entry(entry)), ports,
                         options.dryRun ? Journaled::No : Journaled::Yes, &err);
    session.Init(err);
    // Model selection fills the boxes, which the dry run reads and the load writes, so it must
    // come first.
    SelectWithoutLoading(session, catalogue, options.name);
    if (options.dryRun) {
        // The boxes are read before the board, whose read fills them; the check sum and the
        // sixteenth user byte are the board's, as the write would keep them.
        NonVolRecord record = BoxRecord(session);
        // The boxes are read before the board because this read fills the boxes with the board's
        // values.
        const OperationResult read = session.Read();
        session.WarnOdometers(read, err);
        record.CheckSum = read.readBack->CheckSum;
        // Taking the check sum and the last of the sixteen user bytes from the board keeps them
        // from showing as changes.
        record.UserDataArea.back() = read.readBack->UserDataArea.back();
        return PrintDryRun(read.readBack.value(), record, options.json, out);
    }
    LoadOptions load;
    load.action = WriteAction::Program;
    load.model = options.name;
    load.eraseExpected = options.eraseOdometers;
    load.force = options.force;
    return ReportCheck(session, LoadAndCheck(session.station(), load), options.eraseOdometers, out,
                       err, options.json);
}

int WriteCommand(const GlobalOptions& global, const WriteOptions& options, const CliPorts& ports,
                 std::ostream& out, std::ostream& err) {
    // The file is loaded before the session opens, so a bad file fails before the board is
    // touched.
    const NonVolRecord record = LoadRecordFile(options.file);
    CliAnswers answers;
    answers.eraseOdometers = options.eraseOdometers;
    BoardSession session(global, std::move(answers), ports,
                         options.dryRun ? Journaled::No : Journaled::Yes, &err);
    session.Init(err);
    // The file's record is compared with the board without selecting a model.
    if (options.dryRun) return DryRun(session, record, options.json, out, err);
    LoadOptions load;
    load.action = WriteAction::Write;
    load.eraseExpected = options.eraseOdometers;
    load.force = options.force;
    return ReportCheck(session, LoadAndCheck(session.station(), record, load),
                       options.eraseOdometers, out, err, options.json);
}

void AddModelOptions(CLI::App& command, ProgramOptions& options, ProgramFlags& flags) {
    // A list flag takes one argument, its values separated by commas; given again, it adds more.
    const auto list = [](CLI::Option* option, std::int64_t low, std::int64_t high) {
        // With a ',' delimiter, "--inputs 1,2" gives two values; expected(1, -1) lets a repeated
        // flag add more, and allow_extra_args(false) stops the flag from taking the following
        // words; every value is checked against [low, high].
        return option->delimiter(',')->expected(1, -1)->allow_extra_args(false)->check(
            WholeNumberIn(low, high));
    };
    // Covers the whole 32-bit range so that the cast in the --serial callback below always fits.
    const CLI::Validator number = WholeNumberIn(std::numeric_limits<std::int32_t>::min(),
                                                std::numeric_limits<std::int32_t>::max());
    flags.serial = command
                       .add_option_function<std::string>(
                           "--serial",
                           [&options](const std::string& text) {
                               // "next" sets serialNext and leaves `serial` at what it held; any
                               // other text has already passed the range check, so stoll and the
                               // cast keep its value.
                               options.serialNext = text == "next";
                               if (!options.serialNext)
                                   options.serial = static_cast<std::int32_t>(std::stoll(text));
                           },
                           "serial number, or next: the next free one of the plant store")
                       ->type_name("N|next")
                       ->check(CLI::Validator(
                           [number](std::string& text) {
                               // In CLI11 an empty string from a validator means success, so
                               // "next" passes and every other text goes to the number check.
                               return text == "next" ? std::string() : number(text);
                           },
                           "N|next"));
    // The window takes any 16-bit revision and lets the load refuse what the byte field cannot
    // hold; here it is refused at once.
    flags.revision =
        command.add_option("--revision", options.revision, "board revision (0 = Rev. X)")
            ->type_name("R")
            ->check(WholeNumberIn(0, 255));
    flags.relays = command.add_option("--relays", options.relays, "relays fitted (LX412L: 1 to 4)")
                       ->type_name("N")
                       ->check(WholeNumberIn(1, kMaxRelayCount));
    flags.twoSwitches =
        command.add_flag("--two-switches", options.twoSwitches, "two optical switches (LX710)");
    flags.inputs = list(command.add_option("--inputs", options.inputs,
                                           "inputs of each optical switch, A[,B] (1 or 2)"),
                        1, kMaxSwitchInputs);
    flags.outputs = list(command.add_option("--outputs", options.outputs,
                                            "outputs of each optical switch, A[,B] (1 to 16)"),
                         1, kMaxSwitchOutputs);
    flags.prisms = list(command.add_option("--prisms", options.prisms,
                                           "type of each prism switch, T1,T2,... (1 to 4; LX714)"),
                        1, kMaxPrismType);
}

}  // namespace telk
