#include <CLI/CLI.hpp>
#include <algorithm>
#include <charconv>
#include <chrono>
#include <fstream>
#include <iterator>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "catalogue/ModelCatalogue.h"
#include "cli/Cli.h"
#include "cli/CliDialogs.h"
#include "cli/RecordJson.h"
#include "cli/WatchedDriver.h"
#include "driver/LibraryDriver.h"
#include "nonvol/ConversionError.h"
#include "nonvol/Cp1252.h"
#include "nonvol/NonVolImage.h"
#include "nonvol/TextNumber.h"
#include "nonvol/Utf8Path.h"
#include "operations/BoxText.h"
#include "operations/LoadAndCheck.h"
#include "operations/ReadBoardRecord.h"
#include "operations/RelayOdometers.h"
#include "operations/SaveReport.h"
#include "operations/SessionStart.h"
#include "selection/ConfigurableModels.h"
#include "selection/SelectModel.h"
#include "simulator/BenchFile.h"
#include "simulator/OpenDriver.h"
#include "station/Station.h"

namespace telk {

void SleepWaiter::WaitTicks(std::int32_t ticks) {
    if (ticks > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ticks));
}

namespace {

// The window shows the driver's own text in the odometer box instead; the command line says it.
constexpr std::string_view kOdometersFailed = "Failed reading the relay odometers, Error = ";

using Json = nlohmann::ordered_json;

/// Ends a command with its exit status; the message goes to standard error.
class CommandFailure : public std::runtime_error {
public:
    CommandFailure(int exitStatus, const std::string& message)
        : std::runtime_error(message), m_exitStatus(exitStatus) {}
    int ExitStatus() const { return m_exitStatus; }

private:
    int m_exitStatus;
};

[[noreturn]] void InputError(const std::string& message) {
    throw CommandFailure(kExitInput, message);
}

// Core texts are Windows-1252 with CR LF; the terminal gets UTF-8 with plain line feeds.
std::string TerminalText(std::string_view cp1252) {
    std::string text = Cp1252ToUtf8(cp1252);
    std::string lines;
    lines.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
        lines += text[i];
    }
    if (!lines.empty() && lines.back() != '\n') lines += '\n';
    return lines;
}

std::vector<std::string> Lines(std::string_view text) {
    std::vector<std::string> lines;
    while (!text.empty()) {
        const std::size_t end = text.find("\r\n");
        lines.push_back(Cp1252ToUtf8(text.substr(0, end)));
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 2);
    }
    return lines;
}

