/*
 * Builds the command line's view of one board: it opens the driver, wrapping it in LoggedDriver
 * when calls are to be noted, and joins the CLI dialogs, waiter and clock into a Station. For
 * commands that write, it also opens the journal with its serial registries and the board file
 * locks, and points the station at both. The journal's description of the driver is started before
 * the driver opens and is awaited only when the journal needs it. Failures become a CommandFailure
 * with kExitDriver or an input error, and a driver that reported stopping ends every later check.
 * ReportCheck turns a load-and-check result into text or JSON and an exit status.
 */
#include "cli/BoardSession.h"

#include <chrono>
#include <filesystem>
#include <future>
#include <optional>
#include <ostream>
#include <thread>
#include <utility>

#include "carrier/DefaultFiles.h"
#include "carrier/OpenDriver.h"
#include "cli/CliJson.h"
#include "cli/HistoryCommand.h"
#include "cli/OptionChecks.h"
#include "cli/PlantFeed.h"
#include "cli/VerifyCommand.h"
#include "driver/LibraryDriver.h"
#include "journal/Journal.h"
#include "journal/SerialRegistry.h"
#include "json/RecordJson.h"
#include "nonvol/ConversionError.h"
#include "nonvol/Cp1252.h"
#include "operations/LoadAndCheck.h"
#include "operations/ReadBoardRecord.h"
#include "operations/SessionStart.h"
#include "platform/Utf8Path.h"
#include "platform/WholeFile.h"
#include "simulator/BenchFile.h"
#include "station/Questions.h"

namespace telk {

// A zero or negative tick count returns at once; otherwise each tick sleeps one millisecond, so
// 250 ticks wait a quarter second.
void SleepWaiter::WaitTicks(std::int32_t ticks) {
    if (ticks > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ticks));
}

namespace {

using Json = nlohmann::ordered_json;

// A WholeFileError and an empty optional both become input errors that start with the path; the
// empty optional is reported as a missing file.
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

// The caption a failed call's message starts with, as the window words it.
std::string_view FailureCaption(DriverFunction function) {
    // Maps each driver function to the caption its failure message starts with, as the window
    // words it.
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
    // Reached only by a value outside the enumerators; the message then starts with the status
    // alone.
    return {};
}

}  // namespace

// Converts to UTF-8 and then drops each CR that directly precedes an LF. Non-empty text that lacks
// a final line feed gets one, so "A\r\nB" becomes "A\nB\n", while empty text stays empty.
std::string TerminalText(std::string_view cp1252) {
    std::string text = Cp1252ToUtf8(cp1252);
    std::string lines;
    lines.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A lone CR, or one that ends the text, is kept as it is.
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
        lines += text[i];
    }
    if (!lines.empty() && lines.back() != '\n') lines += '\n';
    return lines;
}

// Read failures are already input errors from ReadTextFile; parse errors are given the path here.
NonVolRecord LoadRecordFile(const std::string& path) {
    try {
        return ParseRecordFileJson(ReadTextFile(path));
    } catch (const RecordJsonError& error) {
        InputError(path + ": " + error.what());
    }
}

// The catalogue stamps today's date into every entry, so a day outside the packed date's years
// ends the command before any board is touched.
ModelCatalogue BuildCatalogue(Clock& clock) {
    try {
        return ModelCatalogue::Build(clock.Today());
    } catch (const ConversionError& error) {
        InputError(std::string("the model catalogue cannot be built for today: ") + error.what());
    }
}

// Excerpt keeps the echoed name short in the error message.
int FindModelEntry(const std::string& name) {
    const auto entry = FindModel(name);
    if (!entry) InputError("'" + Excerpt(name) + "' is not a model name; 'models' lists the names");
    return *entry;
}

void PrintJson(std::ostream& out, const Json& json) { out << FormatJson(json) << '\n'; }

