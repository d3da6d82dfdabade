#include "operations/LoadAndCheck.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "nonvol/ConversionError.h"
#include "nonvol/NonVolImage.h"
#include "nonvol/PackedDate.h"
#include "nonvol/RecordFields.h"
#include "nonvol/TextNumber.h"
#include "operations/ReadBoardRecord.h"
#include "operations/RelayOdometers.h"
#include "station/Questions.h"

namespace telk {
namespace {

// One box as the field's element: a failure names the box by its title.
std::int64_t ReadBox(const FieldInfo& field, const std::string& text, const std::string& title) {
    switch (field.form) {
        case BoxForm::LeadingNumber:
            return text.empty() ? 0 : RoundToByte(LeadingNumber(text), text, title);
        case BoxForm::Character:
            // Only the first character counts.
            return text.empty() ? 0 : static_cast<std::uint8_t>(text.front());
        case BoxForm::Date:
            return DateTextToPacked(text, title);
        case BoxForm::Number:
        case BoxForm::Text:
            break;
    }
    switch (field.value.type) {
        case ValueType::Byte:
            return ReadByte(text, title);
        case ValueType::Int16:
            return ReadInt16(text, title);
        case ValueType::Int32:
        case ValueType::Text:
            break;
    }
    return ReadInt32(text, title);
}

// The record the boxes describe, field by field in record order. Everything is converted into
// a copy of ReadRecord so that a box that does not convert leaves the working record exactly as
// it was. The check sum's box is never read back: the record keeps what the last read left,
// as it keeps the sixteenth user byte, which has no box at all.
NonVolRecord AssembleRecord(const Form& form, const NonVolRecord& working) {
    NonVolRecord record = working;
    for (const FieldInfo& field : kRecordFields) {
        if (field.field == Field::CheckSum) continue;
        if (field.form == BoxForm::Text) {
            std::string text = form.Text(field.field);
            text.resize(kIdSize, ' ');
            field.value.setText(record, text);
            continue;
        }
        for (int i = 0; i < field.Shown(); ++i) {
            const Box box{field.field, i};
            field.value.set(record, static_cast<std::size_t>(i),
                            ReadBox(field, form.Text(box), BoxTitle(box)));
        }
    }
    return record;
}

// The refusal of a box that does not convert; nothing has been written.
OperationResult Refusal(const ConversionError& error) {
    OperationResult result;
    result.verdict = Verdict::Refused;
    result.refusal = error.what();
    return result;
}

// The two fields no box feeds, the check sum and the sixteenth user byte, are the target
// board's own, as the write read it first: never what a read of another board left behind.
void KeepBoardsOwnBytes(NonVolRecord& record, const std::optional<NonVolImage>& board) {
    if (!board) return;
    const NonVolRecord own = FromImage(*board);
    record.CheckSum = own.CheckSum;
    record.UserDataArea.back() = own.UserDataArea.back();
}

BoardWrite WriteOf(const LoadOptions& options, const NonVolRecord& record) {
    BoardWrite write;
    write.action = options.action;
    if (!options.model.empty()) write.model = options.model;
    write.written = options.image.value_or(ToImage(record));
    write.forced = options.forced;
    return write;
}

// The download and, when the technician asked for it, the erase; the callers trace the whole
// write around it.
OperationResult Download(Station& station, const NonVolRecord& record, const LoadOptions& options,
                         bool erase) {
    OperationResult result;
    station.ReadRecord = record;
    station.LoadRecord = record;
    result.written = record;

    NonVolImage image = options.image.value_or(ToImage(station.ReadRecord));
    const Status status =
        station.driver.DownloadNonvol(station.DriverSession, station.BoardSlot, image);
    station.LastStatus = status;
    result.Called(DriverFunction::DownloadNonvol, status);
    station.ReadRecord = FromImage(image);

    // A refused write is said at once; the read-back would only show it as differences.
    if (status != 0) {
        ShowDriverFailure(station, captions::kLoadFailed, status);
        result.verdict = Verdict::DriverFailure;
        // The board may not hold the record the counts were meant to start with, and a driver
        // that stopped would only fail the erase: the counts are kept, whatever was answered.
        return result;
    }
    if (!erase) return result;
    const OperationResult reset = ResetAllOdometers(station);
    result.Append(reset);
    if (reset.verdict == Verdict::DriverFailure) result.verdict = Verdict::DriverFailure;
    return result;
}

// What the verdict box says when the record could not be read back: nothing is known of what
// the board holds, so there is no PASS, no FAIL and no value "read".
std::string ReadBackFailureText(Station& station, const OperationResult& result) {
    std::string text = std::string(kNotReadBack) + "\r\n";
    const std::optional<Status> status = result.StatusOf(DriverFunction::ReadNonvol);
    if (status && *status != 0)
        return text + std::string(captions::kReadFailed) + StatusHex(*status) + "\r\n" +
               station.driver.ErrorMessage(station.DriverSession, *status);
    return text + std::string(kNothingRead);
}

// Every field read back against what was written: the three the check has always named, in
// its own words, then each other field that differs, element by element, with both values.
std::vector<std::string> CheckDifferences(const Station& station) {
    std::vector<std::string> differences = CompareLoadedRecord(station);
    NonVolRecord read = station.ReadRecord;
    read.Model = station.LoadRecord.Model;
    read.MaxRelays = station.LoadRecord.MaxRelays;
    read.SerialNumber = station.LoadRecord.SerialNumber;
    for (std::string& line : DiffRecords(station.LoadRecord, read))
        differences.push_back(std::move(line));
    return differences;
}

// The image's bytes that no field holds (its padding): 0 in an image made from a record.
bool IsPadding(std::size_t byte) {
    static const NonVolImage fields = [] {
        NonVolImage ones;
        ones.fill(0xFF);
        return ToImage(FromImage(ones));
    }();
    return fields[byte] == 0;
}

// The rest of the whole image: each byte no field holds that was read back otherwise than it
// was written, named by its place ("Image byte 59: 171 -> 0"). A restore writes a board's own
// padding back, and a board that does not keep it is not the board it was.
void AddPaddingDifferences(const NonVolImage& written, const NonVolImage& read,
                           std::vector<std::string>& differences) {
    for (std::size_t byte = 0; byte < written.size(); ++byte)
        if (IsPadding(byte) && written[byte] != read[byte])
            differences.push_back("Image byte " + std::to_string(byte) + ": " +
                                  std::to_string(written[byte]) + " -> " +
                                  std::to_string(read[byte]));
}

// The whole write as one transaction: `given`, or the record the boxes describe (refused
// before anything is read or written when a box does not convert), written to the board as it
// stands now, then, with `check`, waited for, read back and checked. Nobody decides anything
// while the board's lock is held: the erase question comes before the lock is taken, and the
// verdict box after the journal's entry has ended and the lock has been let go, so another
// program never waits on a box, and a window closed at the verdict leaves a whole entry.
OperationResult WriteBoard(Station& station, const std::optional<NonVolRecord>& given,
                           const LoadOptions& options, bool check) {
    const BusyGuard busy(station);
    NonVolRecord record;
    try {
        record = given ? *given : AssembleRecord(station.form, station.ReadRecord);
    } catch (const ConversionError& error) {
        return Refusal(error);
    }
    const bool erase = AskEraseOdometers(station);
    OperationResult result;
    {
        WriteTransaction transaction(station);
        if (auto refused =
                transaction.Start(erase || options.eraseExpected, record.MaxRelays, options.force))
            return *refused;
        if (!given) KeepBoardsOwnBytes(record, transaction.Before());
        BoardWrite write = WriteOf(options, record);
        if (options.decide)
            if (auto refusal = options.decide(transaction.Before(), write.forced)) {
                OperationResult refused;
                refused.verdict = Verdict::Refused;
                refused.refusal = *refusal;
                return refused;
            }
        if (auto refused = transaction.Begin(std::move(write))) return *refused;
        result = Download(station, record, options, erase);
        if (check) {
            station.waiter.WaitTicks(10);
            result.Append(ReadBoardRecord(station));
            // A read-back that failed, or gave no record, decides nothing: the working record's
            // fields are no values the board gave, so no difference is made up from them.
            if (!result.readBack) {
                result.verdict = Verdict::DriverFailure;
            } else {
                result.differences = CheckDifferences(station);
                if (result.readBackImage)
                    AddPaddingDifferences(options.image.value_or(ToImage(record)),
                                          *result.readBackImage, result.differences);
                if (result.FirstFailure({DriverFunction::GetOdometers}))
                    result.verdict = Verdict::DriverFailure;
                else
                    result.verdict = result.differences.empty() ? Verdict::Pass : Verdict::Fail;
            }
        }
        transaction.Finish(result);
    }
    if (!check) return result;
    if (!result.readBack)
        station.dialogs.MessageBox(ReadBackFailureText(station, result), {}, MessageKind::Critical);
    else if (result.differences.empty())
        station.dialogs.MessageBox(CheckText(result.differences), {}, MessageKind::Information);
    else
        station.dialogs.MessageBox(CheckText(result.differences), {}, MessageKind::CheckFailed);
    return result;
}

}  // namespace

NonVolRecord AssembleBoxRecord(const Station& station, const std::optional<NonVolImage>& board) {
    NonVolRecord record = AssembleRecord(station.form, station.ReadRecord);
    KeepBoardsOwnBytes(record, board);
    return record;
}

OperationResult LoadBoardRecord(Station& station, const LoadOptions& options) {
    return WriteBoard(station, std::nullopt, options, false);
}

OperationResult LoadBoardRecord(Station& station, const NonVolRecord& record,
                                const LoadOptions& options) {
    return WriteBoard(station, record, options, false);
}

std::vector<std::string> CompareLoadedRecord(const Station& station) {
    std::vector<std::string> differences;
    for (const FieldInfo& field : kRecordFields) {
        if (field.checkLabel.empty()) continue;
        const std::int64_t loaded = ElementValue(station.LoadRecord, field, 0);
        const std::int64_t read = ElementValue(station.ReadRecord, field, 0);
        if (loaded == read) continue;
        const std::string name(field.checkLabel);
        differences.push_back(name + " Loaded: " + Decimal(loaded) + ", " + name +
                              " Read: " + Decimal(read));
    }
    return differences;
}

std::string CheckText(const std::vector<std::string>& differences) {
    if (differences.empty()) return "NonVol Load/Check Complete-PASS";
    std::string text = "NonVol Load/Check Complete-FAIL\r\n";
    for (const std::string& line : differences) text += line + "\r\n";
    return text;
}

OperationResult LoadAndCheck(Station& station, const LoadOptions& options) {
    return WriteBoard(station, std::nullopt, options, true);
}

OperationResult LoadAndCheck(Station& station, const NonVolRecord& record,
                             const LoadOptions& options) {
    return WriteBoard(station, record, options, true);
}

OperationResult MenuLoadNV(Station& station) {
    NonVolRecord record;
    try {
        record = AssembleRecord(station.form, station.ReadRecord);
    } catch (const ConversionError& error) {
        OperationResult refused = Refusal(error);
        station.dialogs.MessageBox(
            "Nothing was written to the board: a field box does not hold a value the board can "
            "store.\r\n" +
            refused.refusal);
        return refused;
    }
    // Named, and No by default: the menu writes whatever the boxes hold, to whichever board the
    // slot now names.
    const std::string model =
        station.ModelRecord.Model == record.Model && !station.ModelName.empty()
            ? station.ModelName
            : "model " + Decimal(record.Model);
    const std::string question =
        prompts::LoadConfirm(model, record.SerialNumber, record.HwRev, station.BoardSlot);
    if (!station.dialogs.AskYesNo({QuestionId::LoadConfirm, question, "Load NonVol", false})) {
        OperationResult declined;
        declined.verdict = Verdict::Cancelled;
        return declined;
    }
    // From the boxes again, inside the write, so that the check sum and the last user byte are
    // the target board's own.
    OperationResult result = LoadAndCheck(station);
    if (result.verdict == Verdict::Refused)
        station.dialogs.MessageBox(result.refusal, {}, MessageKind::Critical);
    return result;
}

}  // namespace telk