std::string ReadTextFile(const std::string& path) {
    std::ifstream file(PathFromUtf8(path), std::ios::binary);
    if (!file) InputError(path + ": cannot be read");
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

NonVolRecord LoadRecordFile(const std::string& path) {
    try {
        return ParseRecordJson(ReadTextFile(path));
    } catch (const RecordJsonError& error) {
        InputError(path + ": " + error.what());
    }
}

ModelCatalogue BuildCatalogue(Clock& clock) {
    try {
        return ModelCatalogue::Build(clock.Today());
    } catch (const ConversionError& error) {
        InputError(std::string("the model catalogue cannot be built for today: ") + error.what());
    }
}

int FindModelEntry(const std::string& name) {
    const auto entry = FindModel(name);
    if (!entry) InputError("'" + name + "' is not a model name; 'models' lists the names");
    return *entry;
}

void PrintJson(std::ostream& out, const Json& json) { out << FormatJson(json) << '\n'; }

// ---------------------------------------------------------------------------------------------
// The board: driver, ports and station for one command.

struct GlobalOptions {
    std::string bench;
    std::string driverLibrary;
    std::string address = "17";
    int slot = 1;
};

class BoardSession {
public:
    BoardSession(const GlobalOptions& options, CliAnswers answers, const CliPorts& ports)
        : m_driver(Open(options)),
          m_watched(*m_driver),
          m_dialogs(WithSession(std::move(answers), options)),
          m_station(m_watched, m_dialogs, ports.waiter ? *ports.waiter : m_sleeper,
                    ports.clock ? *ports.clock : m_systemClock) {}

    Station& station() { return m_station; }
    CliDialogs& dialogs() { return m_dialogs; }
    WatchedDriver& driver() { return m_watched; }

    /// Opens the session and the slot as Init does; a refused open ends the command.
    void Init() {
        InitSession(m_station);
        CheckAnswered();
        if (m_station.InitStatus != 0) DriverFailure(captions::kInitError, m_station.InitStatus);
        m_dialogs.TakeMessages();
    }

    /// A question the command line has no answer for is a fault of this program, not of the
    /// technician's input; it is still reported before anything else happens.
    void CheckAnswered() const {
        if (m_dialogs.Unanswered().empty()) return;
        InputError("internal error: the command line has no answer for the question \"" +
                   TerminalText(m_dialogs.Unanswered().front()) + "\"");
    }

    void CheckStatus(const std::optional<Status>& status, std::string_view caption) {
        if (status && *status != 0) DriverFailure(caption, *status);
    }

    [[noreturn]] void DriverFailure(std::string_view caption, Status status) {
        throw CommandFailure(kExitDriver, FailureText(caption, status));
    }

    /// The odometer read that comes with a read-back does not decide a load or a reset, but
    /// its failure is still said: it is the only sign of counters that cannot be read.
    void WarnOdometers(std::ostream& err) {
        const std::optional<Status>& status = m_watched.Calls().getOdometers;
        if (status && *status != 0) err << FailureText(kOdometersFailed, *status);
    }

    /// Reads the board as Read Non-Vol Data does; a refused read ends the command.
    void Read() {
        m_watched.Forget();
        ReadBoardRecord(m_station);
        CheckAnswered();
        CheckStatus(m_watched.Calls().read, captions::kReadFailed);
    }

private:
    std::string FailureText(std::string_view caption, Status status) {
        return std::string(caption) + StatusHex(status) + "\n" +
               TerminalText(m_watched.ErrorMessage(m_station.DriverSession, status));
    }

    static std::unique_ptr<Driver> Open(const GlobalOptions& options) {
        DriverChoice choice;
        if (!options.driverLibrary.empty())
            choice.driverLibrary = PathFromUtf8(options.driverLibrary);
        choice.benchFile = PathFromUtf8(options.bench);
        try {
            return OpenDriver(choice);
        } catch (const DriverLoadError& error) {
            throw CommandFailure(kExitDriver, error.what());
        } catch (const BenchFileError& error) {
            throw CommandFailure(kExitDriver, error.what());
        }
    }

    static CliAnswers WithSession(CliAnswers answers, const GlobalOptions& options) {
        answers.address = options.address;
        answers.slot = Decimal(options.slot);
        return answers;
    }

    std::unique_ptr<Driver> m_driver;
    WatchedDriver m_watched;
    CliDialogs m_dialogs;
    SleepWaiter m_sleeper;
    SystemClock m_systemClock;
    Station m_station;
};

// The load, wait, read-back and check of Load Non-Vol Data, with the window's closing text as
// the result. Whatever the boxes of the station show is what gets written.
int LoadCheckAndReport(BoardSession& session, std::ostream& out, std::ostream& err, bool json) {
    Station& station = session.station();
    session.driver().Forget();
    session.dialogs().TakeMessages();
    bool pass = false;
    try {
        pass = LoadAndCheck(station);
    } catch (const ConversionError& error) {
        InputError(error.what());
    }
    session.CheckAnswered();
    const WatchedDriver::Seen& calls = session.driver().Calls();
    session.CheckStatus(calls.download, captions::kLoadFailed);
    session.CheckStatus(calls.resetOdometers, captions::kEraseFailed);
    session.CheckStatus(calls.read, captions::kReadFailed);
    session.WarnOdometers(err);

    if (json) {
        Json result = Json::object();
        result["result"] = pass ? "PASS" : "FAIL";
        result["differences"] = Lines(CompareLoadedRecord(station));
        result["record"] = RecordToJson(station.ReadRecord);
        PrintJson(out, result);
    } else {
        const auto messages = session.dialogs().TakeMessages();
        // The closing box of the check is the last one the load showed.
        out << (messages.empty() ? std::string(pass ? "PASS\n" : "FAIL\n")
                                 : TerminalText(messages.back().text));
    }
    return pass ? kExitDone : kExitFail;
}

// ---------------------------------------------------------------------------------------------
// The commands.

int Models(std::ostream& out, bool json, Clock& clock) {
    const ModelCatalogue catalogue = BuildCatalogue(clock);
    Json list = Json::array();
    for (const ModelName& model : ModelList()) {
        const std::int16_t code = catalogue.Entry(model.entry).Model;
        if (json) {
            list.push_back(Json{{"name", model.name}, {"Model", code}});
        } else {
            out << model.name << '\t' << code << '\n';
        }
    }
    if (json) PrintJson(out, list);
    return kExitDone;
}

int Model(std::ostream& out, const std::string& name, Clock& clock) {
    const int entry = FindModelEntry(name);
    PrintJson(out, RecordToJson(BuildCatalogue(clock).Entry(entry)));
    return kExitDone;
}

int Image(std::ostream& out, const std::string& path) {
    out << ImageHex(ToImage(LoadRecordFile(path))) << '\n';
    return kExitDone;
}

struct ReadOptions {
    bool json = false;
    std::string report;
};

int Read(const GlobalOptions& global, const ReadOptions& options, const CliPorts& ports,
         std::ostream& out, std::ostream& err) {
    BoardSession session(global, CliAnswers{}, ports);
    session.Init();
    session.Read();
    const Station& station = session.station();
    session.CheckStatus(session.driver().Calls().getOdometers, kOdometersFailed);
    // A board whose relay count cannot be read is still reported, without its odometers.
    for (const CollectedMessage& message : session.dialogs().TakeMessages()) {
        err << (message.title.empty() ? "" : message.title + ": ") << TerminalText(message.text);
    }

    if (!options.report.empty()) {
        try {
            WriteReportFile(PathFromUtf8(options.report), station.ReportText);
        } catch (const std::runtime_error& error) {
            InputError(error.what());
        }
    }
    if (options.json) {
        Json result = Json::object();
        result["status"] = session.driver().Calls().read.value_or(0);
        result["record"] = RecordToJson(station.ReadRecord);
        result["odometers"] = session.driver().Calls().odometers;
        PrintJson(out, result);
    } else {
        out << Cp1252ToUtf8(station.ReportText);
    }
    return kExitDone;
}

struct ProgramOptions {
    std::string name;
    std::string serial;
    std::string revision;
    std::string relays;
    bool twoSwitches = false;
    std::string inputs;
    std::string outputs;
    std::string prisms;
    bool eraseOdometers = false;
    bool json = false;
};

// A comma-separated list of whole numbers, each within low to high, named by its flag.
std::vector<std::string> WholeNumbers(const std::string& flag, const std::string& text, int low,
                                      int high) {
    std::vector<std::string> values;
    std::string_view rest = text;
    while (true) {
        const std::size_t comma = rest.find(',');
        const std::string_view piece = rest.substr(0, comma);
        int value = 0;
        const char* first = piece.data();
        const char* last = piece.data() + piece.size();
        if (!piece.empty() && piece.front() == '+') ++first;
        const auto [end, error] = std::from_chars(first, last, value);
        if (piece.empty() || error != std::errc{} || end != last)
            InputError(flag + ": '" + std::string(piece) + "' is not a whole number");
        if (value < low || value > high)
            InputError(flag + ": " + Decimal(value) + " is out of range " + Decimal(low) + " to " +
                       Decimal(high));
        values.push_back(Decimal(value));
        if (comma == std::string_view::npos) break;
        rest.remove_prefix(comma + 1);
    }
    return values;
}

// Everything the program command is told is checked here, before the board is opened: the
// model name, the serial number and revision, and each option flag against the questions the
// model asks. The core would refuse the same answers, but only after the session is open.
CliAnswers ProgramAnswers(const ProgramOptions& options, const NonVolRecord& entry,
                          const std::vector<std::string>& given) {
    const auto isGiven = [&given](std::string_view flag) {
        return std::find(given.begin(), given.end(), flag) != given.end();
    };
    CliAnswers answers;
    try {
        answers.serialNumber = Decimal(ReadInt32(options.serial, "--serial"));
        // The window takes any 16-bit revision and lets the load refuse what the byte field
        // cannot hold; here it is refused at once.
        answers.revision = Decimal(ReadByte(options.revision, "--revision"));
    } catch (const ConversionError& error) {
        InputError(error.what());
    }

    const std::int16_t code = entry.Model;
    const bool twoSwitches =
        code == kTwoOpticalBoard || (code == kOpticalBoard && options.twoSwitches);
    const std::string model = options.name + " (model code " + Decimal(code) + ")";
    const auto onlyFor = [&](std::string_view flag, bool applies) {
        if (isGiven(flag) && !applies)
            InputError(std::string(flag) + " does not apply to " + model);
    };
    onlyFor("--relays", code == kRelayBoard);
    onlyFor("--two-switches", code == kOpticalBoard);
    onlyFor("--inputs", code == kOpticalBoard || code == kTwoOpticalBoard);
    onlyFor("--outputs", code == kOpticalBoard || code == kTwoOpticalBoard);
    onlyFor("--prisms", code == kPrismBoard);

    const std::size_t switches = twoSwitches ? 2 : 1;
    const auto atMost = [&](const std::string& flag, const std::vector<std::string>& values,
                            std::size_t most) {
        if (values.size() > most)
            InputError(flag + ": " + model + " takes at most " + Decimal(most) + " value" +
                       (most == 1 ? "" : "s") + ", not " + Decimal(values.size()));
        return values;
    };
    if (isGiven("--relays"))
        answers.relays =
            atMost("--relays", WholeNumbers("--relays", options.relays, 1, kMaxRelayCount), 1)
                .front();
    answers.twoSwitches = options.twoSwitches;
    if (isGiven("--inputs"))
        answers.inputs = atMost(
            "--inputs", WholeNumbers("--inputs", options.inputs, 1, kMaxSwitchInputs), switches);
    if (isGiven("--outputs"))
        answers.outputs =
            atMost("--outputs", WholeNumbers("--outputs", options.outputs, 1, kMaxSwitchOutputs),
                   switches);
    if (isGiven("--prisms"))
        answers.prismTypes =
            atMost("--prisms", WholeNumbers("--prisms", options.prisms, 1, kMaxPrismType),
                   kMaxPrismSwitches);
    answers.eraseOdometers = options.eraseOdometers;
    return answers;
}

int Program(const GlobalOptions& global, const ProgramOptions& options,
            const std::vector<std::string>& given, const CliPorts& ports, Clock& clock,
            std::ostream& out, std::ostream& err) {
    const int entry = FindModelEntry(options.name);
    const ModelCatalogue catalogue = BuildCatalogue(clock);
    CliAnswers answers = ProgramAnswers(options, catalogue.Entry(entry), given);
    BoardSession session(global, std::move(answers), ports);
    session.Init();
    session.dialogs().Forget();
    SelectModel(session.station(), catalogue, options.name);
    session.CheckAnswered();
    if (!session.dialogs().WasAsked(prompts::kLoadOffer)) {
        // The selection ended on its own failure message before anything was written.
        std::string reasons;
        for (const CollectedMessage& message : session.dialogs().TakeMessages())
            reasons += TerminalText(message.text);
        err << reasons;
        return kExitInput;
    }
    return LoadCheckAndReport(session, out, err, options.json);
}

struct WriteOptions {
    std::string file;
    bool eraseOdometers = false;
};

int Write(const GlobalOptions& global, const WriteOptions& options, const CliPorts& ports,
          std::ostream& out, std::ostream& err) {
    const NonVolRecord record = LoadRecordFile(options.file);
    CliAnswers answers;
    answers.eraseOdometers = options.eraseOdometers;
    BoardSession session(global, std::move(answers), ports);
    session.Init();
    // The boxes show the record as a read would, and the working record carries the two
    // values no box feeds (the check sum and the sixteenth user byte); the load then assembles
    // exactly this record.
    Station& station = session.station();
    station.ReadRecord = record;
    ShowRecordInBoxes(station.form, record);
    return LoadCheckAndReport(session, out, err, false);
}

int EraseOdometers(const GlobalOptions& global, const CliPorts& ports, std::ostream& out,
                   std::ostream& err) {
    CliAnswers answers;
    answers.eraseOdometers = true;
    BoardSession session(global, std::move(answers), ports);
    session.Init();
    session.Read();
    session.WarnOdometers(err);
    session.driver().Forget();
    EraseAllOdometers(session.station());
    session.CheckAnswered();
    session.CheckStatus(session.driver().Calls().resetOdometers, captions::kEraseFailed);
    out << "Relay odometers erased: " << session.station().ReadRecord.MaxRelays << " relays\n";
    return kExitDone;
}

}  // namespace