// The members are built in declaration order: m_described starts before m_driver opens, and
// m_sleeper and m_systemClock exist before m_station takes references to them.
BoardSession::BoardSession(const GlobalOptions& options, CliAnswers answers, const CliPorts& ports,
                           Journaled journaled, std::ostream* err)
    : m_calls(options.calls),
      m_described(StartDescribing(options, journaled)),
      m_driver(Open(options)),
      m_dialogs(WithSession(std::move(answers), options)),
      m_station(*m_driver, m_dialogs, ports.waiter ? *ports.waiter : m_sleeper,
                ports.clock ? *ports.clock : m_systemClock) {
    // Read-only commands end here, leaving the station without a journal or locks.
    if (journaled == Journaled::No) return;
    const std::filesystem::path journal = JournalFile(PathFromUtf8(options.journal));
    try {
        // Describe() blocks here until the description started in StartDescribing is ready, and
        // any JournalError it stores is rethrown into the handler below.
        m_journal.emplace(journal, "telk-nonvol-cli " + std::string(kRevision), Describe());
        if (options.plant) m_journal->onEntryEnded = options.plant->Receiver();
    } catch (const JournalError& error) {
        // Both failures happen before any driver call that writes, which is why the message can
        // say nothing was written.
        InputError(std::string("Nothing was written to the board: ") + error.what());
    } catch (const PlantStoreSetupError& error) {
        InputError(std::string("Nothing was written to the board: ") + error.what());
    }
    // The journal's own file is always the first serial registry; a plant registry, if any, is
    // added after it.
    m_journal->AddSerialRegistry(std::make_unique<JournalSerialRegistry>(m_journal->File()));
    // Only the exact text "model" selects model scope; any other value, including an empty one,
    // gives plant scope.
    m_journal->SetSerialScope(options.settings.serialScope.value == "model" ? SerialScope::Model
                                                                            : SerialScope::Plant);
    if (options.plant) {
        // Registry() may return nothing, in which case only the journal's registry is consulted.
        if (auto plant = options.plant->Registry()) m_journal->AddSerialRegistry(std::move(plant));
        // The serial was claimed in the store for this entry before the board was opened.
        if (options.plant->EntryId()) m_journal->SetNextEntryId(*options.plant->EntryId());
        // The plant feed also supplies the entry-begun receiver, so the store learns of an entry
        // as soon as the journal opens it.
        m_journal->SetNextUnclaimed(options.plant->Unclaimed());
        m_journal->onEntryBegun = options.plant->BeginReceiver();
    }
    m_journal->SetStationName(options.settings.name.value);
    m_journal->SetRotation(RotationBytes(options.settings.rotateMegabytes.value));
    // The station gets a plain pointer into the optional, which stays engaged for the session's
    // lifetime once emplaced.
    m_station.journal = &*m_journal;
    // Another program writing the same board makes this one wait, and says so.
    m_locks.emplace([err](const std::string& notice) {
        // With no error stream the notice is dropped; the flush makes it visible while the wait is
        // still going on.
        if (err) *err << notice << '\n' << std::flush;
    });
    m_station.locks = &*m_locks;
}

// Calling get() on a shared_future returns the stored result or rethrows its stored exception on
// every call; a deferred task runs on the first call.
JournalDriver BoardSession::Describe() const { return m_described.get(); }

std::shared_future<JournalDriver> BoardSession::StartDescribing(const GlobalOptions& options,
                                                                Journaled journaled) {
    const DriverChoice choice = Choice(options);
    const std::optional<std::filesystem::path> library = choice.driverLibrary;
    // The lambda captures the library path and bench file by value, so it depends neither on
    // `options` nor on `this` when it runs on another thread.
    auto describe = [library, bench = choice.benchFile] {
        return DescribeDriver(library, bench.empty() ? DefaultBenchFile() : bench);
    };
    // A driver library is named with the digest of its whole file, which takes milliseconds:
    // for a command that writes, it is taken on a thread of its own while the driver host
    // starts. Only for a regular file: opening anything else to read may wait for ever, and
    // the driver's start refuses it first.
    std::error_code ignored;
    // Uses the error_code overload, so a path that cannot be inspected counts as not regular
    // instead of throwing.
    const bool beside = journaled == Journaled::Yes && library &&
                        std::filesystem::is_regular_file(*library, ignored);
    // Otherwise the description is deferred: it runs on the caller's thread, and only if Describe
    // is ever called.
    return std::async(beside ? std::launch::async : std::launch::deferred, std::move(describe))
        .share();
}

// Returns a copy of the log, or an empty list when the command does not note calls.
std::vector<DriverCallStatus> BoardSession::Calls() const {
    return m_calls ? *m_calls : std::vector<DriverCallStatus>{};
}

// Does nothing if Init never ran, since m_closeWarnings is still null then, or if the library has
// stopped.
BoardSession::~BoardSession() {
    if (!m_closeWarnings || m_driverStopped) return;
    try {
        // CloseSession reports trouble as an optional CP1252 text, which is printed as a warning
        // and never changes the exit status.
        if (const auto warning = CloseSession(m_station))
            *m_closeWarnings << TerminalText(*warning) << '\n';
    } catch (...) {
        // A destructor that ends the command must not throw in its place.
    }
}

