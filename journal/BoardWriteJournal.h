#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "journal/JournalEntry.h"
#include "station/WriteJournal.h"

namespace telk {

/// The journal name of a way of writing a board (journal_action).
const char* JournalActionName(WriteAction action);
/// The journal name of a verdict (journal_result; "done" for a write that is not checked).
const char* JournalResultName(Verdict verdict);
/// The journal name of a driver call (driver_call).
const char* JournalCallName(DriverFunction function);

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

private:
    std::filesystem::path m_file;
    std::string m_program;
    JournalDriver m_driver;
    /// The entry begun last and not yet ended.
    std::optional<std::string> m_open;
};

}  // namespace telk
