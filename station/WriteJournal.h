#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "nonvol/NonVolImage.h"

namespace telk {

class Dialogs;

/// The driver calls an operation makes on the board or the carrier.
enum class DriverFunction { Init, ReadNonvol, DownloadNonvol, GetOdometers, ResetOdometers };

/// One driver call an operation made and the status it returned.
struct DriverCallStatus {
    DriverFunction function;
    std::int32_t status;
    bool operator==(const DriverCallStatus&) const = default;
};

/// How an operation ended.
enum class Verdict {
    Done,           ///< finished, and every driver call it made succeeded
    Pass,           ///< the board read back every field it was given
    Fail,           ///< the board read back another value in some field
    DriverFailure,  ///< a driver call that decides the operation failed
    Cancelled,      ///< the technician declined: nothing was done
    Refused,        ///< an answer, a box or the board's state stopped it; nothing was written
};

/// The ways a board is written, each kept apart in a journal.
enum class WriteAction {
    Load,            ///< Load Non-Vol Data
    SelectModel,     ///< the load the model selection offers
    Program,         ///< a model prepared and loaded from the command line
    Write,           ///< a record file loaded from the command line
    Restore,         ///< the record a board held before an earlier write, written back
    EraseOdometers,  ///< the relay odometers reset without a load
};

/// One board write about to be made, as the operation found the board: what it hands the
/// journal before anything reaches the board. The journal makes no driver call of its own.
struct BoardWrite {
    WriteAction action = WriteAction::Load;
    std::string resource;
    int slot = 0;
    std::optional<std::string> model;
    /// The board's record as the write read it first; empty when that read failed or returned
    /// no record.
    std::optional<NonVolImage> before;
    std::int32_t beforeStatus = 0;  ///< the status of that read
    /// The image about to be downloaded; empty for an odometer reset alone.
    std::optional<NonVolImage> written;
    /// Every relay odometer an erase is about to clear, read before the write; empty when no
    /// erase is expected.
    std::optional<std::vector<std::int32_t>> odometersBefore;
    /// What the technician overrode to make this write (--force), one sentence each, UTF-8.
    std::vector<std::string> forced;
    /// Where a question about the write is asked (a serial number given to another board).
    Dialogs* dialogs = nullptr;
    /// The calls made to learn the board's state, before the write.
    std::vector<DriverCallStatus> calls;
};

/// How a board write ended: what the journal's entry ends with.
struct BoardWriteEnd {
    Verdict verdict = Verdict::Done;
    /// The record read back after the write, as the board gave it.
    std::optional<NonVolImage> readBack;
    /// The differences of the check, one line each, Windows-1252.
    std::vector<std::string> differences;
    /// Every call of the write, the state reads before it included, in order.
    std::vector<DriverCallStatus> calls;
    /// The relay odometers read after an erase, as many as before it.
    std::optional<std::vector<std::int32_t>> odometersAfter;
    /// The call that failed after a check that passed (the verdict is then Pass).
    std::optional<DriverCallStatus> laterFailure;
};

/// Keeps a trace of every board write, before and after it (a journal). The station holds one
/// or none; the operations feed it, so every front end that configures one gets the same trace.
class WriteJournal {
public:
    virtual ~WriteJournal() = default;
    /// Called just before the first call that changes the board. Returns why the write must
    /// not happen (the trace cannot be kept), naming the file and the reason, in UTF-8;
    /// nothing to go on.
    virtual std::optional<std::string> Begin(const BoardWrite& write) = 0;
    /// Called once the write begun last is over. Returns why the end of the trace could not be
    /// kept, in UTF-8; nothing when it was.
    virtual std::optional<std::string> Finish(const BoardWriteEnd& end) = 0;
};

/// A board's lock, held while the object lives.
class HeldBoardLock {
public:
    virtual ~HeldBoardLock() = default;
};

/// The locks that make each board write one transaction: no other program reads the board for
/// its journal, writes it or checks it between this write's first read and its journal's end.
class BoardLocks {
public:
    virtual ~BoardLocks() = default;
    /// Waits until no other writer holds the board in `slot` of the carrier named `resource`,
    /// then holds it until the returned lock is destroyed. Throws std::runtime_error naming the
    /// reason when the lock cannot be taken.
    virtual std::unique_ptr<HeldBoardLock> Lock(const std::string& resource, int slot) = 0;
};

}  // namespace telk