// m_closeWarnings is set before EndOnFailure can throw, so the destructor still tries to close a
// session whose Init failed.
void BoardSession::Init(std::ostream& err) {
    const OperationResult result = InitSession(m_station);
    m_closeWarnings = &err;
    EndOnFailure(result);
    // A refusal is checked only after the driver's own failures, which take precedence with exit
    // status 3.
    if (result.verdict == Verdict::Refused) InputError(TerminalText(result.refusal));
}

// GetOdometers failures are passed over here; the command decides what to do with the counters.
OperationResult BoardSession::Read() {
    OperationResult result = ReadBoardRecord(m_station);
    EndOnFailure(result, {DriverFunction::GetOdometers});
    if (!result.readBack) throw CommandFailure(kExitDriver, kNothingRead);
    return result;
}

// A stopped library takes precedence over any call's status: CheckDriverRunning throws first, even
// when that call is among `ignored`.
void BoardSession::EndOnFailure(const OperationResult& result,
                                std::initializer_list<DriverFunction> ignored,
                                std::string_view note) {
    CheckDriverRunning();
    if (const auto failed = result.FirstFailure(ignored))
        throw CommandFailure(kExitDriver, FailureText(*failed) + std::string(note));
}

// StatusOf gives nullopt when no odometer read was made, and only a nonzero status is printed; the
// command still goes on.
void BoardSession::WarnOdometers(const OperationResult& result, std::ostream& err) {
    CheckDriverRunning();
    const std::optional<Status> status = result.StatusOf(DriverFunction::GetOdometers);
    if (status && *status != 0) err << FailureText({DriverFunction::GetOdometers, *status});
}

void BoardSession::CheckDriverRunning() {
    if (m_driverStopped) throw CommandFailure(kExitDriver, *m_driverStopped);
}

// A stopped driver is reported first; after that comes the first failing odometer read or erase,
// in call order.
std::optional<std::string> BoardSession::FailureBesideCheck(const OperationResult& result) {
    if (m_driverStopped) return *m_driverStopped;
    for (const DriverCallStatus& call : result.calls) {
        const bool beside = call.function == DriverFunction::GetOdometers ||
                            call.function == DriverFunction::ResetOdometers;
        if (beside && call.status != 0) return FailureText(call);
    }
    return std::nullopt;
}

// Builds the caption, the hex status, a line break and the driver's own text for that status in
// the open session, for example "caption" + hex + "\n" + message.
std::string BoardSession::FailureText(const DriverCallStatus& call) {
    return std::string(FailureCaption(call.function)) + StatusHex(call.status) + "\n" +
           TerminalText(m_driver->ErrorMessage(m_station.DriverSession, call.status));
}

// An empty library option leaves driverLibrary unset. The stop callback captures `this`;
// m_driverStopped is declared before m_driver, so it outlives any callback the driver makes.
DriverChoice BoardSession::Choice(const GlobalOptions& options) {
    DriverChoice choice;
    if (!options.driverLibrary.empty()) choice.driverLibrary = PathFromUtf8(options.driverLibrary);
    choice.benchFile = PathFromUtf8(options.bench);
    choice.driverTimeout = std::chrono::seconds(options.driverTimeout);
    choice.onDriverStopped = [this](const std::string& message) { m_driverStopped = message; };
    return choice;
}

std::unique_ptr<Driver> BoardSession::Open(const GlobalOptions& options) {
    // A mistyped address is the caller's, said before any carrier is opened: not a driver's
    // failure to open a resource that cannot exist.
    if (!IsCarrierAddress(options.address)) {
        // The error names the option that was typed, or otherwise the station file setting the
        // address came from.
        const SettingSource& source = options.settings.address.source;
        InputError((source.kind == SettingSource::Kind::Option
                        ? source.option
                        : "the address of " + source.Text()) +
                   ": '" + Excerpt(options.address) +
                   "' is not a carrier address (a VXI logical address, 0 to 255)");
    }
    try {
        std::unique_ptr<Driver> driver = OpenDriver(Choice(options));
        // When calls are noted, every logged call is appended to the same vector that Calls()
        // copies.
        if (!options.calls) return driver;
        return std::make_unique<LoggedDriver>(std::move(driver), *options.calls);
    } catch (const DriverLoadError& error) {
        // A library that will not load and an unusable bench file are driver failures (exit 3);
        // bad bench content is an input error (exit 2).
        throw CommandFailure(kExitDriver, error.what());
    } catch (const BenchInputError& error) {
        InputError(error.what());
    } catch (const BenchFileError& error) {
        throw CommandFailure(kExitDriver, error.what());
    }
}

