#include "journal/BoardWriteJournal.h"

#include <algorithm>
#include <fstream>
#include <system_error>
#include <utility>
#include <variant>

#include "journal/Journal.h"
#include "nonvol/Cp1252.h"
#include "nonvol/NonVolImage.h"
#include "platform/FileLock.h"
#include "platform/Utf8Path.h"
#include "platform/WholeFile.h"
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

// Only a model's load gives a board its serial number, and so does the window's Load Non-Vol
// Data, which writes whatever the boxes hold; a record file or a restore carries one the
// technician chose whole. The serial it gives; nothing when it gives none.
std::optional<std::int32_t> SerialGiven(const BoardWrite& write) {
    if (write.action != WriteAction::Program && write.action != WriteAction::SelectModel &&
        write.action != WriteAction::Load)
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

namespace {

// A driver status as the journal's messages give it: "0xBFFF0015".
std::string StatusText(std::int32_t status) {
    static const char kDigits[] = "0123456789ABCDEF";
    auto value = static_cast<std::uint32_t>(status);
    std::string text(8, '0');
    for (int i = 7; i >= 0; --i, value >>= 4)
        text[static_cast<std::size_t>(i)] = kDigits[value & 0xF];
    return "0x" + text;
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

namespace {

// The number of the last before line within the last `window` bytes of `file`; nothing when
// that tail holds no before line (or the file cannot be read).
std::optional<std::int64_t> LastSeqInTail(const std::filesystem::path& file, std::streamoff window,
                                          bool& whole) {
    std::ifstream in(file, std::ios::binary);
    whole = true;
    if (!in) return std::nullopt;
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    const std::streamoff start = size > window ? size - window : 0;
    whole = start == 0;
    in.seekg(start);
    std::string tail(static_cast<std::size_t>(size - start), '\0');
    in.read(tail.data(), static_cast<std::streamsize>(tail.size()));
    tail.resize(static_cast<std::size_t>(in.gcount()));
    std::size_t end = tail.size();
    while (end > 0) {
        const std::size_t begin = tail.rfind('\n', end - 1);
        const std::size_t from = begin == std::string::npos ? 0 : begin + 1;
        const std::string line = tail.substr(from, end - from);
        end = begin == std::string::npos ? 0 : begin;
        if (line.find("\"before\"") == std::string::npos) continue;
        try {
            auto parsed = ParseJournalLine(line);
            if (const auto* before = std::get_if<JournalBefore>(&parsed))
                return before->seq.value_or(0);
        } catch (const std::exception&) {
            // A line torn by a crash, or cut by the tail's start: the one before it counts.
        }
    }
    return std::nullopt;
}

}  // namespace

std::int64_t LastEntrySeq(const std::filesystem::path& journal) {
    // The newest file first: a journal just rotated is empty, its last entry in the newest
    // part. Only the tail of a file is read, so the cost does not grow with the journal.
    std::vector<std::filesystem::path> files = JournalParts(journal);
    files.push_back(journal);
    for (auto file = files.rbegin(); file != files.rend(); ++file) {
        for (const std::streamoff window : {std::streamoff{64} << 10, std::streamoff{4} << 20}) {
            bool whole = false;
            if (const auto seq = LastSeqInTail(*file, window, whole)) return *seq;
            if (whole) break;
        }
    }
    return 0;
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
    std::error_code ignored;
    try {
        // The check and the before line are one step under the station's serial lock: a
        // write that begins meanwhile finds this one's before line, open, and counts it.
        // The lock also numbers the entries: the next one's number is taken from the journal's
        // last before line, which no other writer can append meanwhile.
        std::optional<FileLock> serials;
        // A journal that is a FIFO or a device (written through) is neither locked nor
        // numbered: it cannot be read back.
        const auto type = std::filesystem::status(m_file, ignored).type();
        if (type == std::filesystem::file_type::regular ||
            type == std::filesystem::file_type::not_found) {
            // The journal's own folder, made as its first append would make it.
            if (m_file.has_parent_path())
                std::filesystem::create_directories(m_file.parent_path(), ignored);
            serials.emplace(SerialLockFile(m_file));
        }
        if (auto refusal = CheckSerial(write, line)) return refusal;
        if (serials) line.seq = LastEntrySeq(m_file) + 1;
        AppendBefore(m_file, line, m_rotateBytes);
    } catch (const JournalError& error) {
        m_open.reset();
        return error.what();
    } catch (const WholeFileError& error) {
        m_open.reset();
        return "the journal's serial lock " + PathToUtf8(SerialLockFile(m_file)) +
               " cannot be taken: " + error.what();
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
                             StatusText(end.laterFailure->status);
    try {
        AppendAfter(m_file, after, m_rotateBytes);
    } catch (const JournalError& error) {
        return error.what();
    }
    if (onEntryEnded) onEntryEnded(JournalEntry{before, std::move(after)});
    return std::nullopt;
}

}  // namespace telk
