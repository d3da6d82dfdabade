/*
 * Turns the window program's command line and station file into start options, then opens the
 * driver, journal and catalogue those options choose and builds the running application.
 * ParseStartOptions runs first and ApplyStationConfig then fills in what the command line left
 * out; OpenStartDriver, DriverDescription and OpenJournal read the finished options.
 * NonVolApplication wraps the given driver, dialogs and waiter around one CallWatch, so that every
 * call the station makes is watched and the window can show it. UseBoardLocks is called after
 * construction to give the station board locks that report their waits through that same watch.
 */
#include "app/NonVolApplication.h"

#include <QCommandLineParser>
#include <QDir>
#include <QScopeGuard>
#include <filesystem>
#include <system_error>

#include "app/QtText.h"
#include "carrier/DefaultFiles.h"
#include "journal/Journal.h"
#include "nonvol/ConversionError.h"
#include "nonvol/Cp1252.h"
#include "nonvol/PackedDate.h"
#include "operations/SessionStart.h"
#include "platform/WholeFile.h"

namespace telk {

// Help and version are answered before any other check, so "--help extra" prints the help instead
// of refusing the extra argument. If both are given, help wins.
std::optional<StartOptions> ParseStartOptions(const QStringList& arguments, std::string& error) {
    QCommandLineParser parser;
    const QCommandLineOption bench(QStringLiteral("bench"),
                                   QStringLiteral("Bench file of the simulated carrier."),
                                   QStringLiteral("FILE"));
    const QCommandLineOption library(QStringLiteral("driver-library"),
                                     QStringLiteral("Driver library to load, by this path only."),
                                     QStringLiteral("PATH"));
    const QCommandLineOption timeout(
        QStringLiteral("driver-timeout"),
        QStringLiteral("Seconds a call of the driver library may take (default 30)."),
        QStringLiteral("SECONDS"));
    const QCommandLineOption help(QStringList{QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Print this help and quit."));
    const QCommandLineOption version(
        QStringLiteral("version"),
        QStringLiteral("Print the program's name and revision and quit."));
    const QCommandLineOption config(
        QStringLiteral("config"),
        QStringLiteral("Station file read over the system's (default: the user's station.ini)."),
        QStringLiteral("FILE"));
    const QCommandLineOption journal(
        QStringLiteral("journal"),
        QStringLiteral("Journal of board writes (default: journal.jsonl beside the default bench "
                       "file)."),
        QStringLiteral("FILE"));
    parser.addOption(config);
    parser.addOption(bench);
    parser.addOption(library);
    parser.addOption(timeout);
    parser.addOption(journal);
    parser.addOption(help);
    parser.addOption(version);
    // Parsing fails on an unknown option or an option that lacks its value, and the parser's own
    // text becomes the error.
    if (!parser.parse(arguments)) {
        error = parser.errorText().toStdString();
        return std::nullopt;
    }
    if (parser.isSet(help) || parser.isSet(version)) {
        StartOptions options;
        options.printOnly = parser.isSet(help)
                                ? parser.helpText()
                                : QStringLiteral("telk-nonvol ") + FromCp1252(kRevision) + '\n';
        return options;
    }
    if (!parser.positionalArguments().isEmpty()) {
        error = "Unexpected argument: " + parser.positionalArguments().first().toStdString();
        return std::nullopt;
    }
    if (parser.isSet(bench) && parser.isSet(library)) {
        error = "--bench and --driver-library cannot be used together";
        return std::nullopt;
    }
    // An empty path (an unset variable in a launcher script) must not start the default bench
    // or carrier without a word.
    for (const QCommandLineOption* option : {&config, &bench, &library, &journal}) {
        if (!parser.isSet(*option)) continue;
        // The error names the option by its first name, so it reads like "--journal: " followed by
        // the reason. --driver-timeout is left out of this loop because it is checked below as a
        // number.
        if (const auto reason = BlankPathReason(parser.value(*option).toStdString())) {
            error = "--" + option->names().first().toStdString() + ": " + *reason;
            return std::nullopt;
        }
    }
    StartOptions options;
    if (parser.isSet(timeout)) {
        bool whole = false;
        const int seconds = parser.value(timeout).toInt(&whole);
        // toInt clears `whole` for text such as "30s" or "1.5". The range is 1 to 86400 seconds,
        // so "0" is refused and "86400" is accepted.
        if (!whole || seconds < 1 || seconds > 86400) {
            error = "--driver-timeout: '" + parser.value(timeout).toStdString() +
                    "' is not a whole number of seconds from 1 to 86400";
            return std::nullopt;
        }
        options.driver.driverTimeout = std::chrono::seconds(seconds);
        // This flag, not the value, tells ApplyStationConfig to keep this timeout over the station
        // file's. The option's default of 30 is indistinguishable from a value the user typed.
        options.timeoutGiven = true;
    }
    if (parser.isSet(config))
        options.config = std::filesystem::path(parser.value(config).toStdU16String());
    if (parser.isSet(bench))
        options.driver.benchFile = std::filesystem::path(parser.value(bench).toStdU16String());
    if (parser.isSet(library))
        options.driver.driverLibrary =
            std::filesystem::path(parser.value(library).toStdU16String());
    if (parser.isSet(journal))
        options.journal = std::filesystem::path(parser.value(journal).toStdU16String());
    return options;
}

// `options` is taken by value and returned changed; on any StationConfigError the caller's options
// stay as they were. GivenOptions tells OverrideWithOptions what the command line set, so that
// `config` ends up holding the winning value of each setting. The bench is passed as a flag only.
std::optional<StartOptions> ApplyStationConfig(StartOptions options, std::string& error) {
    StationConfig config;
    try {
        config = LoadStationConfig(options.config);
        GivenOptions given;
        given.bench = !options.driver.benchFile.empty();
        given.library = options.driver.driverLibrary;
        if (options.timeoutGiven)
            given.timeoutSeconds = static_cast<int>(
                std::chrono::duration_cast<std::chrono::seconds>(options.driver.driverTimeout)
                    .count());
        if (!options.journal.empty()) given.journal = options.journal;
        OverrideWithOptions(config, given);
    } catch (const StationConfigError& failure) {
        error = failure.what();
        return std::nullopt;
    }
    // --bench and --driver-library are refused together, so with --bench there is no library.
    options.driver.driverLibrary = config.library.value;
    if (!options.timeoutGiven)
        options.driver.driverTimeout = std::chrono::seconds(config.timeout.value);
    if (config.journal.value) options.journal = *config.journal.value;
    options.settings = std::move(config);
    return options;
}

// The default handler captures `dialogs` by reference, and the returned driver may call it at any
// time. `dialogs` must therefore outlive the driver.
std::unique_ptr<Driver> OpenStartDriver(StartOptions options, Dialogs& dialogs) {
    if (!options.driver.onDriverStopped)
        options.driver.onDriverStopped = [&dialogs](const std::string& message) {
            dialogs.MessageBox(message);
        };
    return OpenDriver(options.driver);
}

namespace {

// A path as the user reads it: whole, in the platform's separators.
QString ShownPath(const std::filesystem::path& path) {
    // The error_code overload does not throw; if the path cannot be made absolute, it is shown as
    // given.
    std::error_code error;
    const std::filesystem::path whole = std::filesystem::absolute(path, error);
    return QDir::toNativeSeparators(
        QString::fromStdU16String((error ? path : whole).generic_u16string()));
}

}  // namespace

QString DriverDescription(const DriverChoice& choice) {
    // A driver library takes precedence. Otherwise the bench file is shown, and an empty one means
    // the default bench file.
    if (choice.driverLibrary) return QStringLiteral("library ") + ShownPath(*choice.driverLibrary);
    return QStringLiteral("built-in simulator, bench file ") +
           ShownPath(choice.benchFile.empty() ? DefaultBenchFile() : choice.benchFile);
}

std::unique_ptr<BoardWriteJournal> OpenJournal(const StartOptions& options) {
    const DriverChoice& choice = options.driver;
    // The journal describes the driver the same way DriverDescription does, with an empty bench
    // file replaced by the default one. That keeps the journal's header in step with the status
    // line.
    auto journal = std::make_unique<BoardWriteJournal>(
        options.journal.empty() ? DefaultJournalFile() : options.journal,
        "telk-nonvol " + std::string(kRevision),
        DescribeDriver(choice.driverLibrary,
                       choice.benchFile.empty() ? DefaultBenchFile() : choice.benchFile));
    journal->SetStationName(options.settings.name.value);
    journal->SetRotation(RotationBytes(options.settings.rotateMegabytes.value));
    // The serial registry reads the journal's own file, so serial numbers written earlier are
    // found again.
    journal->AddSerialRegistry(std::make_unique<JournalSerialRegistry>(journal->File()));
    return journal;
}

std::optional<ModelCatalogue> BuildCatalogue(Clock& clock, Dialogs& dialogs) {
    // Today's date is read once, so the message names the exact date that Build was given.
    const CivilDate today = clock.Today();
    try {
        return ModelCatalogue::Build(today);
    } catch (const ConversionError&) {
        dialogs.MessageBox("The date " + DateText(today) +
                           " cannot be stored in a board record; the model list is not "
                           "available");
        return std::nullopt;
    }
}

bool SimulatesCarrier(const DriverChoice& choice) { return !choice.driverLibrary; }

// Members are built in declaration order, not the order written here. m_watch is therefore
// complete before m_driver and m_waiter take it, and m_catalogue exists before the window asks for
// Catalogue().
NonVolApplication::NonVolApplication(Driver& driver, Dialogs& dialogs, Waiter& waiter, Clock& clock)
    : m_driver(driver, m_watch),
      m_dialogs(dialogs),
      m_waiter(waiter, m_watch, m_driver),
      m_station(m_driver, m_dialogs, m_waiter, clock),
      m_catalogue(BuildCatalogue(clock, dialogs)) {
    // Only a library in a host of its own can be stopped in the middle of a call; the built-in
    // simulator ends each call by itself.
    m_driver.SetCanInterrupt(dynamic_cast<HostedDriver*>(&driver) != nullptr);
    // The window asks the revision as its prompt offers it: a second scan is no revision.
    m_station.RevisionsAsOffered = true;
    // StartupClose runs before the window exists. The window's first RenderAll then shows the Form
    // as StartupClose left it.
    StartupClose(m_station);
    // Catalogue() is null when BuildCatalogue failed. The ports are the same watch, driver and
    // dialogs the station uses, so the window's busy box follows the station's calls.
    m_window = std::make_unique<NonVolForm>(m_station, Catalogue(),
                                            WorkerPorts{m_watch, m_driver, m_dialogs});
}

namespace {

// The board locks as the window takes them, on its worker thread: a wait for another program's
// write is said, then shown in the busy box until the lock is taken or the technician stops it.
class WindowBoardLocks final : public BoardLocks {
public:
    // The first callback runs when a wait for another program's lock begins. It says so in a box,
    // then opens a watched call with a wait note; the note makes the busy box offer Cancel without
    // interrupting the driver. The second callback keeps the wait going until a stop is requested.
    WindowBoardLocks(CallWatch& watch, Dialogs& dialogs)
        : m_watch(watch),
          m_files(
              [this, &dialogs](const std::string& notice) {
                  dialogs.MessageBox(Utf8ToCp1252Lossy(notice));
                  m_watch.Begin("board lock", QString::fromStdString(notice),
                                QStringLiteral("Cancel stops the wait; nothing is written."));
                  m_waiting = true;
              },
              [&watch] { return !watch.StopRequested(); }) {}

    // The flag is reset for each lock. The guard then ends the watched call on return or on a
    // throw, but only if this lock's wait opened one; otherwise End would close a call that
    // belongs to someone else.
    std::unique_ptr<HeldBoardLock> Lock(const std::string& resource, int slot) override {
        m_waiting = false;
        const auto endWait = qScopeGuard([this] {
            if (m_waiting) m_watch.End();
        });
        return m_files.Lock(resource, slot);
    }

private:
    CallWatch& m_watch;
    BoardFileLocks m_files;
    bool m_waiting = false;  // the wait is in the busy box
};

}  // namespace

// The station keeps only a raw pointer; this object owns the locks and keeps them for as long as
// it lives.
void NonVolApplication::UseBoardLocks() {
    m_locks = std::make_unique<WindowBoardLocks>(m_watch, m_dialogs);
    m_station.locks = m_locks.get();
}

}  // namespace telk