// The global address and slot always override whatever the answers held, so the dialogs answer
// with the carrier that was opened.
CliAnswers BoardSession::WithSession(CliAnswers answers, const GlobalOptions& options) {
    answers.address = options.address;
    answers.slot = options.slot;
    return answers;
}

// Untraced means the write was withheld because the journal could not record it.
void EndIfUntraced(const OperationResult& result) {
    if (result.untraced) InputError("Nothing was written to the board: " + result.journalFailure);
}

// A journal failure is only warned about when the write did go ahead.
void WarnJournal(const OperationResult& result, std::ostream& err) {
    if (!result.journalFailure.empty() && !result.untraced)
        err << "The board was written, but its journal entry could not be ended: "
            << result.journalFailure << '\n';
}

// The checks run in a fixed order: duplicate-serial refusal, untraced write, unread board,
// refusal, then journal warning, and only after these the verdict. Each earlier case ends the
// command before any later one is looked at.
int ReportCheck(BoardSession& session, const OperationResult& result, bool eraseOdometers,
                std::ostream& out, std::ostream& err, bool json) {
    // The option is the command line's own: the journal's words name none.
    if (result.untraced && session.DeclinedDuplicateSerial())
        InputError("Nothing was written to the board: " + result.journalFailure +
                   "; --allow-duplicate-serial writes it again");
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
    // A read-back that reported success and filled nothing is no check of what was written.
    if (checked && !result.readBack)
        throw CommandFailure(kExitDriver, std::string(kNothingRead) +
                                              "\nThe record was downloaded, but what the board "
                                              "holds now is not known.\n");
    if (!checked) {
        // The erase question after a failed download is answered No whatever the flag says.
        const bool countsKept = eraseOdometers && !result.StatusOf(DriverFunction::ResetOdometers);
        // With GetOdometers ignored, this throws on the first failed Init, ReadNonvol,
        // DownloadNonvol or ResetOdometers call.
        session.EndOnFailure(result, {DriverFunction::GetOdometers},
                             countsKept ? "The relay odometers were kept: the load failed.\n" : "");
        throw CommandFailure(kExitDriver,
                             "internal error: a load that was neither checked nor failed");
    }

    // A read-back that returned no record decides nothing: no value is made up for it.
    if (!result.readBack)
        throw CommandFailure(kExitDriver,
                             TerminalText(kNotReadBack) + "\n" + TerminalText(kNothingRead) + "\n");
    // Differences found or a Fail verdict both count as a failed check.
    const bool pass = result.differences.empty() && result.verdict != Verdict::Fail;
    const std::optional<std::string> beside = session.FailureBesideCheck(result);
    // A failed check gives 1 even if a call beside it failed; a pass with such a failure gives 5,
    // and a clean pass gives 0.
    const int status = !pass ? kExitFail : beside ? kExitPassThenDriver : kExitDone;
    if (json) {
        // The board's value against the one written, field by field, as verify gives them.
        const std::vector<FieldDifference> differences =
            result.readBack && result.written ? CompareRecords(*result.readBack, *result.written)
                                              : std::vector<FieldDifference>{};
        std::string message = pass ? std::string() : TerminalText(CheckText(result.differences));
        if (beside) message += *beside;
        Json printed = Json::object();
        printed["status"] = status;
        if (!message.empty()) printed["message"] = JsonMessage(message);
        printed["result"] = VerdictName(pass ? Verdict::Pass : Verdict::Fail);
        printed["differences"] = DifferencesJson(differences);
        printed["record"] = result.readBack ? RecordToJson(*result.readBack) : Json();
        // The call log is included only when a call beside the check failed, to show what was
        // done.
        if (beside) printed["calls"] = CallsJson(session.Calls());
        PrintJson(out, printed);
    } else {
        out << TerminalText(CheckText(result.differences));
    }
    if (beside) {
        // Standard output is flushed first so the verdict appears before the failure on a shared
        // terminal; the failure text then always ends with a line feed.
        out.flush();
        err << *beside;
        if (beside->empty() || beside->back() != '\n') err << '\n';
    }
    return status;
}

}  // namespace telk
