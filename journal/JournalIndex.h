#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "journal/History.h"
#include "journal/Journal.h"
#include "journal/JournalEntry.h"
#include "journal/SerialRegistry.h"

// The journal's index: an SQLite database beside the journal that answers which entries gave a
// serial number, an entry by its id, the entries of a serial, slot, station, model or time
// range, and which entries the plant store lacks, in a time that does not grow with the
// journal. The journal stays the record of truth: each row points at the journal file and the
// byte offset of its lines, and the index notes how far it has read each file. Every use first
// reads what the journal holds beyond that, so an index that missed lines (a program killed
// between its journal line and its index row) loses nothing, and an index that is missing, of
// another version or damaged is built again from the journal.
namespace telk {

/// What the index keeps of one entry: enough to select it without reading the journal.
struct IndexedEntry {
    std::int64_t order = 0;  ///< its place in the journal: an entry begun later has a larger one
    std::string id;
    std::string time;  ///< the before line's time
    std::string station;
    int slot = 0;
    std::optional<std::string> model;
    std::optional<std::int32_t> serialWritten;  ///< the serial number of the record written
    std::optional<std::int32_t> serialBefore;   ///< the board's serial number read first
    /// The after line's result; nothing while the entry is open (its after line not written).
    std::optional<std::string> result;
    std::optional<std::int32_t> serialReadBack;  ///< the serial number read back at the end

    bool Open() const { return !result; }
    /// Whether this entry wrote `serial` onto a board that did not hold it (or was not read).
    bool WritesAnew(std::int32_t serial) const;
    /// Whether this entry gave its board `serial`, as GaveSerial says of the whole entry.
    bool Gave(std::int32_t serial) const;
    /// Whether this entry holds `serial` without an end, as HoldsSerialOpen says.
    bool HoldsOpen(std::int32_t serial) const;
};

/// The index cannot be used just now (its folder cannot be written, another program holds it
/// longer than the wait, the disk is full); the journal itself can still be read.
class JournalIndexUnavailable : public JournalError {
public:
    using JournalError::JournalError;
};

/// The index of one journal, open for the life of the object.
class JournalIndex {
public:
    /// The index's file beside `journal`: "journal.index.sqlite" for "journal.jsonl".
    static std::filesystem::path FileFor(const std::filesystem::path& journal);

    /// Opens the index of `journal`, creating it, or building it again when it is of another
    /// version or damaged (said once on standard error), and catches up with the journal.
    /// Throws JournalIndexUnavailable, and JournalError when the journal cannot be read.
    /// Without `catchUp`, the first query (or Rebuild) reads the journal.
    explicit JournalIndex(std::filesystem::path journal, bool catchUp = true);
    ~JournalIndex();
    JournalIndex(const JournalIndex&) = delete;
    JournalIndex& operator=(const JournalIndex&) = delete;

    /// Reads the lines the journal holds beyond what the index has read; an index that no
    /// longer fits the journal (a part gone or changed) is built again. Every query below does
    /// this first.
    void CatchUp();
    /// Builds the index again from the whole journal. Returns the number of entries.
    std::int64_t Rebuild();

    /// What the index keeps of the entries that pass `filter`, oldest first.
    std::vector<IndexedEntry> Find(const HistoryFilter& filter);
    /// The entries that pass `filter`, oldest first, read whole from the journal.
    std::vector<JournalEntry> Entries(const HistoryFilter& filter);
    /// The entry `id` read whole from the journal; nothing when the journal has none.
    std::optional<JournalEntry> Entry(const std::string& id);
    /// The latest entry in the scope of `lookup` that gave a board its serial or holds it open
    /// (IndexedEntry::Gave, IndexedEntry::HoldsOpen), read whole.
    std::optional<JournalEntry> LatestHolding(const SerialLookup& lookup);
    /// The entry whole, read from the journal at the place the index points to. Throws
    /// JournalError when the journal cannot be read there or no longer holds that entry (the
    /// next use of the index then builds it again).
    JournalEntry Read(const IndexedEntry& entry);
    /// The texts of the lines the index skipped, as ScanJournal says them.
    std::vector<std::string> Skipped();

    /// At most `limit` entries that the plant store `store` (its Where()) lacks, or holds
    /// without the end the entry now has, of order above `after`, oldest first. A store other
    /// than the one marked so far starts from the first entry again.
    std::vector<IndexedEntry> Unsent(const std::string& store, std::int64_t after,
                                     std::size_t limit);
    /// Notes that the store `store` holds `entries` as the index shows them (with their ends
    /// or without).
    void MarkSent(const std::string& store, const std::vector<IndexedEntry>& entries);

    /// Catches up the index of `journal` after this program appended to it, holding the
    /// journal's lock: quietly, and only a small step; anything more (a missing index, a
    /// rebuild) is left to the next reader, so that no append waits for it.
    static void AfterAppend(const std::filesystem::path& journal) noexcept;

private:
    struct Impl;
    // Runs `use`; an index found stale or damaged on the way is built again and `use` run once
    // more. Throws JournalIndexUnavailable.
    template <typename Use>
    auto Guarded(const Use& use) -> decltype(use());

    std::unique_ptr<Impl> m;
};

/// Hands `visit` each entry that passes `filter`, oldest first, read through the journal's
/// index; with the index out of use, from a reading of the whole journal (said once on
/// standard error). Returns the texts of the lines skipped. Throws JournalError.
std::vector<std::string> VisitJournalEntries(const std::filesystem::path& journal,
                                             const HistoryFilter& filter,
                                             const JournalVisitor& visit);

/// Hands `send` the entries of `journal` that the plant store `store` (its Where()) lacks, or
/// holds without the end they now have, oldest first, at most `batch` at a time: those its
/// index does not note as sent there, so that the journal is not read from its start. `send`
/// returns whether the store took the whole batch; the index then notes it as sent. With the
/// index out of use, every entry of the journal is handed on (said on standard error). Returns
/// the texts of the lines skipped. Throws JournalError, and what `send` throws.
std::vector<std::string> SendUnsentEntries(
    const std::filesystem::path& journal, const std::string& store, std::size_t batch,
    const std::function<bool(const std::vector<JournalEntry>&)>& send);

/// The journal's entry `id`, through its index; nothing when there is none. Throws
/// JournalError.
std::optional<JournalEntry> FindJournalEntry(const std::filesystem::path& journal,
                                             const std::string& id);

}  // namespace telk
