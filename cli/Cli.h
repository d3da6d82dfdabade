#pragma once

#include <cstdint>
#include <filesystem>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "station/Ports.h"

namespace telk {

/// Exit statuses of telk-nonvol-cli.
inline constexpr int kExitDone = 0;    ///< done, or the check passed
inline constexpr int kExitFail = 1;    ///< the read-back check failed
inline constexpr int kExitInput = 2;   ///< usage or input error; nothing written to the board
inline constexpr int kExitDriver = 3;  ///< a driver call failed
inline constexpr int kExitOutput = 4;  ///< standard output could not be written
/// The board holds the record written and its check passed, but a driver call after the
/// download failed (the odometer erase or read); the verdict is printed before that failure.
inline constexpr int kExitPassThenDriver = 5;
/// The plant store could not be reached or refused an entry (journal and history --plant).
inline constexpr int kExitStore = 6;

/// Waits for real: one millisecond a tick, the period of the window's timer. The simulated
/// carrier needs no pause between a write and its read-back, but a real board may.
class SleepWaiter final : public Waiter {
public:
    void WaitTicks(std::int32_t ticks) override;
};

/// Ports the caller may put in place of the system clock and the sleeping waiter (tests), and
/// a station file in place of the system's.
struct CliPorts {
    Clock* clock = nullptr;
    Waiter* waiter = nullptr;
    /// Stands for /etc/telk-nonvol/station.ini (the program data folder's on Windows).
    std::optional<std::filesystem::path> systemStationFile = std::nullopt;
};

/// Runs telk-nonvol-cli with `args` (the arguments after the program name). Results go to
/// `out` in UTF-8, errors to `err`. Returns the exit status; `out` is flushed and checked
/// last, and kExitOutput replaces the command's status when it could not be written.
int RunCli(std::vector<std::string> args, std::ostream& out, std::ostream& err,
           const CliPorts& ports = {});

}  // namespace telk
