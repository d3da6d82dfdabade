#include "journal/BoardWriteJournal.h"

#include <utility>

#include "journal/Journal.h"
#include "nonvol/Cp1252.h"

namespace telk {

const char* JournalCallName(DriverFunction function) {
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

std::optional<std::string> BoardWriteJournal::Begin(const BoardWrite& write) {
    JournalBefore line = NewJournalBefore(m_program, JournalActionName(write.action));
    line.resource = write.resource;
    line.slot = write.slot;
    line.driver = m_driver;
    line.model = write.model;
    line.before = write.before;
    line.beforeStatus = write.beforeStatus;
    line.written = write.written;
    line.odometersBefore = write.odometersBefore;
    line.forced = write.forced;
    try {
        AppendBefore(m_file, line);
    } catch (const JournalError& error) {
        m_open.reset();
        return error.what();
    }
    m_open = line.id;
    return std::nullopt;
}

std::optional<std::string> BoardWriteJournal::Finish(const BoardWriteEnd& end) {
    if (!m_open) return std::nullopt;
    JournalAfter after = NewJournalAfter(*std::exchange(m_open, std::nullopt));
    after.readBack = end.readBack;
    after.result = JournalResultName(end.verdict);
    for (const std::string& line : end.differences) after.differences.push_back(Cp1252ToUtf8(line));
    for (const DriverCallStatus& call : end.calls)
        after.calls.push_back({JournalCallName(call.function), call.status});
    after.odometersAfter = end.odometersAfter;
    try {
        AppendAfter(m_file, after);
    } catch (const JournalError& error) {
        return error.what();
    }
    return std::nullopt;
}

}  // namespace telk
