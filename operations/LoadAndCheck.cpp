#include "operations/LoadAndCheck.h"

#include <cstddef>
#include <cstdint>
#include <string>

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

}  // namespace

Status LoadBoardRecord(Station& station) {
    station.ReadRecord = AssembleRecord(station.form, station.ReadRecord);
    station.LoadRecord = station.ReadRecord;

    NonVolImage image = ToImage(station.ReadRecord);
    const Status status =
        station.driver.DownloadNonvol(station.DriverSession, station.BoardSlot, image);
    station.LastStatus = status;
    station.ReadRecord = FromImage(image);

    // A refused write is said at once; the read-back of a full load would only show it as
    // differences, and the load-only path of the model selection would not show it at all.
    if (status != 0) ShowDriverFailure(station, captions::kLoadFailed, status);
    EraseAllOdometers(station);
    return status;
}

std::string CompareLoadedRecord(const Station& station) {
    std::string differences;
    for (const FieldInfo& field : kRecordFields) {
        if (field.checkLabel.empty()) continue;
        const std::int64_t loaded = ElementValue(station.LoadRecord, field, 0);
        const std::int64_t read = ElementValue(station.ReadRecord, field, 0);
        if (loaded == read) continue;
        const std::string name(field.checkLabel);
        differences +=
            name + " Loaded: " + Decimal(loaded) + ", " + name + " Read: " + Decimal(read) + "\r\n";
    }
    return differences;
}

bool LoadAndCheck(Station& station) {
    const BusyGuard busy(station);
    LoadBoardRecord(station);
    station.waiter.WaitTicks(10);
    ReadBoardRecord(station);

    const std::string differences = CompareLoadedRecord(station);
    if (differences.empty()) {
        station.dialogs.MessageBox("NonVol Load/Check Complete-PASS");
        return true;
    }
    station.dialogs.MessageBox("NonVol Load/Check Complete-FAIL\r\n" + differences);
    return false;
}

void MenuLoadNV(Station& station) {
    try {
        LoadAndCheck(station);
    } catch (const ConversionError& error) {
        station.dialogs.MessageBox(
            std::string("Nothing was written to the board: a field box does not hold a value "
                        "the board can store.\r\n") +
            error.what());
    }
}

}  // namespace telk
