#pragma once

#include <QString>
#include <QStringList>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "app/NonVolForm.h"
#include "app/WorkerPorts.h"
#include "carrier/OpenDriver.h"
#include "carrier/StationConfig.h"
#include "catalogue/ModelCatalogue.h"
#include "journal/BoardFileLocks.h"
#include "journal/BoardWriteJournal.h"
#include "station/Station.h"

namespace telk {

/// What the command line of the window program chose.
struct StartOptions {
    DriverChoice driver;
    /// The journal of board writes; the default journal when empty.
    std::filesystem::path journal;
    /// With --help or --version: what to print instead of starting the window.
    std::optional<QString> printOnly;
    /// The station file --config names; the user's or the system's when empty.
    std::filesystem::path config;
    /// Whether --driver-timeout was given.
    bool timeoutGiven = false;
    /// The station file's settings under the options given (ApplyStationConfig).
    StationConfig settings;
};

/// Reads `--bench FILE`, `--driver-library PATH` and `--driver-timeout SECONDS` (all optional;
/// the default bench file when neither of the first two is given), `--journal FILE`, `--help`
/// and `--version`. Returns nothing and sets `error` on a bad command line.
std::optional<StartOptions> ParseStartOptions(const QStringList& arguments, std::string& error);

/// Reads the station file and takes from it each setting the command line did not give, so that
/// `options` holds what the window runs with. Returns nothing and sets `error` (the file, its
/// line and the key) when the file cannot be used.
std::optional<StartOptions> ApplyStationConfig(StartOptions options, std::string& error);

/// The driver the options chose. A driver library that stops or hangs in a call is said in a
/// message box through `dialogs` (unless the options' `onDriverStopped` already says it), and
/// the window goes on. Throws as OpenDriver does.
std::unique_ptr<Driver> OpenStartDriver(StartOptions options, Dialogs& dialogs);

/// The driver as the status line names it: the built-in simulator with its bench file, or the
/// driver library's path.
QString DriverDescription(const DriverChoice& choice);

/// The journal of the window's board writes: the one --journal names, or the default one, with
/// the station's name and rotation from the settings, and its own serial numbers looked up
/// before a model's load gives one again.
/// Throws JournalError when the driver library's file cannot be read for its digest.
std::unique_ptr<BoardWriteJournal> OpenJournal(const StartOptions& options);
/// The catalogue for today, or nothing when today's date cannot be stored in a board record;
/// that is said once through `dialogs` and the program runs on without a model list.
std::optional<ModelCatalogue> BuildCatalogue(Clock& clock, Dialogs& dialogs);

/// Whether the options choose a simulated carrier (the built-in one, on its bench file).
bool SimulatesCarrier(const DriverChoice& choice);

/// The running program: the station on its ports, the catalogue and the main window, built
/// in start-up order (catalogue, start-up close, window). The window is not shown yet. The
/// station talks through the given ports as the window wraps them: the operations run on a
/// worker thread, and every box is still shown on the window's thread.
class NonVolApplication {
public:
    NonVolApplication(Driver& driver, Dialogs& dialogs, Waiter& waiter, Clock& clock);

    Station& GetStation() { return m_station; }
    const ModelCatalogue* Catalogue() const { return m_catalogue ? &*m_catalogue : nullptr; }
    NonVolForm& Window() { return *m_window; }

    /// Takes each board's lock in the machine's lock folder before a write (BoardFileLocks), on
    /// the worker thread. A wait of over a second for another program's write is said on the
    /// window's thread, as every box is, then shown in the busy box, whose Cancel (or closing
    /// the window) ends it with nothing written.
    void UseBoardLocks();

private:
    CallWatch m_watch;
    WatchedDriver m_driver;
    GuiThreadDialogs m_dialogs;
    WatchedWaiter m_waiter;
    Station m_station;
    std::optional<ModelCatalogue> m_catalogue;
    std::unique_ptr<BoardLocks> m_locks;
    std::unique_ptr<NonVolForm> m_window;
};

}  // namespace telk
