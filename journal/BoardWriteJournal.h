#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "journal/JournalEntry.h"
#include "operations/WriteJournal.h"

namespace telk {

/// The journal name of a way of writing a board (journal_action).
const char* JournalActionName(WriteAction action);
/// The journal name of a verdict (journal_result; "done" for a write that is not checked).
const char* JournalResultName(Verdict verdict);

/// The station's journal kept in a JSON Lines file: each write begins with its before line,
/// read from the board just before the download, and ends with its after line. Give one to
/// Station::journal and every operation that writes the board is traced.
class BoardWriteJournal final : public WriteJournal {
public:
    /// `program` is the front end and its revision; `driver` the carrier the station talks to.
    BoardWriteJournal(std::filesystem::path file, std::string program, JournalDriver driver);

    std::optional<std::string> Begin(Station& station, const BoardWrite& write) override;
    std::optional<std::string> Finish(const OperationResult& result) override;

    const std::filesystem::path& File() const { return m_file; }

    /// Given each entry once its after line is in the journal (the plant store's feed).
    std::function<void(const JournalEntry&)> onEntryEnded;

private:
    std::filesystem::path m_file;
    std::string m_program;
    JournalDriver m_driver;
    /// The entry begun last and not yet ended: its before line and the calls that line made.
    std::optional<JournalBefore> m_open;
    std::vector<JournalCall> m_beforeCalls;
};

}  // namespace telk
