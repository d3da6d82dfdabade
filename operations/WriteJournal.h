#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "nonvol/NonVolImage.h"
#include "operations/OperationResult.h"
#include "station/Station.h"

namespace telk {

/// The ways a board is written, each kept apart in a journal.
enum class WriteAction {
    Load,            ///< Load Non-Vol Data
    SelectModel,     ///< the load the model selection offers
    Program,         ///< a model prepared and loaded from the command line
    Write,           ///< a record file loaded from the command line
    Restore,         ///< the record a board held before an earlier write, written back
    EraseOdometers,  ///< the relay odometers reset without a load
};

/// What a load is and how it is checked, as the front end that starts it knows.
struct LoadOptions {
    WriteAction action = WriteAction::Load;
    /// The model name that prepared the record; empty when none did.
    std::string model;
    /// Check every field of the read-back, not only Model, MaxRelays and SerialNumber.
    bool verifyAll = false;
    /// The exact bytes to download in place of the record's own image, whose padding bytes are
    /// 0: a restore gives a board back its image as it was. The record is FromImage of it.
    std::optional<NonVolImage> image;
    /// The front end will answer Yes to the odometer question, so the counts are worth keeping
    /// before the write; the window learns the answer only after the download.
    bool eraseExpected = false;
};

/// One board write about to be made.
struct BoardWrite {
    WriteAction action = WriteAction::Load;
    std::optional<std::string> model;
    /// The image about to be downloaded; empty for an odometer reset alone.
    std::optional<NonVolImage> written;
    /// The odometer reset follows, so the counts of relays 1 to `relays` are kept first.
    bool eraseFollows = false;
    std::int32_t relays = 0;
};

/// Keeps a trace of every board write, before and after it (a journal). The station holds one
/// or none; the operations call it, so every front end that configures one gets the same trace.
class WriteJournal {
public:
    virtual ~WriteJournal() = default;
    /// Called just before the first call that changes the board. Returns why the write must
    /// not happen (the trace cannot be kept), naming the file and the reason, in UTF-8;
    /// nothing to go on.
    virtual std::optional<std::string> Begin(Station& station, const BoardWrite& write) = 0;
    /// Called once the write begun last is over, with what it did. Returns why the end of the
    /// trace could not be kept, in UTF-8; nothing when it was.
    virtual std::optional<std::string> Finish(const OperationResult& result) = 0;
};

/// Begins the journal's entry of `write` when the station keeps a journal. A journal that
/// cannot be written gives a Refused result whose `untraced` is set, its `refusal` the box
/// text and its `journalFailure` the journal's own words: nothing may reach the board then.
std::optional<OperationResult> BeginWrite(Station& station, const BoardWrite& write);
/// Ends the entry of the write begun last. A journal that cannot take the end is said in a
/// message box and kept in the result's `journalFailure`; the board has been written by then.
void FinishWrite(Station& station, OperationResult& result);

}  // namespace telk
