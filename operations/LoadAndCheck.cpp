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

// Runs `load` with the record the boxes describe, or refuses when a box does not convert.
template <typename Load>
OperationResult WithBoxRecord(Station& station, Load load) {
    NonVolRecord record;
    try {
        record = AssembleRecord(station.form, station.ReadRecord);
    } catch (const ConversionError& error) {
        return Refusal(error);
    }
    return load(station, record);
}

BoardWrite WriteOf(const LoadOptions& options, const NonVolRecord& record) {
    BoardWrite write;
    write.action = options.action;
    if (!options.model.empty()) write.model = options.model;
    write.written = options.image.value_or(ToImage(record));
    write.eraseFollows = options.eraseExpected;
    write.relays = record.MaxRelays;  // the count the erase passes
    return write;
}

// The download and the offered erase; the callers trace the whole write around it.
OperationResult Download(Station& station, const NonVolRecord& record, const LoadOptions& options) {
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

    // A refused write is said at once; the read-back of a full load would only show it as
    // differences, and the load-only path of the model selection would not show it at all.
    if (status != 0) {
        ShowDriverFailure(station, captions::kLoadFailed, status);
        result.verdict = Verdict::DriverFailure;
        // The board may not hold the record the counts were meant to start with, and a driver
        // that stopped would only fail the erase: nothing is asked.
        return result;
    }
    const OperationResult erase = EraseAllOdometers(station, false);
    result.Append(erase);
    if (erase.verdict == Verdict::DriverFailure) result.verdict = Verdict::DriverFailure;
    return result;
}

}  // namespace

NonVolRecord AssembleBoxRecord(const Station& station) {
    return AssembleRecord(station.form, station.ReadRecord);
}

OperationResult LoadBoardRecord(Station& station, const LoadOptions& options) {
    return WithBoxRecord(station, [&options](Station& s, const NonVolRecord& record) {
        return LoadBoardRecord(s, record, options);
    });
}

OperationResult LoadBoardRecord(Station& station, const NonVolRecord& record,
                                const LoadOptions& options) {
    if (auto refused = BeginWrite(station, WriteOf(options, record))) return *refused;
    OperationResult result = Download(station, record, options);
    FinishWrite(station, result);
    return result;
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
    return WithBoxRecord(station, [&options](Station& s, const NonVolRecord& record) {
        return LoadAndCheck(s, record, options);
    });
}

OperationResult LoadAndCheck(Station& station, const NonVolRecord& record,
                             const LoadOptions& options) {
    const BusyGuard busy(station);
    if (auto refused = BeginWrite(station, WriteOf(options, record))) return *refused;
    OperationResult result = Download(station, record, options);
    station.waiter.WaitTicks(10);
    result.Append(ReadBoardRecord(station));

    result.differences = options.verifyAll ? DiffRecords(station.LoadRecord, station.ReadRecord)
                                           : CompareLoadedRecord(station);
    const bool pass = result.differences.empty();
    station.dialogs.MessageBox(CheckText(result.differences), {},
                               pass ? MessageKind::Information : MessageKind::Critical);
    if (result.FirstFailure({DriverFunction::GetOdometers}))
        result.verdict = Verdict::DriverFailure;
    else
        result.verdict = pass ? Verdict::Pass : Verdict::Fail;
    FinishWrite(station, result);
    return result;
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
    const std::string question =
        prompts::LoadConfirm(record.Model, record.SerialNumber, station.BoardSlot);
    if (!station.dialogs.AskYesNo({QuestionId::LoadConfirm, question, "Load NonVol", false})) {
        OperationResult declined;
        declined.verdict = Verdict::Cancelled;
        return declined;
    }
    OperationResult result = LoadAndCheck(station, record);
    if (result.verdict == Verdict::Refused)
        station.dialogs.MessageBox(result.refusal, {}, MessageKind::Critical);
    return result;
}

}  // namespace telk
