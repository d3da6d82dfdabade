#include "journal/BoardWriteJournal.h"

#include <algorithm>
#include <utility>

#include "journal/Journal.h"
#include "nonvol/Cp1252.h"
#include "nonvol/NonVolImage.h"
#include "operations/RelayOdometers.h"

namespace telk {
namespace {

const char* CallName(DriverFunction function) {
    switch (function) {
        case DriverFunction::Init:
            return "Init";
        case DriverFunction::ReadNonvol:
            return driver_call::kReadNonvol;
        case DriverFunction::DownloadNonvol:
            return driver_call::kDownloadNonvol;
        case DriverFunction::GetOdometers:
            return driver_call::kGetOdometers;
        case DriverFunction::ResetOdometers:
            return driver_call::kResetOdometers;
    }
    return "";
}

// The counts an erase is about to clear. The most relays a read shows are read; a board
// claiming none has none to keep.
std::vector<std::int32_t> ReadCounts(Station& station, std::int32_t relays, Status& status) {
    const std::int32_t count = std::clamp<std::int32_t>(relays, 0, kMaxOdometerRelays);
    status = 0;
    if (count < 1) return {};
    std::vector<std::int32_t> counts(static_cast<std::size_t>(count) + 1, 0);
    std::int32_t countRef = count;
    status = station.driver.GetOdometers(station.DriverSession, station.BoardSlot, count,
                                         counts.data(), countRef);
    counts.pop_back();  // the spare element the library may write
    return counts;
}

}  // namespace

const char* JournalActionName(WriteAction action) {
    switch (action) {
        case WriteAction::Load:
            return journal_action::kLoad;
        case WriteAction::SelectModel:
            return journal_action::kSelectModel;
        case WriteAction::Program:
            return journal_action::kProgram;
        case WriteAction::Write:
            return journal_action::kWrite;
        case WriteAction::Restore:
            return journal_action::kRestore;
        case WriteAction::EraseOdometers:
            return journal_action::kEraseOdometers;
    }
    return "";
}

const char* JournalResultName(Verdict verdict) {
    switch (verdict) {
        case Verdict::Pass:
            return journal_result::kPass;
        case Verdict::Fail:
            return journal_result::kFail;
        case Verdict::DriverFailure:
            return journal_result::kDriverFailure;
        case Verdict::Refused:
            return journal_result::kRefused;
        case Verdict::Done:
        case Verdict::Cancelled:
            break;
    }
    return journal_result::kDone;
}

BoardWriteJournal::BoardWriteJournal(std::filesystem::path file, std::string program,
                                     JournalDriver driver)
    : m_file(std::move(file)), m_program(std::move(program)), m_driver(std::move(driver)) {}

std::optional<std::string> BoardWriteJournal::Begin(Station& station, const BoardWrite& write) {
    JournalBefore line = NewJournalBefore(m_program, JournalActionName(write.action));
    line.resource = station.ResourceName;
    line.driver = m_driver;
    line.model = write.model;
    line.written = write.written;
    // The board's own record and counts as they stand; the station's records are the
    // technician's and stay as they are.
    ReadBoardBefore(station.driver, station.DriverSession, station.BoardSlot, line);
    m_beforeCalls = {{driver_call::kReadNonvol, line.beforeStatus}};
    if (write.eraseFollows) {
        Status status = 0;
        line.odometersBefore = ReadCounts(station, write.relays, status);
        if (write.relays > 0) m_beforeCalls.push_back({driver_call::kGetOdometers, status});
    }
    try {
        AppendBefore(m_file, line);
    } catch (const JournalError& error) {
        m_open.reset();
        return error.what();
    }
    m_open = std::move(line);
    return std::nullopt;
}

std::optional<std::string> BoardWriteJournal::Finish(const OperationResult& result) {
    if (!m_open) return std::nullopt;
    const JournalBefore before = *std::exchange(m_open, std::nullopt);
    JournalAfter after = NewJournalAfter(before.id);
    after.readBack = result.readBackImage;
    after.result = JournalResultName(result.verdict);
    for (const std::string& line : result.differences)
        after.differences.push_back(Cp1252ToUtf8(line));
    after.calls = std::move(m_beforeCalls);
    for (const DriverCallStatus& call : result.calls)
        after.calls.push_back({CallName(call.function), call.status});
    try {
        AppendAfter(m_file, after);
    } catch (const JournalError& error) {
        return error.what();
    }
    if (onEntryEnded) onEntryEnded(JournalEntry{before, std::move(after)});
    return std::nullopt;
}

}  // namespace telk
