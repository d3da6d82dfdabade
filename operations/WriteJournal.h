#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "nonvol/NonVolImage.h"
#include "operations/OperationResult.h"
#include "station/Station.h"
#include "station/WriteJournal.h"

namespace telk {

/// What a load is, as the front end that starts it knows.
struct LoadOptions {
    WriteAction action = WriteAction::Load;
    /// The model name that prepared the record; empty when none did.
    std::string model;
    /// The exact bytes to download in place of the record's own image, whose padding bytes are
    /// 0: a restore gives a board back its image as it was. The record is FromImage of it.
    std::optional<NonVolImage> image;
    /// The front end will answer Yes to the odometer question, so the counts are worth keeping
    /// before the write. The question is asked before the write starts, so its Yes does the
    /// same.
    bool eraseExpected = false;
    /// Write even when the board's present record cannot be read first (--force); the journal
    /// keeps that it was forced.
    bool force = false;
    /// Whatever else the technician overrode to make this write, one sentence each (UTF-8),
    /// for the journal.
    std::vector<std::string> forced;
    /// Decides, under the board's lock and from the record the write read first there
    /// (nothing when it could not be read), whether the write may go on: a text refuses it
    /// (Verdict::Refused with that refusal, nothing journaled or written); it may add to
    /// `forced`. A restore checks the board is the entry's here, where no other write can
    /// come between the check and its own.
    std::function<std::optional<std::string>(const std::optional<NonVolImage>& before,
                                             std::vector<std::string>& forced)>
        decide;
};

/// What a write says, and the journal keeps, when the board's record could not be read first.
inline constexpr const char* kBoardUnread =
    "the board's present record could not be read, so it could not be kept in the journal";

/// What an odometer erase says, and the journal keeps, when the counts could not be read first.
inline constexpr const char* kOdometersUnread =
    "the board's relay odometers could not be read, so their counts could not be kept in the "
    "journal";

/// One board write as one transaction: the board's lock is taken, the board is read once as it
/// stands, the journal is handed that record and what is about to be written, and, once the
/// write has been checked, how it ended; the lock is let go when the object ends. Nothing here
/// asks or shows anything but a failure that stops the write.
class WriteTransaction {
public:
    explicit WriteTransaction(Station& station) : m_station(station) {}

    /// Takes the board's lock (a wait of over a second is said by the lock itself) and reads
    /// the board's record through the guarded read, and when `eraseExpected` every relay
    /// odometer of the board (`relays` at least). A Refused result means nothing may be
    /// written: the lock could not be taken (`untraced`), or the record, or the counts an
    /// erase is expected to clear, could not be read and `force` was not given
    /// (`boardUnread`). Forced, counts that could not be read are journaled as unknown.
    std::optional<OperationResult> Start(bool eraseExpected, std::int32_t relays, bool force);
    /// The board's record as Start read it; empty when it could not be read.
    const std::optional<NonVolImage>& Before() const { return m_write.before; }
    /// Begins the journal's entry of the write. `write` gives what is about to happen; the
    /// board's side is what Start found. Refused (`untraced`) when the journal cannot be
    /// written: nothing may reach the board then.
    std::optional<OperationResult> Begin(BoardWrite write);
    /// Ends the journal's entry with what `result` did; after an erase the odometers are read
    /// again for it. A journal that cannot take the end is said in a message box and kept in
    /// the result's `journalFailure`; the board has been written by then.
    void Finish(OperationResult& result);

private:
    /// Every counter of the board; nothing when the library could not read them.
    std::optional<std::vector<std::int32_t>> ReadCounts(std::int32_t relays,
                                                        std::vector<DriverCallStatus>& calls);

    Station& m_station;
    std::unique_ptr<HeldBoardLock> m_lock;
    BoardWrite m_write;
    bool m_begun = false;
};

}  // namespace telk
