#include "journal/BoardWriteJournal.h"

#include <algorithm>
#include <system_error>
#include <utility>

#include "driver/Driver.h"
#include "journal/Journal.h"
#include "nonvol/Cp1252.h"
#include "platform/FileLock.h"
#include "platform/WholeFile.h"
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

namespace {

// Only a model's load gives a board its serial number; a record file, a restore or the boxes
// carry one the technician chose whole. The serial it gives; nothing when it gives none.
std::optional<std::int32_t> SerialGiven(const BoardWrite& write) {
    if (write.action != WriteAction::Program && write.action != WriteAction::SelectModel)
        return std::nullopt;
    if (!write.written) return std::nullopt;
    const std::int32_t serial = FromImage(*write.written).SerialNumber;
    // The board holds it already: it is written again onto the same board.
    if (write.before && FromImage(*write.before).SerialNumber == serial) return std::nullopt;
    return serial;
}

}  // namespace

std::optional<std::string> BoardWriteJournal::CheckSerial(const BoardWrite& write,
                                                          JournalBefore& line) {
    const auto serial = SerialGiven(write);
    if (!serial) return std::nullopt;
    // A journal that is a folder is refused by the append just below, in its own words.
    if (std::error_code ignored; std::filesystem::is_directory(m_file, ignored))
        return std::nullopt;
    const SerialLookup lookup{*serial, write.model, m_scope};
    for (const auto& registry : m_registries) {
        std::optional<SerialUse> use;
        try {
            use = registry->FindSerialUse(lookup);
        } catch (const JournalError& error) {
            return std::string("the serial numbers given before cannot be looked up: ") +
                   error.what();
        }
        if (!use || use->id == line.id) continue;
        const std::string question = Utf8ToCp1252Lossy(DuplicateSerialQuestion(*serial, *use));
        if (write.dialogs &&
            write.dialogs->AskYesNo({QuestionId::DuplicateSerial, question, {}, false})) {
            line.duplicateOf = use->id;
            return std::nullopt;
        }
        return DuplicateSerialRefusal(*serial, *use);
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

std::filesystem::path SerialLockFile(const std::filesystem::path& journal) {
    std::filesystem::path lock = journal;
    lock += ".serials.lock";
    return lock;
}

BoardWriteJournal::BoardWriteJournal(std::filesystem::path file, std::string program,
                                     JournalDriver driver)
    : m_file(std::move(file)), m_program(std::move(program)), m_driver(std::move(driver)) {}

std::optional<std::string> BoardWriteJournal::Begin(const BoardWrite& write) {
    JournalBefore line = NewJournalBefore(m_program, JournalActionName(write.action));
    if (m_nextId) line.id = *std::exchange(m_nextId, std::nullopt);
    line.unclaimed = std::exchange(m_nextUnclaimed, false) && SerialGiven(write).has_value();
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
    try {
        // The check and the before line are one step under the station's serial lock: a
        // write that begins meanwhile finds this one's before line, open, and counts it.
        std::optional<FileLock> serials;
        if (SerialGiven(write) && !m_registries.empty()) {
            // The journal's own folder, made as its first append would make it.
            std::error_code ignored;
            if (m_file.has_parent_path())
                std::filesystem::create_directories(m_file.parent_path(), ignored);
            serials.emplace(SerialLockFile(m_file));
        }
        if (auto refusal = CheckSerial(write, line)) return refusal;
        AppendBefore(m_file, line, m_rotateBytes);
    } catch (const JournalError& error) {
        m_open.reset();
        return error.what();
    } catch (const WholeFileError& error) {
        m_open.reset();
        return std::string("the journal's serial lock cannot be taken: ") + error.what();
    }
    if (onEntryBegun) onEntryBegun(line);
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
    if (end.laterFailure)
        after.laterFailure = std::string(JournalCallName(end.laterFailure->function)) + " " +
                             StatusHex(end.laterFailure->status);
    try {
        AppendAfter(m_file, after, m_rotateBytes);
    } catch (const JournalError& error) {
        return error.what();
    }
    if (onEntryEnded) onEntryEnded(JournalEntry{before, std::move(after)});
    return std::nullopt;
}

}  // namespace telk
