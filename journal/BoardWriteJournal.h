#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "journal/JournalEntry.h"
#include "journal/SerialRegistry.h"
#include "station/WriteJournal.h"

namespace telk {

/// The journal name of a way of writing a board (journal_action).
const char* JournalActionName(WriteAction action);
/// The journal name of a verdict (journal_result; "done" for a write that is not checked).
const char* JournalResultName(Verdict verdict);
/// The journal name of a driver call (driver_call).
const char* JournalCallName(DriverFunction function);

/// The number of the journal's last entry (its rotated parts included); 0 when it has none
/// with a number. Reads only the tail of the newest file that holds an entry.
std::int64_t LastEntrySeq(const std::filesystem::path& journal);

/// The lock file beside `journal` that makes the serial check, the entry's number and the
/// before line one step.
std::filesystem::path SerialLockFile(const std::filesystem::path& journal);

/// The station's journal kept in a JSON Lines file: each write begins with its before line,
/// holding what the operation read from the board just before it, and ends with its after
/// line. Give one to Station::journal and every operation that writes the board is traced.
class BoardWriteJournal final : public WriteJournal {
public:
    /// `program` is the front end and its revision; `driver` the carrier the station talks to.
    BoardWriteJournal(std::filesystem::path file, std::string program, JournalDriver driver);

    std::optional<std::string> Begin(const BoardWrite& write) override;
    std::optional<std::string> Finish(const BoardWriteEnd& end) override;

    const std::filesystem::path& File() const { return m_file; }
    /// The station's name in the entries (the station file's [station] name); empty: the host's.
    void SetStationName(std::string name) { m_stationName = std::move(name); }
    /// The size past which the journal is rotated before an append; 0 never rotates it.
    void SetRotation(std::uint64_t bytes) { m_rotateBytes = bytes; }
    /// Where a serial number about to be given by a model's load (program, the window's
    /// selection) is looked up first: a serial that another board was given is asked about
    /// (QuestionId::DuplicateSerial, default No) and not written unless the answer is Yes.
    void AddSerialRegistry(std::unique_ptr<SerialRegistry> registry) {
        m_registries.push_back(std::move(registry));
    }

    /// How far a serial number counts (the station file's [plant] serial_scope).
    void SetSerialScope(SerialScope scope) { m_scope = scope; }
    /// The id the next entry begun takes (a claim in the plant store names it before the
    /// write); without one, a fresh id.
    void SetNextEntryId(std::string id) { m_nextId = std::move(id); }
    /// The next entry is marked unclaimed: the plant store could not be reached to claim its
    /// serial number.
    void SetNextUnclaimed(bool unclaimed) { m_nextUnclaimed = unclaimed; }

    /// Given each entry's before line once it is in the journal.
    std::function<void(const JournalBefore&)> onEntryBegun;
    /// Given each entry once its after line is in the journal (the plant store's feed).
    std::function<void(const JournalEntry&)> onEntryEnded;

private:
    /// Why the serial number of `write` must not be written; nothing to go on. Sets the line's
    /// duplicateOf when the technician chose to write it again.
    std::optional<std::string> CheckSerial(const BoardWrite& write, JournalBefore& line);

    std::filesystem::path m_file;
    std::string m_program;
    JournalDriver m_driver;
    std::string m_stationName;
    std::uint64_t m_rotateBytes = 0;
    std::vector<std::unique_ptr<SerialRegistry>> m_registries;
    SerialScope m_scope = SerialScope::Plant;
    std::optional<std::string> m_nextId;
    bool m_nextUnclaimed = false;
    /// The entry begun last and not yet ended: its before line.
    std::optional<JournalBefore> m_open;
};

}  // namespace telk
