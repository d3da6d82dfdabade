#include <CLI/CLI.hpp>
#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <limits>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <ostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "carrier/DefaultFiles.h"
#include "carrier/OpenDriver.h"
#include "carrier/StationConfig.h"
#include "catalogue/ModelCatalogue.h"
#include "cli/Cli.h"
#include "cli/CliDialogs.h"
#include "cli/CliJson.h"
#include "cli/ConfigCommand.h"
#include "cli/HistoryCommand.h"
#include "cli/JournalCommand.h"
#include "cli/PlantFeed.h"
#include "cli/VerifyCommand.h"
#include "driver/HostedDriver.h"
#include "driver/LibraryDriver.h"
#include "journal/BoardFileLocks.h"
#include "journal/BoardWriteJournal.h"
#include "journal/History.h"
#include "journal/Journal.h"
#include "journal/Restore.h"
#include "json/RecordJson.h"
#include "nonvol/ConversionError.h"
#include "nonvol/Cp1252.h"
#include "nonvol/NonVolImage.h"
#include "nonvol/TextNumber.h"
#include "nonvol/Utf8Path.h"
#include "nonvol/WholeFile.h"
#include "operations/LoadAndCheck.h"
#include "operations/OperationResult.h"
#include "operations/ReadBoardRecord.h"
#include "operations/RelayOdometers.h"
#include "operations/SaveReport.h"
#include "operations/SessionStart.h"
#include "operations/WriteJournal.h"
#include "selection/ConfigurableModels.h"
#include "selection/SelectModel.h"
#include "simulator/BenchFile.h"
#include "station/Questions.h"
#include "station/Station.h"

namespace telk {

void SleepWaiter::WaitTicks(std::int32_t ticks) {
    if (ticks > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ticks));
}

