#include "operations/LoadAndCheck.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "nonvol/ConversionError.h"
#include "nonvol/NonVolImage.h"
#include "nonvol/PackedDate.h"
#include "nonvol/TextNumber.h"
#include "operations/ReadBoardRecord.h"
#include "operations/RelayOdometers.h"
#include "station/Questions.h"

namespace telk {
namespace {

// Reads the boxes of one field with the reading that the field's width needs, each box
// named by its title in a failure.
class BoxReader {
public:
    explicit BoxReader(const Form& form) : m_form(form) {}

    std::int16_t Int16(Field field, int index = 0) const {
        return ReadInt16(Text(field, index), BoxTitle(Box{field, index}));
    }
    std::int32_t Int32(Field field, int index = 0) const {
        return ReadInt32(Text(field, index), BoxTitle(Box{field, index}));
    }
    std::uint8_t Byte(Field field, int index = 0) const {
        return ReadByte(Text(field, index), BoxTitle(Box{field, index}));
    }
    PackedDate Date(Field field, const std::string& text) const {
        return DateTextToPacked(text, BoxTitle(Box{field, 0}));
    }
    const std::string& Text(Field field, int index = 0) const { return m_form.Text(field, index); }

private:
    const Form& m_form;
};

std::size_t At(int index) { return static_cast<std::size_t>(index); }

// The record the boxes describe. Everything is converted into a copy of ReadRecord so that a
// box that does not convert leaves the working record exactly as it was; fields no box feeds
// (CheckSum, the sixteenth user byte) keep the copy's values.
NonVolRecord AssembleRecord(const Form& form, const NonVolRecord& working) {
    const BoxReader boxes(form);
    NonVolRecord record = working;

    // The date texts are taken before any box is converted; they are packed in their own
    // place in record order, so a box ahead of them that does not convert is the one named.
    const std::string mfgDate = boxes.Text(Field::MfgDate);
    const std::string maintDate = boxes.Text(Field::MaintDate);

    record.Model = boxes.Int16(Field::Model);
    record.MaxRelays = boxes.Int16(Field::MaxRelays);
    record.Operate = boxes.Int16(Field::Operate);
    record.BoardType = boxes.Byte(Field::BoardType);
    record.RelayType = boxes.Byte(Field::RelayType);
    record.SerialNumber = boxes.Int32(Field::SerialNumber);
    record.MaxCurrent = boxes.Int16(Field::MaxCurrent);
    record.MaxVolts = boxes.Int16(Field::MaxVolts);
    record.MaxPowerDigit = boxes.Byte(Field::MaxPowerDigit);
    record.PowerExponent = boxes.Byte(Field::PowerExponent);
    record.HwRev = boxes.Byte(Field::HwRev);
    record.IdLength = boxes.Byte(Field::IdLength);

    std::string id = boxes.Text(Field::ID);
    id.resize(kIdSize, ' ');
    record.ID = std::move(id);

    record.MfgDate = boxes.Date(Field::MfgDate, mfgDate);
    record.MaintDate = boxes.Date(Field::MaintDate, maintDate);
    record.BoardOd = boxes.Int32(Field::BoardOd);
    record.OdMax = boxes.Int32(Field::OdMax);

    // A relay map box takes whatever number it starts with, so "12 relays" still loads 12.
    for (int i = 0; i < BoxCount(Field::RelayMap); ++i) {
        const std::string& text = boxes.Text(Field::RelayMap, i);
        record.RelayMap.at(At(i)) =
            text.empty() ? std::uint8_t{0}
                         : RoundToByte(LeadingNumber(text), text, BoxTitle({Field::RelayMap, i}));
    }
    // Only the first character of a user data box counts; the sixteenth byte has no box.
    for (int i = 0; i < BoxCount(Field::UserDataArea) - 1; ++i) {
        const std::string& text = boxes.Text(Field::UserDataArea, i);
        record.UserDataArea.at(At(i)) =
            text.empty() ? std::uint8_t{0} : static_cast<std::uint8_t>(text.front());
    }

    record.NonVolOD = boxes.Int32(Field::NonVolOD);
    record.CtrlFlag = boxes.Byte(Field::CtrlFlag);
    for (int i = 0; i < BoxCount(Field::MicroStatus); ++i)
        record.MicroStatus.at(At(i)) = boxes.Int16(Field::MicroStatus, i);
    for (int i = 0; i < BoxCount(Field::Expand); ++i)
        record.Expand.at(At(i)) = boxes.Byte(Field::Expand, i);
    for (int i = 0; i < BoxCount(Field::Exp); ++i) record.Exp.at(At(i)) = boxes.Byte(Field::Exp, i);
    return record;
}

template <typename T>
void AddDifference(std::string& text, const char* name, T loaded, T read) {
    if (loaded == read) return;
    text += std::string(name) + " Loaded: " + Decimal(loaded) + ", " + name +
            " Read: " + Decimal(read) + "\r\n";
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

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    for (std::size_t start = 0; start < text.size();) {
        std::size_t end = text.find("\r\n", start);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}

}  // namespace

OperationResult LoadBoardRecord(Station& station) {
    return WithBoxRecord(
        station, [](Station& s, const NonVolRecord& record) { return LoadBoardRecord(s, record); });
}

OperationResult LoadBoardRecord(Station& station, const NonVolRecord& record) {
    OperationResult result;
    station.ReadRecord = record;
    station.LoadRecord = record;
    result.written = record;

    NonVolImage image = ToImage(station.ReadRecord);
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
    }
    const OperationResult erase = EraseAllOdometers(station, status != 0);
    result.Append(erase);
    if (erase.verdict == Verdict::DriverFailure) result.verdict = Verdict::DriverFailure;
    return result;
}

std::string CompareLoadedRecord(const Station& station) {
    const NonVolRecord& loaded = station.LoadRecord;
    const NonVolRecord& read = station.ReadRecord;
    std::string differences;
    AddDifference(differences, "Model No", loaded.Model, read.Model);
    AddDifference(differences, "Max Relays", loaded.MaxRelays, read.MaxRelays);
    AddDifference(differences, "Serial No", loaded.SerialNumber, read.SerialNumber);
    return differences;
}

std::string CheckText(const std::vector<std::string>& differences) {
    if (differences.empty()) return "NonVol Load/Check Complete-PASS";
    std::string text = "NonVol Load/Check Complete-FAIL\r\n";
    for (const std::string& line : differences) text += line + "\r\n";
    return text;
}

OperationResult LoadAndCheck(Station& station) {
    return WithBoxRecord(
        station, [](Station& s, const NonVolRecord& record) { return LoadAndCheck(s, record); });
}

OperationResult LoadAndCheck(Station& station, const NonVolRecord& record) {
    const BusyGuard busy(station);
    OperationResult result = LoadBoardRecord(station, record);
    station.waiter.WaitTicks(10);
    result.Append(ReadBoardRecord(station));

    result.differences = Lines(CompareLoadedRecord(station));
    const bool pass = result.differences.empty();
    station.dialogs.MessageBox(CheckText(result.differences), {},
                               pass ? MessageKind::Information : MessageKind::Critical);
    if (result.FirstFailure({DriverFunction::GetOdometers}))
        result.verdict = Verdict::DriverFailure;
    else
        result.verdict = pass ? Verdict::Pass : Verdict::Fail;
    return result;
}

void MenuLoadNV(Station& station) {
    const OperationResult result = LoadAndCheck(station);
    if (result.verdict != Verdict::Refused) return;
    station.dialogs.MessageBox(
        "Nothing was written to the board: a field box does not hold a value the board can "
        "store.\r\n" +
        result.refusal);
}

}  // namespace telk
