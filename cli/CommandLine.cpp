// The command line as a whole: its option table, the station file's settings under the options,
// the command that runs, and the check of what it printed.

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "carrier/StationConfig.h"
#include "cli/BoardSession.h"
#include "cli/Cli.h"
#include "cli/CliJson.h"
#include "cli/CommandFailure.h"
#include "cli/ConfigCommand.h"
#include "cli/EraseOdometersCommand.h"
#include "cli/HistoryCommand.h"
#include "cli/JournalCommand.h"
#include "cli/ModelsCommand.h"
#include "cli/OptionChecks.h"
#include "cli/PlantFeed.h"
#include "cli/PlantStoreSetting.h"
#include "cli/ProgramCommand.h"
#include "cli/ReadCommand.h"
#include "cli/ReindexCommand.h"
#include "cli/VerifyCommand.h"
#include "journal/History.h"
#include "journal/Journal.h"
#include "nonvol/ConversionError.h"
#include "platform/Utf8Path.h"
#include "station/Questions.h"

namespace telk {
namespace {

// The station file's settings, with the options given on the command line on top of them; the
// options the command reads are then the effective ones.
void ApplyStationConfig(const CLI::App& app, GlobalOptions& global, const CliPorts& ports) {
    // Counts only what was typed on the command line: an option left at its default counts zero,
    // so a default value never overrides the station file.
    const auto given = [&app](const char* name) { return app.get_option(name)->count() > 0; };
    StationConfig config;
    try {
        const std::filesystem::path option = PathFromUtf8(global.config);
        // When the ports name a system station file, that file is searched in place of the
        // program's own, with the --config file searched as well.
        config = LoadStationConfig(ports.systemStationFile
                                       ? FindStationFiles(option, *ports.systemStationFile)
                                       : FindStationFiles(option));
        // The environment is applied before the options so that an option given on the command
        // line wins over both the station file and the environment.
        ApplyEnvironment(config);
        GivenOptions options;
        // Only whether --bench was given is passed on, not its path.
        options.bench = given("--bench");
        if (given("--driver-library")) options.library = PathFromUtf8(global.driverLibrary);
        if (given("--driver-timeout")) options.timeoutSeconds = global.driverTimeout;
        if (given("--journal")) options.journal = PathFromUtf8(global.journal);
        if (given("--address")) options.address = global.address;
        if (given("--slot")) options.slot = global.slot;
        OverrideWithOptions(config, options);
    } catch (const StationConfigError& error) {
        // A station file that cannot be read or understood ends the command as an input error,
        // before anything reaches the board.
        InputError(error.what());
    }
    // From here the effective settings are written back into the options the commands read.
    global.address = config.address.value;
    global.slot = config.slot.value;
    // When --bench was given, a library named in the station file is not carried over, so the
    // simulated carrier is used as asked; --bench and --driver-library cannot both be typed.
    if (!given("--bench") && config.library.value)
        global.driverLibrary = PathToUtf8(*config.library.value);
    global.driverTimeout = config.timeout.value;
    // With no journal in the settings, global.journal keeps the value it already had.
    if (config.journal.value) global.journal = PathToUtf8(*config.journal.value);
    // Moved last, after every value above has been read out of it.
    global.settings = std::move(config);
}

// The start of every line the program writes to standard error; it is taken off again before a
// message goes into a JSON document.
constexpr std::string_view kPrefix = "telk-nonvol-cli: ";

// Standard output passed through, counting what was written: a command that failed under
// --json without printing its document still gets one.
class CountingBuffer final : public std::streambuf {
public:
    // The target is not owned; it must outlive this buffer.
    explicit CountingBuffer(std::streambuf* target) : m_target(target) {}
    // Counts the characters the target accepted, not those offered.
    std::size_t Written() const { return m_written; }

protected:
    // No put area is ever set, so every character written comes through here or through xsputn. An
    // eof argument is a flush request and is answered with success, without counting anything.
    int_type overflow(int_type c) override {
        if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
        // A character the target refused is reported as eof, which sets badbit on the stream;
        // CheckedOutput later sees that.
        if (traits_type::eq_int_type(m_target->sputc(traits_type::to_char_type(c)),
                                     traits_type::eof()))
            return traits_type::eof();
        ++m_written;
        return c;
    }
    std::streamsize xsputn(const char* text, std::streamsize count) override {
        const std::streamsize put = m_target->sputn(text, count);
        // Counts only what the target took; the max keeps a negative count from wrapping the
        // unsigned total.
        m_written += static_cast<std::size_t>(std::max<std::streamsize>(put, 0));
        return put;
    }
    // Forwards flushes, so a flush of the wrapping stream reaches the real standard output.
    int sync() override { return m_target->pubsync(); }

private:
    std::streambuf* m_target;
    // Stays 0 while nothing has been printed, which is how RunCli tells that a failed --json
    // command printed no document.
    std::size_t m_written = 0;
};

// Standard error passed through, its text kept (up to a bound) for that document's message.
class KeptTextBuffer final : public std::streambuf {
public:
    explicit KeptTextBuffer(std::streambuf* target) : m_target(target) {}
    const std::string& Text() const { return m_text; }

protected:
    int_type overflow(int_type c) override {
        if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
        const char text = traits_type::to_char_type(c);
        // Routed through xsputn so that a single character is both kept and passed on, exactly as
        // longer text is.
        return xsputn(&text, 1) == 1 ? c : traits_type::eof();
    }
    std::streamsize xsputn(const char* text, std::streamsize count) override {
        // At most 64 KiB is kept. Once the kept text reaches that size, room is 0: later text
        // still reaches the target but is no longer kept. With 65530 bytes kept and 10 more
        // written, room is 6, so 6 are kept and all 10 are passed on.
        constexpr std::size_t kKept = 64 * 1024;
        const std::size_t room = kKept - std::min(kKept, m_text.size());
        m_text.append(text, std::min(room, static_cast<std::size_t>(count)));
        // The result is what the target accepted, whatever was kept.
        return m_target->sputn(text, count);
    }
    int sync() override { return m_target->pubsync(); }

private:
    std::streambuf* m_target;
    // Grows only up to the bound set in xsputn.
    std::string m_text;
};

// What a run tells the caller beyond its exit status: whether the command was given --json,
// and every driver call made.
struct CommandRun {
    // First set from a plain search of the arguments, then set again from the parsed commands once
    // parsing succeeds.
    bool json = false;
    // Commands add to this through global.calls; RunCli puts it into the failure document it
    // prints itself.
    std::vector<DriverCallStatus> calls;
};

// A full disk or a closed pipe is not a success: whatever the command did, the reader never
// got its result. The command's own status is still said, since the board may have been written.
int CheckedOutput(std::ostream& out, std::ostream& err, int status) {
    // Cleared so that a leftover errno from earlier work is not reported as the reason the write
    // failed.
    errno = 0;
    out.flush();
    // The stream's state includes any earlier failed write, not only this flush: a single refused
    // character anywhere makes the run fail.
    if (out) return status;
    const int reason = errno;
    err << "telk-nonvol-cli: standard output could not be written"
        << (reason != 0 ? std::string(": ") + std::strerror(reason) : std::string())
        << " (the command itself ended with exit status " << status << ")\n";
    err.flush();
    // This status replaces the command's own, which is still named in the message above.
    return kExitOutput;
}

// Whether `command`, or a command under it that runs, was given --json.
bool JsonGiven(const CLI::App& command) {
    // With no arguments, get_subcommands gives only the commands that were parsed, so just the
    // chain that runs is searched: for 'journal push --json' that is journal, then push.
    for (const CLI::App* sub : command.get_subcommands()) {
        // Commands that take no --json, such as reindex, give a null option here and are searched
        // further down.
        const CLI::Option* json = sub->get_option_no_throw("--json");
        if ((json && json->count() > 0) || JsonGiven(*sub)) return true;
    }
    return false;
}

// A command's help, as --help prints it. (CLI::App::help() would print the help of the command
// that was given instead, which is `help` itself.)
std::string HelpText(const CLI::App& command, const std::string& path) {
    // The path is passed so the usage line names the full command, as in "telk-nonvol-cli journal
    // push".
    return command.get_formatter()->make_help(&command, path, CLI::AppFormatMode::Normal);
}

// `help [COMMAND [SUBCOMMAND]]`: the program's help, or the command's.
int HelpCommand(const CLI::App& app, const std::vector<std::string>& topic, std::ostream& out) {
    const CLI::App* command = &app;
    std::string path = app.get_name();
    for (const std::string& name : topic) {
        path += " " + name;
        const CLI::App* sub = nullptr;
        // The empty filter lists every subcommand of the current command, parsed or not, since a
        // help topic is never parsed as a command.
        for (const CLI::App* candidate : command->get_subcommands({}))
            if (candidate->get_name() == name) sub = candidate;
        if (!sub)
            InputError("help: '" + Excerpt(path.substr(app.get_name().size() + 1)) +
                       "' is not a command; 'help' lists the commands");
        command = sub;
    }
    out << HelpText(*command, path);
    return kExitDone;
}

int RunCommand(std::vector<std::string> args, std::ostream& out, std::ostream& err,
               const CliPorts& ports, PlantFeed& plant, CommandRun& run) {
    CLI::App app{"Programs and checks the non-volatile record of TELK switch boards.",
                 "telk-nonvol-cli"};
    // Exactly one command must be given; without one, parsing fails and the error branch below
    // reports it.
    app.require_subcommand(1);
    // Lets the global options, --slot above all, follow the command, as the history footer
    // promises.
    app.fallthrough();
    // --version ends parsing with exit code 0, which the error branch below prints and ends as
    // kExitDone.
    app.set_version_flag("--version", "telk-nonvol-cli " + std::string(kRevision),
                         "print the program's name and revision");

    GlobalOptions global;
    app.add_option("--config", global.config,
                   "station file read over the system's (default: the user's station.ini)")
        ->type_name("FILE")
        ->check(NonBlankPath());
    // The feed belongs to RunCli and lives until the command has returned.
    global.plant = &plant;
    auto* bench = app.add_option("--bench", global.bench,
                                 "bench file of the simulated carrier (the default carrier)")
                      ->type_name("FILE")
                      ->check(NonBlankPath());
    auto* library = app.add_option("--driver-library", global.driverLibrary,
                                   "load the carrier's driver library from exactly this path")
                        ->type_name("PATH")
                        ->check(NonBlankPath());
    // Giving both --bench and --driver-library is a parse error.
    bench->excludes(library);
    app.add_option("--journal", global.journal,
                   "journal of board writes (default: journal.jsonl beside the default bench file)")
        ->type_name("FILE")
        ->check(NonBlankPath());
    app.add_option("--driver-timeout", global.driverTimeout,
                   "seconds a call of the driver library may take before it is stopped")
        ->type_name("SECONDS")
        ->capture_default_str()
        ->check(WholeNumberIn(1, 86400));
    app.add_option("--address", global.address, "bus address of the carrier")
        ->capture_default_str();
    app.add_option("--slot", global.slot, "board slot, 0 to 5")
        ->type_name("N")
        ->capture_default_str()
        ->check(WholeNumberIn(0, 5));

    bool modelsJson = false;
    auto* models = app.add_subcommand("models", "the model names, each with its model code");
    models->add_flag("--json", modelsJson, "print JSON");

    std::string modelName;
    bool modelJson = false;
    auto* model = app.add_subcommand("model", "the catalogue record a model name selects");
    model->add_option("NAME", modelName, "model name, exactly as 'models' lists it")->required();
    model->add_flag("--json", modelJson, "print JSON (the record is printed as JSON either way)");

    ReadOptions readOptions;
    auto* read = app.add_subcommand("read", "read the board and print its report");
    read->add_flag("--json", readOptions.json, "print the record and odometers as JSON");
    read->add_option("--report", readOptions.report, "also write the report file")
        ->check(NonBlankPath());

    ProgramOptions program;
    ProgramFlags programFlags;
    auto* programCommand =
        app.add_subcommand("program", "prepare a model's record, load it and check it");
    programCommand->add_option("NAME", program.name, "model name")->required();
    AddModelOptions(*programCommand, program, programFlags);
    // Serial and revision are required only for program; verify shares AddModelOptions but leaves
    // them optional.
    programFlags.serial->required();
    programFlags.revision->required();
    programCommand->add_flag("--erase-odometers", program.eraseOdometers,
                             "erase the relay odometers after the load");
    programCommand->add_flag("--json", program.json, "print the result as JSON");
    programCommand->add_flag("--allow-duplicate-serial", program.allowDuplicateSerial,
                             "write the serial number even when the journal shows it given to "
                             "another board (the entry names that write)");
    programCommand->add_flag("--dry-run", program.dryRun,
                             "read the board and print the fields that would change; write "
                             "nothing, journal nothing");
    programCommand->add_flag("--verify-all", program.verifyAll,
                             "does nothing more: every field is always checked on read-back "
                             "(kept for the scripts that give it)");
    programCommand->add_flag("--force", program.force,
                             "write even when the board's present record cannot be read first "
                             "(journaled)");

    WriteOptions writeOptions;
    auto* write = app.add_subcommand("write", "load a JSON record, read it back and check it");
    write->add_option("FILE", writeOptions.file, "JSON record")->required();
    write->add_flag("--erase-odometers", writeOptions.eraseOdometers,
                    "erase the relay odometers after the load");
    write->add_flag("--dry-run", writeOptions.dryRun,
                    "read the board and print the fields that would change; write nothing, "
                    "journal nothing");
    write->add_flag("--verify-all", writeOptions.verifyAll,
                    "does nothing more: every field is always checked on read-back (kept for "
                    "the scripts that give it)");
    write->add_flag("--force", writeOptions.force,
                    "write even when the board's present record cannot be read first "
                    "(journaled)");
    write->add_flag("--json", writeOptions.json, "print the result as JSON");
    write->footer("FILE is a record (as 'model' prints it) or what 'read --json' printed.");

    std::string imageFile;
    bool imageJson = false;
    auto* image = app.add_subcommand("image", "the 132-byte image of a JSON record in hexadecimal");
    image->add_option("FILE", imageFile, "JSON record")->required();
    image->add_flag("--json", imageJson, "print {\"status\", \"image\"}");

    bool eraseJson = false;
    auto* erase = app.add_subcommand("erase-odometers", "reset every relay odometer of the board");
    erase->add_flag("--json", eraseJson, "print the result as JSON");
    bool eraseForce = false;
    erase->add_flag("--force", eraseForce,
                    "erase even when the counts cannot be read first (journaled as unknown)");

    VerifyOptions verifyOptions;
    ProgramOptions verifyProgram;
    ProgramFlags verifyFlags;
    auto* verify = app.add_subcommand(
        "verify", "compare the board with a record file, or with what program would write");
    verify
        ->add_option("TARGET", verifyOptions.target,
                     "a JSON record file, or a model name followed by program's options")
        ->required();
    AddModelOptions(*verify, verifyProgram, verifyFlags);
    verify->add_flag("--json", verifyOptions.json, "print the result as JSON");
    verify->footer(
        "Nothing is written. Exit status 0 when every field compared is equal, 1 when not. "
        "Compared with what program would write, MfgDate and MaintDate are left out: program "
        "writes the day's date.");

    // A failure still gives a script one JSON document on standard output when it asked for
    // JSON; standard error says the same to a person, after the program's name. Text that is
    // not UTF-8 is shown with its broken bytes as \xFF.
    std::vector<DriverCallStatus>& calls = run.calls;
    // Commands reach the shared call list through this pointer, so RunCli still has the calls made
    // after the command itself has failed.
    global.calls = &calls;
    const auto fail = [&](int status, std::string_view message, bool json) {
        // JsonMessage drops the last line ends and makes the text UTF-8 before it is printed or
        // put into JSON.
        std::string text = JsonMessage(message);
        // Messages that already carry the prefix get it only once: "telk-nonvol-cli: unknown
        // command 'x'" is printed as is, and the JSON message starts at "unknown command".
        if (text.starts_with(kPrefix)) text.erase(0, kPrefix.size());
        err << kPrefix << text << '\n';
        // Once this document is printed, standard output is no longer empty, so RunCli does not
        // add a second one.
        if (json) PrintJson(out, FailureJson(status, text, calls));
        return status;
    };
    // A plain search over the raw words, used for the failures that happen before the parse tells
    // which command was given --json.
    const bool jsonAsked = std::find(args.begin(), args.end(), "--json") != args.end();
    run.json = jsonAsked;

    bool configJson = false;
    auto* config = app.add_subcommand("config", "the effective settings and where each came from");
    config->add_flag("--json", configJson, "print JSON");

    // Arguments are text, and text here is UTF-8: a name or a number with a stray byte is an
    // input error, never carried into what is printed or journaled.
    for (std::size_t i = 0; i < args.size(); ++i)
        if (!IsUtf8(args[i]))
            return fail(kExitInput,
                        "argument " + std::to_string(i + 1) + " is not UTF-8 text: '" +
                            Excerpt(ShownUtf8(args[i])) + "'",
                        jsonAsked);
    try {
        // Runs on the raw words before parsing, outside the main try below, so its failure is
        // caught and reported here.
        RefuseEmptyListItems(args, {"--inputs", "--outputs", "--prisms"});
    } catch (const CommandFailure& failure) {
        return fail(failure.ExitStatus(), failure.what(), jsonAsked);
    }

    // The slot to show is the global --slot, which may also follow the command.
    std::optional<std::int32_t> historySerial;
    bool historyJson = false;
    bool historyCsv = false;
    std::string historySince;
    std::string historyUntil;
    auto* history = app.add_subcommand("history", "the journal's entries, oldest first");
    // Accepts the full 32-bit range; when the option is not given, the optional stays empty and no
    // serial filter is set.
    history->add_option("--serial", historySerial, "only the writes of this serial number")
        ->type_name("N")
        ->check(WholeNumberIn(std::numeric_limits<std::int32_t>::min(),
                              std::numeric_limits<std::int32_t>::max()));
    auto* historyJsonFlag = history->add_flag("--json", historyJson, "print a JSON array");
    // --csv and --json together are a parse error.
    history->add_flag("--csv", historyCsv, "print CSV (RFC 4180) with a heading row")
        ->excludes(historyJsonFlag);
    history
        ->add_option("--since", historySince,
                     "only the writes at or after this ISO 8601 time (local time unless it "
                     "ends in Z or an offset)")
        ->type_name("TIME");
    history
        ->add_option("--until", historyUntil,
                     "only the writes up to this ISO 8601 time, the whole of its last unit "
                     "included (a date: that whole day)")
        ->type_name("TIME");
    std::optional<std::string> historyStation;
    std::optional<std::string> historyModel;
    history->add_option("--station", historyStation, "only the writes of this station, by name")
        ->type_name("NAME");
    history->add_option("--model", historyModel, "only the writes of this model name")
        ->type_name("NAME");
    bool historyPlant = false;
    history->add_flag("--plant", historyPlant,
                      "read every station's entries from the plant store, not the journal");
    history->footer("--slot N, before or after the command, keeps the entries of that slot.");

    RestoreOptions restoreOptions;
    bool restoreVerifyAll = false;
    auto* restore = app.add_subcommand(
        "restore", "write back the record the board held before journal entry ID");
    restore->add_option("ID", restoreOptions.id, "the entry's id, as 'history' shows it")
        ->required();
    restore->add_flag("--force", restoreOptions.force,
                      "restore even onto a board that is not the one the entry wrote (another "
                      "carrier, driver, bench file or library, model or serial number); "
                      "journaled");
    restore->add_flag("--verify-all", restoreVerifyAll,
                      "does nothing more: every field is always checked on read-back");
    restore->add_flag("--json", restoreOptions.json, "print the result as JSON");
    restore->footer(
        "The board is the one in the entry's slot; it must be the board the entry wrote, "
        "reached through the same carrier and driver. Every field is checked.");

    auto* journal = app.add_subcommand("journal",
                                       "the plant store that every station's journal "
                                       "is sent to, and the journal's index");
    // 'journal' alone is a parse error; one of its four commands must follow.
    journal->require_subcommand(1);
    auto* initStore = journal->add_subcommand(
        "init-store", "create the plant store's table (run again, it changes nothing)");
    bool initStoreJson = false;
    initStore->add_flag("--json", initStoreJson, "print the result as JSON");
    auto* push = journal->add_subcommand(
        "push", "send the plant store every entry of the journal that it lacks");
    auto* reindex = journal->add_subcommand(
        "reindex", "build the journal's index again from the journal and its rotated parts");
    auto* audit = journal->add_subcommand(
        "audit",
        "list the entry numbers the plant store lacks, per station, and any serial number "
        "given twice (exit 0 only when complete)");
    bool pushJson = false;
    push->add_flag("--json", pushJson, "print the counts as JSON");

    std::vector<std::string> helpTopic;
    auto* help = app.add_subcommand("help", "the commands, or what COMMAND takes");
    // Takes up to two words: a command, then a command of it.
    help->add_option("COMMAND", helpTopic, "a command, and a command of it: 'help journal push'")
        ->expected(0, 2);

    // CLI11 takes the argument vector of parse in reverse order, with its first word at the back.
    std::reverse(args.begin(), args.end());
    try {
        app.parse(std::move(args));
    } catch (const CLI::ParseError& error) {
        // A first word that is no command is named as such, not taken for a missing one.
        const std::vector<std::string> rest = app.remaining();
        // Without a command there is nothing to do: the usage says what there is.
        if (app.get_subcommands().empty() && rest.empty() && error.get_exit_code() != 0) {
            if (jsonAsked)
                return fail(kExitInput, "a command is required; 'help' lists them", true);
            // Without JSON the whole program help follows the message, and the run ends as an
            // input error.
            err << kPrefix << "a command is required\n\n" << HelpText(app, app.get_name());
            return kExitInput;
        }
        // For "telk-nonvol-cli frobnicate", rest is {"frobnicate"}, so the message names that word
        // rather than saying a command is missing.
        if (app.get_subcommands().empty() && !rest.empty() && !rest.front().starts_with('-')) {
            return fail(kExitInput,
                        "telk-nonvol-cli: unknown command '" + Excerpt(rest.front()) +
                            "'; --help lists the commands",
                        jsonAsked);
        }
        // --help and --version end the parse with exit code 0; CLI11 prints them, and the run
        // counts as done.
        if (error.get_exit_code() == 0) {
            app.exit(error, out, err);  // --help, --version
            return kExitDone;
        }
        std::ostringstream message;
        // CLI11's own message is caught in a string so that it goes through fail and a --json run
        // still gets its document.
        app.exit(error, message, message);
        return fail(kExitInput, message.str(), jsonAsked);
    }
    // Whether the command that runs was given --json.
    const auto jsonGiven = [&app] { return JsonGiven(app); };
    // Now only the commands that run count: 'history --csv' gives false even when the raw search
    // above matched something else.
    run.json = jsonGiven();

    SystemClock systemClock;
    // A clock given in the ports replaces the system clock; systemClock lives until every command
    // below has returned.
    Clock& clock = ports.clock ? *ports.clock : systemClock;
    try {
        // Settings are applied before any command runs, config included, so that config prints the
        // effective values.
        ApplyStationConfig(app, global, ports);
        // The plant store is configured before any command that can send entries to it.
        plant.Configure(PlantStoreSetting(global.settings));
        // Exactly one top-level command was parsed, so at most one of these branches runs.
        if (config->parsed()) return ConfigCommand(global.settings, configJson, out);
        if (models->parsed()) return ModelsCommand(out, modelsJson, clock);
        if (help->parsed()) return HelpCommand(app, helpTopic, out);
        if (model->parsed()) return ModelCommand(out, modelName, modelJson, clock);
        if (image->parsed()) return ImageCommand(out, imageFile, imageJson);
        if (read->parsed()) return ReadCommand(global, readOptions, ports, out, err);
        if (write->parsed()) return WriteCommand(global, writeOptions, ports, out, err);
        if (erase->parsed())
            return EraseOdometersCommand(global, eraseJson, eraseForce, ports, out, err);
        if (history->parsed()) {
            HistoryFilter filter;
            filter.serial = historySerial;
            filter.station = historyStation;
            filter.model = historyModel;
            // Checks the command line rather than the settings: a slot coming only from the
            // station file does not filter the history.
            if (app.get_option("--slot")->count() > 0) filter.slot = global.slot;
            // Names the option being read when HistoryTime fails: a bad --until gives "--until: "
            // followed by the error.
            std::string timeOption = "--since";
            try {
                if (history->get_option("--since")->count() > 0)
                    filter.since = HistoryTime(historySince, false);
                timeOption = "--until";
                if (history->get_option("--until")->count() > 0)
                    filter.until = HistoryTime(historyUntil, true);
            } catch (const HistoryTimeError& error) {
                InputError(timeOption + ": " + error.what());
            }
            // --json is checked first; the parser already refuses --json together with --csv.
            const HistoryForm form = historyJson  ? HistoryForm::Json
                                     : historyCsv ? HistoryForm::Csv
                                                  : HistoryForm::Table;
            if (historyPlant)
                return PlantHistoryCommand(PlantStoreSetting(global.settings), filter, form, out,
                                           err);
            return HistoryCommand(JournalFile(PathFromUtf8(global.journal)), filter, form, out,
                                  err);
        }
        if (programCommand->parsed())
            return ProgramCommand(global, program, programFlags, ports, clock, out, err);
        if (restore->parsed()) return RestoreCommand(global, restoreOptions, ports, out, err);
        if (verify->parsed())
            return VerifyCommand(global, verifyOptions, verifyProgram, verifyFlags, ports, clock,
                                 out, err);
        if (initStore->parsed())
            return InitStoreCommand(PlantStoreSetting(global.settings), out, err, initStoreJson);
        if (audit->parsed())
            return AuditCommand(
                PlantStoreSetting(global.settings), JournalFile(PathFromUtf8(global.journal)),
                global.settings.name.value.empty() ? StationName() : global.settings.name.value,
                out, err);
        if (push->parsed())
            return PushCommand(PlantStoreSetting(global.settings),
                               JournalFile(PathFromUtf8(global.journal)), out, err, pushJson);
        if (reindex->parsed())
            return ReindexCommand(JournalFile(PathFromUtf8(global.journal)), out, err);
    } catch (const CommandFailure& failure) {
        // A command's failure keeps its own exit status and is reported as JSON if the command
        // that ran was given --json.
        return fail(failure.ExitStatus(), failure.what(), jsonGiven());
    } catch (const std::exception& error) {
        // Nothing the commands expect; a library or the bench failing in a way of its own.
        return fail(kExitDriver, error.what(), jsonGiven());
    }
    // Reached only when a parsed command matched no branch above: the help goes to standard error
    // and the run ends as an input error.
    err << app.help();
    return kExitInput;
}

}  // namespace

int RunCli(std::vector<std::string> args, std::ostream& out, std::ostream& err,
           const CliPorts& ports) {
    // Both wrappers write through to the caller's streams; they only add counting and keeping.
    CountingBuffer counted(out.rdbuf());
    KeptTextBuffer kept(err.rdbuf());
    std::ostream countedOut(&counted);
    std::ostream keptErr(&kept);
    // The kept stream takes standard error's format flags, so values print the same as they would
    // on err itself.
    keptErr.flags(err.flags());
    CommandRun run;
    int status = kExitDone;
    {
        // The feed's messages go to the kept stream, so they also count toward what standard error
        // said.
        PlantFeed plant(PlantStoreConfig{}, keptErr);
        status = RunCommand(std::move(args), countedOut, keptErr, ports, plant, run);
        // Runs after the command has returned, whether it succeeded or not, and before the feed is
        // destroyed at the end of this block.
        plant.SendWaiting();
    }
    // A command given --json that failed without printing its document (a command that says
    // its failure on standard error alone) still prints one, with what standard error said.
    if (run.json && status != kExitDone && counted.Written() == 0) {
        // May hold several lines, and is cut off at 64 KiB by KeptTextBuffer.
        std::string said = kept.Text();
        if (said.starts_with(kPrefix)) said.erase(0, kPrefix.size());
        // Also carries every driver call made up to the failure.
        PrintJson(countedOut, FailureJson(status, said, run.calls));
    }
    // Checked last, so that a failure to write either the command's output or the failure document
    // changes the exit status.
    return CheckedOutput(countedOut, keptErr, status);
}

}  // namespace telk