int RunCli(std::vector<std::string> args, std::ostream& out, std::ostream& err,
           const CliPorts& ports) {
    CLI::App app{"Programs and checks the non-volatile record of TELK switch boards.",
                 "telk-nonvol-cli"};
    app.require_subcommand(1);
    app.fallthrough();

    GlobalOptions global;
    auto* bench = app.add_option("--bench", global.bench,
                                 "bench file of the simulated carrier (the default carrier)")
                      ->type_name("FILE");
    auto* library = app.add_option("--driver-library", global.driverLibrary,
                                   "load the carrier's driver library from exactly this path")
                        ->type_name("PATH");
    bench->excludes(library);
    app.add_option("--address", global.address, "bus address of the carrier")
        ->capture_default_str();
    app.add_option("--slot", global.slot, "board slot, 0 to 5")
        ->type_name("N")
        ->capture_default_str()
        ->check(CLI::Range(0, 5));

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
    read->add_option("--report", readOptions.report, "also write the report file");

    ProgramOptions program;
    auto* programCommand =
        app.add_subcommand("program", "prepare a model's record, load it and check it");
    programCommand->add_option("NAME", program.name, "model name")->required();
    programCommand->add_option("--serial", program.serial, "serial number")->required();
    programCommand->add_option("--revision", program.revision, "board revision (0 = Rev. X)")
        ->required();
    programCommand->add_option("--relays", program.relays, "relays fitted (LX412L: 1 to 4)");
    programCommand->add_flag("--two-switches", program.twoSwitches, "two optical switches (LX710)");
    programCommand->add_option("--inputs", program.inputs,
                               "inputs of each optical switch, A[,B] (1 or 2)");
    programCommand->add_option("--outputs", program.outputs,
                               "outputs of each optical switch, A[,B] (1 to 16)");
    programCommand->add_option("--prisms", program.prisms,
                               "type of each prism switch, T1,T2,... (1 to 4; LX714)");
    programCommand->add_flag("--erase-odometers", program.eraseOdometers,
                             "erase the relay odometers after the load");
    programCommand->add_flag("--json", program.json, "print the result as JSON");

    WriteOptions writeOptions;
    auto* write = app.add_subcommand("write", "load a JSON record, read it back and check it");
    write->add_option("FILE", writeOptions.file, "JSON record")->required();
    write->add_flag("--erase-odometers", writeOptions.eraseOdometers,
                    "erase the relay odometers after the load");

    std::string imageFile;
    auto* image = app.add_subcommand("image", "the 132-byte image of a JSON record in hexadecimal");
    image->add_option("FILE", imageFile, "JSON record")->required();

    auto* erase = app.add_subcommand("erase-odometers", "reset every relay odometer of the board");

    std::reverse(args.begin(), args.end());
    try {
        app.parse(std::move(args));
    } catch (const CLI::ParseError& error) {
        const int status = app.exit(error, out, err);
        return status == 0 ? kExitDone : kExitInput;
    }

    SystemClock systemClock;
    Clock& clock = ports.clock ? *ports.clock : systemClock;
    try {
        if (models->parsed()) return Models(out, modelsJson, clock);
        if (model->parsed()) return Model(out, modelName, clock);
        if (image->parsed()) return Image(out, imageFile);
        if (read->parsed()) return Read(global, readOptions, ports, out, err);
        if (write->parsed()) return Write(global, writeOptions, ports, out, err);
        if (erase->parsed()) return EraseOdometers(global, ports, out, err);
        if (programCommand->parsed()) {
            std::vector<std::string> given;
            for (const auto* option : programCommand->get_options())
                if (option->count() > 0) given.push_back(option->get_name());
            return Program(global, program, given, ports, clock, out, err);
        }
    } catch (const CommandFailure& failure) {
        const std::string_view message = failure.what();
        err << message;
        if (message.empty() || message.back() != '\n') err << '\n';
        return failure.ExitStatus();
    } catch (const std::exception& error) {
        // Nothing the commands expect; a library or the bench failing in a way of its own.
        err << "telk-nonvol-cli: " << error.what() << '\n';
        return kExitDriver;
    }
    err << app.help();
    return kExitInput;
}

}  // namespace telk
