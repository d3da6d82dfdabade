#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "journal/JournalEntry.h"
#include "platform/Error.h"

// How a front end journals one board write:
//   JournalBefore line = NewJournalBefore("telk-nonvol-cli 1.49.01", "program");
//   line.resource, line.slot, line.driver (DescribeDriver, once a run), line.model, and what
//   the operation read and is about to write: line.before, line.written, line.odometersBefore;
//   AppendBefore(file, line);                        // JournalError: stop, write nothing
//   ... download, erase, wait, read back, check ...
//   JournalAfter after = NewJournalAfter(line.id);   // readBack, result, differences, calls
//   AppendAfter(file, after);
namespace telk {

/// A journal that cannot be opened, written or read. Names the file and the reason; a write
/// whose before line raised it must not reach the board.
class JournalError : public Error {
public:
    explicit JournalError(const std::string& message) : Error(ErrorKind::Journal, message) {}
    JournalError(const std::filesystem::path& file, const std::string& reason);
};

/// The journal's rotation size in bytes for a size in megabytes (MiB); 0 never rotates.
std::uint64_t RotationBytes(int megabytes);

/// Appends one line (a line end is added) to the journal, creating the file and its folder
/// when missing. The append holds the journal's lock and is synced to the disk before it
/// returns, so programs that share one journal never interleave their lines. A last line torn
/// by a crash is left alone and the new line starts on a line of its own. When the journal has
/// reached `rotateBytes` (0: never), it is first renamed to its part name (JournalPartName)
/// under the lock, and the line begins a new journal. Throws JournalError.
void AppendJournalLine(const std::filesystem::path& file, std::string_view line,
                       std::uint64_t rotateBytes = 0);

/// Appends the before line; call it before anything reaches the board, and do not write when
/// it throws JournalError.
void AppendBefore(const std::filesystem::path& file, const JournalBefore& before,
                  std::uint64_t rotateBytes = 0);
/// Appends the after line of the same entry.
void AppendAfter(const std::filesystem::path& file, const JournalAfter& after,
                 std::uint64_t rotateBytes = 0);

/// The name a journal part is renamed to when it is rotated at `time`, beside the journal:
/// "journal-20261217T080102Z.jsonl" for "journal.jsonl"; `counter` above 1 tells apart parts
/// of one second ("journal-20261217T080102Z-2.jsonl").
std::filesystem::path JournalPartName(const std::filesystem::path& file,
                                      std::chrono::system_clock::time_point time, int counter = 1);

/// The rotated parts of a journal, oldest first; the journal itself is not among them.
std::vector<std::filesystem::path> JournalParts(const std::filesystem::path& file);

/// A fresh before line of an action by this program: a new id, the time now, this host and
/// this user. The caller fills in the board's side (resource, slot, driver, records).
JournalBefore NewJournalBefore(std::string program, std::string action);
/// The after line of entry `id`, stamped with the time now.
JournalAfter NewJournalAfter(std::string id);

/// An id no other process makes: 16 hexadecimal digits from the system's random source.
std::string NewEntryId();
/// The time now in UTC, ISO 8601 with milliseconds: "2026-12-17T03:24:04.123Z".
std::string UtcTimestamp();
/// A time in UTC, ISO 8601 with milliseconds.
std::string UtcTimestamp(std::chrono::system_clock::time_point time);
/// This host's name, UTF-8.
std::string StationName();
/// The operating system account running the program, UTF-8.
std::string UserName();

/// The journal's entries, oldest first, and what was skipped.
struct JournalReading {
    std::vector<JournalEntry> entries;
    /// One text for each line that was skipped (a line torn by a crash, anything that is not a
    /// journal line), naming the file and the line, for the caller to show once.
    std::vector<std::string> warnings;
};

/// The longest journal line that is read: a longer one is skipped with a warning.
inline constexpr std::size_t kMaxJournalLineBytes = std::size_t{1} << 20;

/// Takes each entry as it is read; returning false ends the reading.
using JournalVisitor = std::function<bool(JournalEntry&& entry)>;

/// Reads a journal line by line in bounded memory: its rotated parts oldest first
/// (JournalParts), then the journal itself, the two lines of each id merged into one entry,
/// handed to `visit` in the order of the before lines. An entry whose after line has not come
/// within some thousands of lines is handed on as interrupted. A missing journal has no
/// entries. Returns the texts of the lines skipped, naming the file and the line (at most a
/// hundred, then one that counts the rest). Throws JournalError when a file cannot be read.
std::vector<std::string> ScanJournal(const std::filesystem::path& file,
                                     const JournalVisitor& visit);

/// Reads a whole journal into memory (ScanJournal): for the tests and small journals.
JournalReading ReadJournal(const std::filesystem::path& file);

/// One file of a journal (the journal or one of its rotated parts) opened to be read at given
/// offsets, as the index reads it.
class JournalFileReader {
public:
    /// Opens `file`. Its size is taken under the journal's shared lock, so that it holds only
    /// whole appends, unless `lockHeld` says this program holds the journal's lock already.
    /// Nothing when the file is missing or is not a regular file. Throws JournalError.
    static std::unique_ptr<JournalFileReader> Open(const std::filesystem::path& file,
                                                   bool lockHeld = false);
    ~JournalFileReader();
    JournalFileReader(const JournalFileReader&) = delete;
    JournalFileReader& operator=(const JournalFileReader&) = delete;

    const std::filesystem::path& File() const { return m_file; }
    /// The size taken when it was opened.
    std::uint64_t Size() const { return m_size; }
    /// The size now: an append may have added to it since it was opened. Throws JournalError.
    std::uint64_t CurrentSize();
    /// Up to `length` bytes from `offset`; fewer at the end of the file. Throws JournalError.
    std::string ReadAt(std::uint64_t offset, std::uint64_t length);
    /// Whether `path` names the file this reader has open (a rotation renames it).
    bool Names(const std::filesystem::path& path) const;

private:
    struct Handle;
    JournalFileReader(std::filesystem::path file, std::unique_ptr<Handle> open, std::uint64_t size);

    std::filesystem::path m_file;
    std::unique_ptr<Handle> m_open;
    std::uint64_t m_size = 0;
};

}  // namespace telk