namespace {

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

std::string ReadTextFile(const std::string& path) {
    std::optional<std::string> text;
    try {
        text = ReadFileWhole(PathFromUtf8(path));
    } catch (const WholeFileError& error) {
        InputError(path + ": cannot be read: " + error.what());
    }
    if (!text) InputError(path + ": cannot be read: there is no such file");
    return *text;
}

NonVolRecord LoadRecordFile(const std::string& path) {
    try {
        return ParseRecordFileJson(ReadTextFile(path));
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
    if (!entry) InputError("'" + Excerpt(name) + "' is not a model name; 'models' lists the names");
    return *entry;
}

void PrintJson(std::ostream& out, const Json& json) { out << FormatJson(json) << '\n'; }

// ---------------------------------------------------------------------------------------------
// Whole numbers on the command line.

// A script's number is taken exactly as written: an optional minus and decimal digits, within
// the field's range. The window rounds "12.5" as its boxes always have; a flag is not a box.
CLI::Validator WholeNumberIn(std::int64_t low, std::int64_t high) {
    return CLI::Validator(
        [low, high](std::string& text) -> std::string {
            const std::string_view digits =
                std::string_view(text).substr(!text.empty() && text.front() == '-' ? 1 : 0);
            const bool wellFormed =
                !digits.empty() && std::all_of(digits.begin(), digits.end(),
                                               [](char c) { return c >= '0' && c <= '9'; });
            if (!wellFormed) return "'" + Excerpt(text) + "' is not a whole number";
            std::int64_t value = 0;
            const auto [end, error] =
                std::from_chars(text.data(), text.data() + text.size(), value);
            if (error != std::errc{} || value < low || value > high)
                return Excerpt(text) + " is out of range " + Decimal(low) + " to " + Decimal(high);
            return {};
        },
        "");
}

// CLI11 drops the empty items of a comma list, so "1,,2" would give two values where the
// script wrote three places; it is refused instead.
void RefuseEmptyListItems(const std::vector<std::string>& args,
                          std::initializer_list<std::string_view> listFlags) {
    for (std::size_t i = 0; i < args.size(); ++i) {
        for (const std::string_view flag : listFlags) {
            std::string_view value;
            const std::string_view arg = args[i];
            if (arg == flag && i + 1 < args.size())
                value = args[i + 1];
            else if (arg.starts_with(flag) && arg.substr(flag.size()).starts_with('='))
                value = arg.substr(flag.size() + 1);
            else
                continue;
            if (value.empty() || value.front() == ',' || value.back() == ',' ||
                value.find(",,") != std::string_view::npos)
                InputError(std::string(flag) + ": '' is not a whole number");
        }
    }
}

// ---------------------------------------------------------------------------------------------
// The board: driver, ports and station for one command.

struct GlobalOptions {
    std::string config;
    std::string bench;
    std::string driverLibrary;
    std::string journal;
    int driverTimeout = static_cast<int>(kDefaultDriverTimeout.count());
    std::string address = "17";
    std::int32_t slot = 1;
    /// Where every driver call of the command is noted, for what a failure says was done.
    std::vector<DriverCallStatus>* calls = nullptr;
    /// The station file's settings with the options given on top: what the command runs with.
    StationConfig settings;
    PlantFeed* plant = nullptr;  ///< sends what a write journaled to the plant store
};

// The caption a failed call's message starts with, as the window words it.
std::string_view FailureCaption(DriverFunction function) {
    switch (function) {
        case DriverFunction::Init:
            return captions::kInitError;
        case DriverFunction::ReadNonvol:
            return captions::kReadFailed;
        case DriverFunction::DownloadNonvol:
            return captions::kLoadFailed;
        case DriverFunction::GetOdometers:
            return captions::kOdometersFailed;
        case DriverFunction::ResetOdometers:
            return captions::kEraseFailed;
    }
    return {};
}

/// Whether a command writes the board, and so keeps the journal.
enum class Journaled { No, Yes };

class BoardSession {
public:
    BoardSession(const GlobalOptions& options, CliAnswers answers, const CliPorts& ports,
                 Journaled journaled = Journaled::No, std::ostream* err = nullptr)
        : m_calls(options.calls),
          m_driver(Open(options)),
          m_dialogs(WithSession(std::move(answers), options)),
          m_station(*m_driver, m_dialogs, ports.waiter ? *ports.waiter : m_sleeper,
                    ports.clock ? *ports.clock : m_systemClock) {
        if (journaled == Journaled::No) return;
        const std::filesystem::path journal = JournalFile(PathFromUtf8(options.journal));
        try {
            m_journal.emplace(journal, "telk-nonvol-cli " + std::string(kRevision),
                              Describe(options));
            if (options.plant) m_journal->onEntryEnded = options.plant->Receiver();
        } catch (const JournalError& error) {
            InputError(std::string("Nothing was written to the board: ") + error.what());
        } catch (const PlantStoreSetupError& error) {
            InputError(std::string("Nothing was written to the board: ") + error.what());
        }
        m_journal->AddSerialRegistry(std::make_unique<JournalSerialRegistry>(m_journal->File()));
        if (options.plant)
            if (auto plant = options.plant->Registry())
                m_journal->AddSerialRegistry(std::move(plant));
        m_journal->SetStationName(options.settings.name.value);
        m_journal->SetRotation(RotationBytes(options.settings.rotateMegabytes.value));
        m_station.journal = &*m_journal;
        // Another program writing the same board makes this one wait, and says so.
        m_locks.emplace(journal, [err](const std::string& notice) {
            if (err) *err << notice << '\n' << std::flush;
        });
        m_station.locks = &*m_locks;
    }

    /// The carrier as the journal names it. Throws JournalError.
    JournalDriver Describe(const GlobalOptions& options) {
        const DriverChoice choice = Choice(options);
        return DescribeDriver(choice.driverLibrary,
                              choice.benchFile.empty() ? DefaultBenchFile() : choice.benchFile);
    }

    Station& station() { return m_station; }

    /// Every driver call made so far, when the command notes them.
    std::vector<DriverCallStatus> Calls() const {
        return m_calls ? *m_calls : std::vector<DriverCallStatus>{};
    }

    /// Closes the session Init opened, unless the library has stopped; a failure there is
    /// only a warning, whatever the command's verdict.
    ~BoardSession() {
        if (!m_closeWarnings || m_driverStopped) return;
        try {
            if (const auto warning = CloseSession(m_station))
                *m_closeWarnings << TerminalText(*warning) << '\n';
        } catch (...) {
            // A destructor that ends the command must not throw in its place.
        }
    }
    BoardSession(const BoardSession&) = delete;
    BoardSession& operator=(const BoardSession&) = delete;

    /// Opens the session and the slot as Init does; a refused open ends the command. The
    /// session is closed at the end of the command, a failure there said on `err`.
    void Init(std::ostream& err) {
        const OperationResult result = InitSession(m_station);
        m_closeWarnings = &err;
        EndOnFailure(result);
        if (result.verdict == Verdict::Refused) InputError(TerminalText(result.refusal));
    }

    /// Reads the board as Read Non-Vol Data does; a refused read ends the command. The
    /// odometers are left to the command.
    OperationResult Read() {
        OperationResult result = ReadBoardRecord(m_station);
        EndOnFailure(result, {DriverFunction::GetOdometers});
        if (!result.readBack) throw CommandFailure(kExitDriver, kNothingRead);
        return result;
    }

    /// Ends the command with the first call of `result` that failed, but for those `ignored`;
    /// `note` follows the driver's text.
    void EndOnFailure(const OperationResult& result,
                      std::initializer_list<DriverFunction> ignored = {},
                      std::string_view note = {}) {
        CheckDriverRunning();
        if (const auto failed = result.FirstFailure(ignored))
            throw CommandFailure(kExitDriver, FailureText(*failed) + std::string(note));
    }

    /// The odometer read that comes with a read-back does not decide a load or a reset, but
    /// its failure is still said: it is the only sign of counters that cannot be read.
    void WarnOdometers(const OperationResult& result, std::ostream& err) {
        CheckDriverRunning();
        const std::optional<Status> status = result.StatusOf(DriverFunction::GetOdometers);
        if (status && *status != 0) err << FailureText({DriverFunction::GetOdometers, *status});
    }

    /// A driver library that stopped or hung in any call ends the command, also in a call
    /// whose own failure the command would pass over.
    void CheckDriverRunning() {
        if (m_driverStopped) throw CommandFailure(kExitDriver, *m_driverStopped);
    }

    /// What failed around a write whose record went onto the board and was read back: the
    /// odometer erase or read, or a driver library that stopped in one of them.
    std::optional<std::string> FailureBesideCheck(const OperationResult& result) {
        if (m_driverStopped) return *m_driverStopped;
        for (const DriverCallStatus& call : result.calls) {
            const bool beside = call.function == DriverFunction::GetOdometers ||
                                call.function == DriverFunction::ResetOdometers;
            if (beside && call.status != 0) return FailureText(call);
        }
        return std::nullopt;
    }

private:
    std::string FailureText(const DriverCallStatus& call) {
        return std::string(FailureCaption(call.function)) + StatusHex(call.status) + "\n" +
               TerminalText(m_driver->ErrorMessage(m_station.DriverSession, call.status));
    }

    DriverChoice Choice(const GlobalOptions& options) {
        DriverChoice choice;
        if (!options.driverLibrary.empty())
            choice.driverLibrary = PathFromUtf8(options.driverLibrary);
        choice.benchFile = PathFromUtf8(options.bench);
        choice.driverTimeout = std::chrono::seconds(options.driverTimeout);
        choice.onDriverStopped = [this](const std::string& message) { m_driverStopped = message; };
        return choice;
    }

    std::unique_ptr<Driver> Open(const GlobalOptions& options) {
        try {
            std::unique_ptr<Driver> driver = OpenDriver(Choice(options));
            if (!options.calls) return driver;
            return std::make_unique<LoggedDriver>(std::move(driver), *options.calls);
        } catch (const DriverLoadError& error) {
            throw CommandFailure(kExitDriver, error.what());
        } catch (const BenchInputError& error) {
            InputError(error.what());
        } catch (const BenchFileError& error) {
            throw CommandFailure(kExitDriver, error.what());
        }
    }

    static CliAnswers WithSession(CliAnswers answers, const GlobalOptions& options) {
        answers.address = options.address;
        answers.slot = options.slot;
        return answers;
    }

    std::vector<DriverCallStatus>* m_calls;
    std::optional<std::string> m_driverStopped;
    std::ostream* m_closeWarnings = nullptr;  // set once Init has run
    std::unique_ptr<Driver> m_driver;
    CliDialogs m_dialogs;
    SleepWaiter m_sleeper;
    SystemClock m_systemClock;
    Station m_station;
    std::optional<BoardWriteJournal> m_journal;
    std::optional<BoardFileLocks> m_locks;
};

// A write the journal could not trace was not made; said in the journal's own words (UTF-8).
void EndIfUntraced(const OperationResult& result) {
    if (result.untraced) InputError("Nothing was written to the board: " + result.journalFailure);
}

// A write whose journal entry could not be ended has still reached the board: said, not fatal.
void WarnJournal(const OperationResult& result, std::ostream& err) {
    if (!result.journalFailure.empty() && !result.untraced)
        err << "The board was written, but its journal entry could not be ended: "
            << result.journalFailure << '\n';
}

// What a load and check did, printed as the window's closing box says it (or as JSON); the
// exit status follows the verdict. A record that went onto the board and was read back always
// gets its verdict, even when a call beside it failed: that failure follows on standard error,
// and a PASS then ends with its own exit status, so that neither is lost.
int ReportCheck(BoardSession& session, const OperationResult& result, bool eraseOdometers,
                std::ostream& out, std::ostream& err, bool json) {
    EndIfUntraced(result);
    // The board that cannot be read first is not written: a driver's failure, said as such.
    if (result.boardUnread)
        throw CommandFailure(kExitDriver,
                             TerminalText(result.refusal) + "--force writes it all the same.\n");
    if (result.verdict == Verdict::Refused) InputError(TerminalText(result.refusal));
    WarnJournal(result, err);
    // The last read is the read-back; an earlier one (the board's record before the write)
    // does not decide the check.
    const bool checked = result.StatusOf(DriverFunction::DownloadNonvol) == Status{0} &&
                         result.StatusOf(DriverFunction::ReadNonvol) == Status{0};
    if (!checked) {
        // The erase question after a failed download is answered No whatever the flag says.
        const bool countsKept = eraseOdometers && !result.StatusOf(DriverFunction::ResetOdometers);
        session.EndOnFailure(result, {DriverFunction::GetOdometers},
                             countsKept ? "The relay odometers were kept: the load failed.\n" : "");
        throw CommandFailure(kExitDriver,
                             "internal error: a load that was neither checked nor failed");
    }

    const bool pass = result.differences.empty() && result.verdict != Verdict::Fail;
    const std::optional<std::string> beside = session.FailureBesideCheck(result);
    const int status = !pass ? kExitFail : beside ? kExitPassThenDriver : kExitDone;
    if (json) {
        Json differences = Json::array();
        for (const std::string& line : result.differences)
            differences.push_back(Cp1252ToUtf8(line));
        Json printed = Json::object();
        printed["status"] = status;
        if (beside) printed["message"] = JsonMessage(*beside);
        printed["result"] = VerdictName(pass ? Verdict::Pass : Verdict::Fail);
        printed["differences"] = differences;
        printed["record"] = result.readBack ? RecordToJson(*result.readBack) : Json();
        if (beside) printed["calls"] = CallsJson(session.Calls());
        PrintJson(out, printed);
    } else {
        out << TerminalText(CheckText(result.differences));
    }
    if (beside) {
        out.flush();
        err << *beside;
        if (beside->empty() || beside->back() != '\n') err << '\n';
    }
    return status;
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

int Image(std::ostream& out, const std::string& path, bool json) {
    const std::string hex = ImageHex(ToImage(LoadRecordFile(path)));
    if (json) {
        PrintJson(out, Json{{"status", kExitDone}, {"image", hex}});
    } else {
        out << hex << '\n';
    }
    return kExitDone;
}

struct ReadOptions {
    bool json = false;
    std::string report;
};

int Read(const GlobalOptions& global, const ReadOptions& options, const CliPorts& ports,
         std::ostream& out, std::ostream& err) {
    BoardSession session(global, CliAnswers{}, ports);
    session.Init(err);
    const OperationResult result = session.Read();
    // A read reports the odometers, so a failed odometer read fails it too.
    session.EndOnFailure(result);
    const NonVolRecord& record = result.readBack.value();
    // A board whose relay count cannot be read is still reported, without its odometers.
    if (record.MaxRelays > kMaxOdometerRelays) err << "ERROR: " << kTooManyRelays << '\n';

    const Station& station = session.station();
    if (!options.report.empty()) {
        try {
            WriteReportFile(PathFromUtf8(options.report), station.ReportText);
        } catch (const std::runtime_error& error) {
            InputError(error.what());
        }
    }
    if (options.json) {
        Json printed = Json::object();
        printed["status"] = result.StatusOf(DriverFunction::ReadNonvol).value_or(0);
        printed["record"] = RecordToJson(record);
        printed["odometers"] = result.odometers.value_or(std::vector<std::int32_t>{});
        PrintJson(out, printed);
    } else {
        out << Cp1252ToUtf8(station.ReportText);
    }
    return kExitDone;
}

struct ProgramOptions {
    std::string name;
    std::int32_t serial = 0;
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

// The option flags are checked against the questions the model asks, before the board is
// opened; each number was already checked against its question's range as it was parsed.
CliAnswers ProgramAnswers(const ProgramOptions& options, const ProgramFlags& flags,
                          const NonVolRecord& entry) {
    CliAnswers answers;
    answers.serialNumber = options.serial;
    answers.revision = options.revision;

    const std::int16_t code = entry.Model;
    const bool twoSwitches =
        code == kTwoOpticalBoard || (code == kOpticalBoard && options.twoSwitches);
    const std::string model = options.name + " (model code " + Decimal(code) + ")";
    const auto onlyFor = [&](const CLI::Option* flag, bool applies) {
        if (flag->count() > 0 && !applies)
            InputError(flag->get_name() + " does not apply to " + model);
    };
    onlyFor(flags.relays, code == kRelayBoard);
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
    if (flags.relays->count() > 0) answers.relays = options.relays;
    answers.twoSwitches = options.twoSwitches;
    answers.inputs = atMost(flags.inputs, options.inputs, switches);
    answers.outputs = atMost(flags.outputs, options.outputs, switches);
    answers.prismTypes = atMost(flags.prisms, options.prisms, kMaxPrismSwitches);
    answers.eraseOdometers = options.eraseOdometers;
    answers.allowDuplicateSerial = options.allowDuplicateSerial;
    return answers;
}

// --dry-run: the fields that writing `record` would change on the board as it stands. The
// board is read, nothing is written and nothing is journaled.
int DryRun(BoardSession& session, const NonVolRecord& record, bool json, std::ostream& out,
           std::ostream& err) {
    const OperationResult read = session.Read();
    session.WarnOdometers(read, err);
    return PrintDryRun(read.readBack.value(), record, json, out);
}

// Chooses the model as the window does, answering its questions from the flags. The command
// line declines the offer to load, so the selection ends with the record prepared in the boxes.
void SelectWithoutLoading(BoardSession& session, const ModelCatalogue& catalogue,
                          const std::string& name) {
    const OperationResult selection = SelectModel(session.station(), catalogue, name);
    if (selection.verdict == Verdict::Refused) InputError(TerminalText(selection.refusal));
    if (selection.verdict != Verdict::Cancelled)
        throw CommandFailure(kExitDriver, "internal error: the model selection loaded the board");
}

// The record that the boxes describe, as a load would write it.
NonVolRecord BoxRecord(BoardSession& session) {
    try {
        return AssembleBoxRecord(session.station());
    } catch (const ConversionError& error) {
        InputError(TerminalText(error.what()));
    }
}

int Program(const GlobalOptions& global, const ProgramOptions& options, const ProgramFlags& flags,
            const CliPorts& ports, Clock& clock, std::ostream& out, std::ostream& err) {
    const int entry = FindModelEntry(options.name);
    const ModelCatalogue catalogue = BuildCatalogue(clock);
    BoardSession session(global, ProgramAnswers(options, flags, catalogue.Entry(entry)), ports,
                         options.dryRun ? Journaled::No : Journaled::Yes, &err);
    session.Init(err);
    SelectWithoutLoading(session, catalogue, options.name);
    if (options.dryRun) {
        // The boxes are read before the board, whose read fills them; the check sum and the
        // sixteenth user byte are the board's, as the write would keep them.
        NonVolRecord record = BoxRecord(session);
        const OperationResult read = session.Read();
        session.WarnOdometers(read, err);
        record.CheckSum = read.readBack->CheckSum;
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

struct WriteOptions {
    std::string file;
    bool eraseOdometers = false;
    bool dryRun = false;
    bool verifyAll = false;
    bool force = false;
    bool json = false;
};

int Write(const GlobalOptions& global, const WriteOptions& options, const CliPorts& ports,
          std::ostream& out, std::ostream& err) {
    const NonVolRecord record = LoadRecordFile(options.file);
    CliAnswers answers;
    answers.eraseOdometers = options.eraseOdometers;
    BoardSession session(global, std::move(answers), ports,
                         options.dryRun ? Journaled::No : Journaled::Yes, &err);
    session.Init(err);
    if (options.dryRun) return DryRun(session, record, options.json, out, err);
    LoadOptions load;
    load.action = WriteAction::Write;
    load.eraseExpected = options.eraseOdometers;
    load.force = options.force;
    return ReportCheck(session, LoadAndCheck(session.station(), record, load),
                       options.eraseOdometers, out, err, options.json);
}

struct RestoreOptions {
    std::string id;
    bool force = false;
    bool json = false;
};

// Writes back what the board held before a journaled write, checking every field. The slot is
// the entry's own: the record belongs to the board that was there.
int Restore(GlobalOptions global, const RestoreOptions& options, const CliPorts& ports,
            std::ostream& out, std::ostream& err) {
    const std::filesystem::path file = JournalFile(PathFromUtf8(global.journal));
    std::optional<JournalEntry> entry;
    try {
        const std::vector<std::string> warnings =
            ScanJournal(file, [&entry, &options](JournalEntry&& read) {
                if (read.before.id != options.id) return true;
                entry = std::move(read);
                return false;
            });
        for (const std::string& warning : warnings) err << warning << '\n';
    } catch (const JournalError& error) {
        InputError(error.what());
    }
    if (!entry)
        InputError("the journal " + PathToUtf8(file) + " has no entry '" + Excerpt(options.id) +
                   "'; 'history' lists them");
    global.slot = entry->before.slot;

    BoardSession session(global, CliAnswers{}, ports, Journaled::Yes, &err);
    session.Init(err);
    const OperationResult read = session.Read();
    LoadOptions load;
    NonVolRecord record;
    try {
        const BoardNow now{session.station().ResourceName, session.Describe(global),
                           read.readBack.value()};
        record = RestoreRecord(*entry, now, options.force, load.forced);
    } catch (const RestoreRefused& refusal) {
        InputError(std::string("Nothing was written to the board: ") + refusal.what());
    } catch (const JournalError& error) {
        InputError(std::string("Nothing was written to the board: ") + error.what());
    }
    load.action = WriteAction::Restore;
    load.force = options.force;
    load.image = entry->before.before;
    return ReportCheck(session, LoadAndCheck(session.station(), record, load), false, out, err,
                       options.json);
}

int EraseOdometers(const GlobalOptions& global, bool json, const CliPorts& ports, std::ostream& out,
                   std::ostream& err) {
    CliAnswers answers;
    answers.eraseOdometers = true;
    BoardSession session(global, std::move(answers), ports, Journaled::Yes, &err);
    session.Init(err);
    const OperationResult read = session.Read();
    session.WarnOdometers(read, err);
    const OperationResult erase = EraseOdometersAlone(session.station());
    EndIfUntraced(erase);
    if (erase.boardUnread) throw CommandFailure(kExitDriver, TerminalText(erase.refusal));
    WarnJournal(erase, err);
    session.EndOnFailure(erase);
    const std::int16_t relays = read.readBack.value().MaxRelays;
    if (json) {
        Json printed = Json::object();
        printed["status"] = kExitDone;
        printed["MaxRelays"] = relays;
        printed["odometersBefore"] = read.odometers ? Json(*read.odometers) : Json();
        PrintJson(out, printed);
    } else if (relays < 1) {
        // An erased or unprogrammed board: its record says nothing about its relays.
        out << "Relay odometers erased; the board's record gives no relay count (Max Relays "
            << relays << ")\n";
    } else {
        out << "Relay odometers erased: " << relays << (relays == 1 ? " relay\n" : " relays\n");
    }
    return kExitDone;
}

struct VerifyOptions {
    std::string target;
    bool json = false;
};

// verify: the board read and compared with a record file, or with what program would write
// for a model (the same selection and answers, nothing loaded). Nothing is written or
// journaled.
int Verify(const GlobalOptions& global, const VerifyOptions& options, ProgramOptions program,
           const ProgramFlags& flags, const CliPorts& ports, Clock& clock, std::ostream& out,
           std::ostream& err) {
    const std::vector<const CLI::Option*> modelFlags{
        flags.serial, flags.revision, flags.relays, flags.twoSwitches,
        flags.inputs, flags.outputs,  flags.prisms};
    const bool forModel = std::any_of(modelFlags.begin(), modelFlags.end(),
                                      [](const CLI::Option* flag) { return flag->count() > 0; });
    VerifyTarget target;
    target.slot = global.slot;
    if (!forModel) {
        std::error_code error;
        if (FindModel(options.target) &&
            !std::filesystem::exists(PathFromUtf8(options.target), error))
            InputError("'" + options.target +
                       "' is a model name: verify it with --serial and --revision, as program "
                       "would write it");
        const NonVolRecord expected = LoadRecordFile(options.target);
        BoardSession session(global, CliAnswers{}, ports);
        session.Init(err);
        const OperationResult read = session.Read();
        session.WarnOdometers(read, err);
        target.name = options.target;
        target.holder = options.target + " has";
        return PrintVerify(read.readBack.value(), expected, target, options.json, out);
    }

    program.name = options.target;
    const int entry = FindModelEntry(program.name);
    if (flags.serial->count() == 0 || flags.revision->count() == 0)
        InputError("verify " + program.name +
                   " compares with what program would write, which needs --serial and "
                   "--revision");
    const ModelCatalogue catalogue = BuildCatalogue(clock);
    BoardSession session(global, ProgramAnswers(program, flags, catalogue.Entry(entry)), ports);
    session.Init(err);
    SelectWithoutLoading(session, catalogue, program.name);
    NonVolRecord expected = BoxRecord(session);
    const OperationResult read = session.Read();
    session.WarnOdometers(read, err);
    // program keeps the board's own check sum and sixteenth user byte.
    expected.CheckSum = read.readBack->CheckSum;
    expected.UserDataArea.back() = read.readBack->UserDataArea.back();
    target.name = "what program " + program.name + " would write";
    target.holder = "program " + program.name + " would write";
    target.datesExcepted = true;
    return PrintVerify(read.readBack.value(), expected, target, options.json, out);
}

// The serial number, revision and option flags of a model, as program takes them; verify
// takes the same to compare with what program would write.
void AddModelOptions(CLI::App& command, ProgramOptions& options, ProgramFlags& flags) {
    // A list flag takes one argument, its values separated by commas; given again, it adds more.
    const auto list = [](CLI::Option* option, std::int64_t low, std::int64_t high) {
        return option->delimiter(',')->expected(1, -1)->allow_extra_args(false)->check(
            WholeNumberIn(low, high));
    };
    flags.serial = command.add_option("--serial", options.serial, "serial number")
                       ->type_name("N")
                       ->check(WholeNumberIn(std::numeric_limits<std::int32_t>::min(),
                                             std::numeric_limits<std::int32_t>::max()));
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

// A file option that is given must name a file: an empty or blank one (an unset variable in a
// script) would otherwise fall back to the default bench, carrier or no report at all.
CLI::Validator NonBlankPath() {
    return CLI::Validator(
        [](std::string& path) { return BlankPathReason(path).value_or(std::string()); }, "");
}

// The station file's settings, with the options given on the command line on top of them; the
// options the command reads are then the effective ones.
void ApplyStationConfig(const CLI::App& app, GlobalOptions& global) {
    StationConfig config;
    try {
        config = LoadStationConfig(PathFromUtf8(global.config));
    } catch (const StationConfigError& error) {
        InputError(error.what());
    }
    const auto given = [&app](const char* name) { return app.get_option(name)->count() > 0; };
    const auto option = [](const char* name) {
        return SettingSource{SettingSource::Kind::Option, {}, 0, name};
    };
    if (given("--address"))
        config.address.Override(global.address, "--address");
    else
        global.address = config.address.value;
    if (given("--slot"))
        config.slot.Override(global.slot, "--slot");
    else
        global.slot = config.slot.value;
    // --bench chooses the simulator over a library the file names.
    if (given("--bench")) {
        config.library = {std::nullopt, option("--bench")};
    } else if (given("--driver-library")) {
        config.library = {PathFromUtf8(global.driverLibrary), option("--driver-library")};
    } else if (config.library.value) {
        global.driverLibrary = PathToUtf8(*config.library.value);
    }
    if (given("--driver-timeout")) {
        if (!config.library.value)
            InputError(
                "--driver-timeout needs a driver library (--driver-library, or [driver] "
                "library in the station file)");
        config.timeout.Override(global.driverTimeout, "--driver-timeout");
    } else {
        global.driverTimeout = config.timeout.value;
    }
    if (given("--journal"))
        config.journal = {PathFromUtf8(global.journal), option("--journal")};
    else if (config.journal.value)
        global.journal = PathToUtf8(*config.journal.value);
    global.settings = std::move(config);
}

// A full disk or a closed pipe is not a success: whatever the command did, the reader never
// got its result. The command's own status is still said, since the board may have been written.
int CheckedOutput(std::ostream& out, std::ostream& err, int status) {
    errno = 0;
    out.flush();
    if (out) return status;
    const int reason = errno;
    err << "telk-nonvol-cli: standard output could not be written"
        << (reason != 0 ? std::string(": ") + std::strerror(reason) : std::string())
        << " (the command itself ended with exit status " << status << ")\n";
    err.flush();
    return kExitOutput;
}

int RunCommand(std::vector<std::string> args, std::ostream& out, std::ostream& err,
               const CliPorts& ports, PlantFeed& plant) {
    CLI::App app{"Programs and checks the non-volatile record of TELK switch boards.",
                 "telk-nonvol-cli"};
    app.require_subcommand(1);
    app.fallthrough();
    app.set_version_flag("--version", "telk-nonvol-cli " + std::string(kRevision),
                         "print the program's name and revision");

    GlobalOptions global;
    app.add_option("--config", global.config,
                   "station file (default: the user's station.ini, else the system's)")
        ->type_name("FILE")
        ->check(NonBlankPath());
    global.plant = &plant;
    auto* bench = app.add_option("--bench", global.bench,
                                 "bench file of the simulated carrier (the default carrier)")
                      ->type_name("FILE")
                      ->check(NonBlankPath());
    auto* library = app.add_option("--driver-library", global.driverLibrary,
                                   "load the carrier's driver library from exactly this path")
                        ->type_name("PATH")
                        ->check(NonBlankPath());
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
    // JSON; standard error says the same to a person.
    std::vector<DriverCallStatus> calls;
    global.calls = &calls;
    const auto fail = [&](int status, std::string_view message, bool json) {
        err << message;
        if (message.empty() || message.back() != '\n') err << '\n';
        if (json) PrintJson(out, FailureJson(status, message, calls));
        return status;
    };
    const bool jsonAsked = std::find(args.begin(), args.end(), "--json") != args.end();

    bool configJson = false;
    auto* config = app.add_subcommand("config", "the effective settings and where each came from");
    config->add_flag("--json", configJson, "print JSON");

    try {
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
    history->add_option("--serial", historySerial, "only the writes of this serial number")
        ->type_name("N")
        ->check(WholeNumberIn(std::numeric_limits<std::int32_t>::min(),
                              std::numeric_limits<std::int32_t>::max()));
    auto* historyJsonFlag = history->add_flag("--json", historyJson, "print a JSON array");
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
                                       "is sent to");
    journal->require_subcommand(1);
    auto* initStore = journal->add_subcommand(
        "init-store", "create the plant store's table (run again, it changes nothing)");
    auto* push = journal->add_subcommand(
        "push", "send the plant store every entry of the journal that it lacks");

    std::reverse(args.begin(), args.end());
    try {
        app.parse(std::move(args));
    } catch (const CLI::ParseError& error) {
        // A first word that is no command is named as such, not taken for a missing one.
        const std::vector<std::string> rest = app.remaining();
        if (app.get_subcommands().empty() && !rest.empty() && !rest.front().starts_with('-')) {
            return fail(kExitInput,
                        "telk-nonvol-cli: unknown command '" + Excerpt(rest.front()) +
                            "'; --help lists the commands",
                        jsonAsked);
        }
        if (error.get_exit_code() == 0) {
            app.exit(error, out, err);  // --help, --version
            return kExitDone;
        }
        std::ostringstream message;
        app.exit(error, message, message);
        return fail(kExitInput, message.str(), jsonAsked);
    }
    // Whether the command that runs was given --json.
    const auto jsonGiven = [&app] {
        for (const CLI::App* command : app.get_subcommands()) {
            const CLI::Option* json = command->get_option_no_throw("--json");
            if (json && json->count() > 0) return true;
        }
        return false;
    };

    SystemClock systemClock;
    Clock& clock = ports.clock ? *ports.clock : systemClock;
    try {
        ApplyStationConfig(app, global);
        plant.Configure(PlantStoreSetting(global.settings));
        if (config->parsed()) return ConfigCommand(global.settings, configJson, out);
        if (models->parsed()) return Models(out, modelsJson, clock);
        if (model->parsed()) return Model(out, modelName, clock);
        if (image->parsed()) return Image(out, imageFile, imageJson);
        if (read->parsed()) return Read(global, readOptions, ports, out, err);
        if (write->parsed()) return Write(global, writeOptions, ports, out, err);
        if (erase->parsed()) return EraseOdometers(global, eraseJson, ports, out, err);
        if (history->parsed()) {
            HistoryFilter filter{historySerial, std::nullopt, std::nullopt, std::nullopt};
            if (app.get_option("--slot")->count() > 0) filter.slot = global.slot;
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
            return Program(global, program, programFlags, ports, clock, out, err);
        if (restore->parsed()) return Restore(global, restoreOptions, ports, out, err);
        if (verify->parsed())
            return Verify(global, verifyOptions, verifyProgram, verifyFlags, ports, clock, out,
                          err);
        if (initStore->parsed())
            return InitStoreCommand(PlantStoreSetting(global.settings), out, err);
        if (push->parsed())
            return PushCommand(PlantStoreSetting(global.settings),
                               JournalFile(PathFromUtf8(global.journal)), out, err);
    } catch (const CommandFailure& failure) {
        return fail(failure.ExitStatus(), failure.what(), jsonGiven());
    } catch (const std::exception& error) {
        // Nothing the commands expect; a library or the bench failing in a way of its own.
        return fail(kExitDriver, std::string("telk-nonvol-cli: ") + error.what(), jsonGiven());
    }
    err << app.help();
    return kExitInput;
}

}  // namespace

int RunCli(std::vector<std::string> args, std::ostream& out, std::ostream& err,
           const CliPorts& ports) {
    PlantFeed plant(PlantStoreConfig{}, err);
    const int status = RunCommand(std::move(args), out, err, ports, plant);
    plant.SendWaiting();
    return CheckedOutput(out, err, status);
}

}  // namespace telk
