#include "journal/BoardWriteJournal.h"

#include <algorithm>
#include <system_error>
#include <utility>

#include "journal/Journal.h"
#include "nonvol/Cp1252.h"
#include "nonvol/NonVolImage.h"
#include "station/Ports.h"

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

std::optional<std::string> BoardWriteJournal::CheckSerial(const BoardWrite& write,
                                                          JournalBefore& line) {
    // A model's load gives a board its serial number, and so does the window's Load Non-Vol
    // Data, which writes whatever the boxes hold; a record file or a restore carries one the
    // technician chose whole.
    if (write.action != WriteAction::Program && write.action != WriteAction::SelectModel &&
        write.action != WriteAction::Load)
        return std::nullopt;
    if (!line.written) return std::nullopt;
    const std::int32_t serial = FromImage(*line.written).SerialNumber;
    // The board holds it already: it is written again onto the same board.
    if (line.before && FromImage(*line.before).SerialNumber == serial) return std::nullopt;
    // A journal that is a folder is refused by the append just below, in its own words.
    if (std::error_code ignored; std::filesystem::is_directory(m_file, ignored))
        return std::nullopt;
    for (const auto& registry : m_registries) {
        std::optional<SerialUse> use;
        try {
            use = registry->FindSerialUse(serial);
        } catch (const JournalError& error) {
            return std::string("the serial numbers given before cannot be looked up: ") +
                   error.what();
        }
        if (!use) continue;
        const std::string question = Utf8ToCp1252Lossy(DuplicateSerialQuestion(serial, *use));
        if (write.dialogs &&
            write.dialogs->AskYesNo({QuestionId::DuplicateSerial, question, {}, false})) {
            line.duplicateOf = use->id;
            return std::nullopt;
        }
        return "serial " + std::to_string(serial) + " was programmed on " + use->time + " at " +
               use->station + ", " + use->resource + " slot " + std::to_string(use->slot) +
               " (journal entry " + use->id + ")";
    }
    return std::nullopt;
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
    if (!m_stationName.empty()) line.station = m_stationName;
    line.resource = write.resource;
    line.slot = write.slot;
    line.driver = m_driver;
    line.model = write.model;
    line.before = write.before;
    line.beforeStatus = write.beforeStatus;
    line.written = write.written;
    line.odometersBefore = write.odometersBefore;
    line.forced = write.forced;
    if (auto refusal = CheckSerial(write, line)) return refusal;
    try {
        AppendBefore(m_file, line, m_rotateBytes);
    } catch (const JournalError& error) {
        m_open.reset();
        return error.what();
    }
    m_open = std::move(line);
    return std::nullopt;
}

std::optional<std::string> BoardWriteJournal::Finish(const BoardWriteEnd& end) {
    if (!m_open) return std::nullopt;
    const JournalBefore before = *std::exchange(m_open, std::nullopt);
    JournalAfter after = NewJournalAfter(before.id);
    after.readBack = end.readBack;
    after.result = JournalResultName(end.verdict);
    for (const std::string& line : end.differences) after.differences.push_back(Cp1252ToUtf8(line));
    for (const DriverCallStatus& call : end.calls)
        after.calls.push_back({JournalCallName(call.function), call.status});
    after.odometersAfter = end.odometersAfter;
    try {
        AppendAfter(m_file, after, m_rotateBytes);
    } catch (const JournalError& error) {
        return error.what();
    }
    if (onEntryEnded) onEntryEnded(JournalEntry{before, std::move(after)});
    return std::nullopt;
}

}  // namespace telk
