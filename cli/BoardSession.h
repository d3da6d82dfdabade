#pragma once

#include <cstdint>
#include <filesystem>
#include <future>
#include <initializer_list>
#include <iosfwd>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "carrier/StationConfig.h"
#include "catalogue/ModelCatalogue.h"
#include "cli/Cli.h"
#include "cli/CliDialogs.h"
#include "cli/CommandFailure.h"
#include "driver/Driver.h"
#include "driver/HostedDriver.h"
#include "journal/BoardFileLocks.h"
#include "journal/BoardWriteJournal.h"
#include "journal/JournalEntry.h"
#include "nonvol/NonVolRecord.h"
#include "operations/OperationResult.h"
#include "station/Ports.h"
#include "station/Station.h"

namespace telk {

struct DriverChoice;
class PlantFeed;

/// Core texts are Windows-1252 with CR LF; the terminal gets UTF-8 with plain line feeds.
std::string TerminalText(std::string_view cp1252);

/// The record of a JSON record file; a file that cannot be read or parsed is an input error.
NonVolRecord LoadRecordFile(const std::string& path);

/// The model catalogue for the clock's day; one that cannot be built is an input error.
ModelCatalogue BuildCatalogue(Clock& clock);

/// The catalogue entry of a model name; a name that is no model's is an input error.
int FindModelEntry(const std::string& name);

/// Prints `json` as the command line's JSON documents are printed, with a line end.
void PrintJson(std::ostream& out, const nlohmann::ordered_json& json);

/// The options before the command: the station file, the carrier and the board's place.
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

/// Whether a command writes the board, and so keeps the journal.
enum class Journaled { No, Yes };

/// The board: driver, ports and station for one command.
class BoardSession {
public:
    BoardSession(const GlobalOptions& options, CliAnswers answers, const CliPorts& ports,
                 Journaled journaled = Journaled::No, std::ostream* err = nullptr);

    /// The carrier as the journal names it. Throws JournalError.
    JournalDriver Describe() const;

    Station& station() { return m_station; }
    /// Whether the write was refused because its serial number was given to another board.
    bool DeclinedDuplicateSerial() const { return m_dialogs.DeclinedDuplicateSerial(); }

    /// Every driver call made so far, when the command notes them.
    std::vector<DriverCallStatus> Calls() const;

    /// Closes the session Init opened, unless the library has stopped; a failure there is
    /// only a warning, whatever the command's verdict.
    ~BoardSession();
    BoardSession(const BoardSession&) = delete;
    BoardSession& operator=(const BoardSession&) = delete;

    /// Opens the session and the slot as Init does; a refused open ends the command. The
    /// session is closed at the end of the command, a failure there said on `err`.
    void Init(std::ostream& err);

    /// Reads the board as Read Non-Vol Data does; a refused read ends the command. The
    /// odometers are left to the command.
    OperationResult Read();

    /// Ends the command with the first call of `result` that failed, but for those `ignored`;
    /// `note` follows the driver's text.
    void EndOnFailure(const OperationResult& result,
                      std::initializer_list<DriverFunction> ignored = {},
                      std::string_view note = {});

    /// The odometer read that comes with a read-back does not decide a load or a reset, but
    /// its failure is still said: it is the only sign of counters that cannot be read.
    void WarnOdometers(const OperationResult& result, std::ostream& err);

    /// A driver library that stopped or hung in any call ends the command, also in a call
    /// whose own failure the command would pass over.
    void CheckDriverRunning();

    /// What failed around a write whose record went onto the board and was read back: the
    /// odometer erase or read, or a driver library that stopped in one of them.
    std::optional<std::string> FailureBesideCheck(const OperationResult& result);

private:
    std::string FailureText(const DriverCallStatus& call);
    DriverChoice Choice(const GlobalOptions& options);
    std::unique_ptr<Driver> Open(const GlobalOptions& options);
    std::shared_future<JournalDriver> StartDescribing(const GlobalOptions& options,
                                                      Journaled journaled);
    static CliAnswers WithSession(CliAnswers answers, const GlobalOptions& options);

    std::vector<DriverCallStatus>* m_calls;
    std::optional<std::string> m_driverStopped;
    std::ostream* m_closeWarnings = nullptr;        // set once Init has run
    std::shared_future<JournalDriver> m_described;  // made before the driver starts
    std::unique_ptr<Driver> m_driver;
    CliDialogs m_dialogs;
    SleepWaiter m_sleeper;
    SystemClock m_systemClock;
    Station m_station;
    std::optional<BoardWriteJournal> m_journal;
    std::optional<BoardFileLocks> m_locks;
};

/// A write the journal could not trace was not made; said in the journal's own words (UTF-8).
void EndIfUntraced(const OperationResult& result);

/// A write whose journal entry could not be ended has still reached the board: said, not fatal.
void WarnJournal(const OperationResult& result, std::ostream& err);

/// What a load and check did, printed as the window's closing box says it (or as JSON); the
/// exit status follows the verdict. A record that went onto the board and was read back always
/// gets its verdict, even when a call beside it failed: that failure follows on standard error,
/// and a PASS then ends with its own exit status, so that neither is lost.
int ReportCheck(BoardSession& session, const OperationResult& result, bool eraseOdometers,
                std::ostream& out, std::ostream& err, bool json);

}  // namespace telk
