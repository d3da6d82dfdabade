#pragma once

#include <cstdint>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "nonvol/NonVolImage.h"

namespace telk {

/// The carrier a write went through: the built-in simulator with its bench file, or a driver
/// library by its path and the SHA-256 of that file, so that a library replaced later is told
/// apart.
struct JournalDriver {
    bool simulator = true;
    std::string path;    ///< the bench file, or the library
    std::string sha256;  ///< the library's digest; empty for the simulator

    bool operator==(const JournalDriver&) const = default;
};

/// Describes the carrier a front end opened: the driver library at `library`, or, when there is
/// none, the simulator with its bench file `benchFile` (the front end resolves the default
/// bench). Throws JournalError when a library's file cannot be read for its digest.
JournalDriver DescribeDriver(const std::optional<std::filesystem::path>& library,
                             const std::filesystem::path& benchFile);

/// What a journal entry says was done, one name for each way of writing a board.
namespace journal_action {
inline constexpr const char* kLoad = "load";                       ///< Load Non-Vol Data
inline constexpr const char* kSelectModel = "select-model";        ///< the model selection's load
inline constexpr const char* kProgram = "program";                 ///< telk-nonvol-cli program
inline constexpr const char* kWrite = "write";                     ///< telk-nonvol-cli write
inline constexpr const char* kEraseOdometers = "erase-odometers";  ///< an erase without a load
inline constexpr const char* kRestore = "restore";                 ///< telk-nonvol-cli restore
}  // namespace journal_action

/// The names the journal gives the driver calls of a write: the Driver's own.
namespace driver_call {
inline constexpr const char* kReadNonvol = "ReadNonvol";
inline constexpr const char* kDownloadNonvol = "DownloadNonvol";
inline constexpr const char* kGetOdometers = "GetOdometers";
inline constexpr const char* kResetOdometers = "ResetOdometers";
}  // namespace driver_call

/// The status of one driver call, by the call's name (driver_call).
struct JournalCall {
    std::string call;
    std::int32_t status = 0;

    bool operator==(const JournalCall&) const = default;
};

/// The line written before the download: who, where, what the board held and what is about to
/// be written.
struct JournalBefore {
    std::string id;
    /// The entry's number in the station's journal: one more than the entry before it, kept
    /// across rotations, so that a store can tell which entries it lacks. Empty in entries
    /// journaled before entries were numbered.
    std::optional<std::int64_t> seq;
    std::string time;     ///< UTC, ISO 8601 with milliseconds
    std::string station;  ///< the host's name
    std::string user;     ///< the operating system's account
    std::string program;  ///< the front end and its revision, "telk-nonvol-cli 1.49.01"
    std::string action;   ///< one of journal_action
    std::string resource;
    int slot = 0;
    JournalDriver driver;
    std::optional<std::string> model;  ///< the chosen model name
    /// The record read just before the write; empty when that read failed.
    std::optional<NonVolImage> before;
    std::int32_t beforeStatus = 0;  ///< the status of that read
    /// What is about to be downloaded; empty for an odometer erase alone.
    std::optional<NonVolImage> written;
    /// Every relay odometer of the board read before an erase; empty when no erase follows.
    std::optional<std::vector<std::int32_t>> odometersBefore;
    /// What was overridden to make the write (--force), one sentence each; empty when nothing.
    std::vector<std::string> forced;
    /// The entry that gave another board the serial number written, when the technician chose
    /// to write it again (--allow-duplicate-serial, or Yes to the window's question).
    std::optional<std::string> duplicateOf;
    /// The plant store could not be reached to claim the serial number written: the serial was
    /// checked against the station's journal alone, and the next push claims it.
    bool unclaimed = false;

    bool operator==(const JournalBefore&) const = default;
};

/// The results a journal entry ends with.
namespace journal_result {
inline constexpr const char* kPass = "PASS";
inline constexpr const char* kFail = "FAIL";
inline constexpr const char* kDriverFailure = "driver failure";
inline constexpr const char* kRefused = "refused";
/// A write that is not checked by a read-back (the model selection's load alone, an erase).
inline constexpr const char* kDone = "done";
/// Only ever read: an entry whose after line is missing (the program ended between the two).
inline constexpr const char* kInterrupted = "interrupted";
}  // namespace journal_result

/// The line written once the write is over: what was read back and the verdict.
struct JournalAfter {
    std::string id;
    std::string time;
    std::optional<NonVolImage> readBack;
    std::string result;  ///< one of journal_result
    std::vector<std::string> differences;
    std::vector<JournalCall> calls;  ///< every driver call the write made, in order
    /// The relay odometers read after an erase, as many as before it; empty without an erase.
    std::optional<std::vector<std::int32_t>> odometersAfter;
    /// A call after a check that passed which failed (the odometer erase), "call 0xSTATUS":
    /// the board holds what it was given, so the result stays PASS and the failure is here.
    std::optional<std::string> laterFailure;

    bool operator==(const JournalAfter&) const = default;
};

/// One write: its two lines merged. `after` is empty for an interrupted write.
struct JournalEntry {
    JournalBefore before;
    std::optional<JournalAfter> after;

    /// The after line's result, or "interrupted".
    std::string Result() const;
    /// The serial number of the record written; empty when nothing was written.
    std::optional<std::int32_t> SerialWritten() const;
};

/// The before line as a JSON object, keys in a fixed order; "phase" is "before".
nlohmann::ordered_json BeforeLineJson(const JournalBefore& before);
/// The after line as a JSON object; "phase" is "after".
nlohmann::ordered_json AfterLineJson(const JournalAfter& after);
/// The merged entry as history --json prints it: the before line's keys (but "phase"), then
/// "finished", "readBack", "result", "differences" and "calls".
nlohmann::ordered_json EntryJson(const JournalEntry& entry);

/// Reads one journal line. Throws std::runtime_error (nlohmann's errors included) for a line
/// that is not a journal line.
std::variant<JournalBefore, JournalAfter> ParseJournalLine(const std::string& line);

}  // namespace telk
