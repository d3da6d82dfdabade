#include "operations/ReadBoardRecord.h"

#include <string>
#include <string_view>

#include "nonvol/NonVolImage.h"
#include "nonvol/PackedDate.h"
#include "nonvol/TextNumber.h"
#include "operations/BoxText.h"
#include "operations/RelayOdometers.h"
#include "station/Questions.h"

namespace telk {
namespace {

constexpr std::string_view kLineEnd = "\r\n";

void EmptyArrayBoxes(Form& form) {
    for (int i = 0; i < 20; ++i) form.SetText(Field::RelayMap, i, {});
    for (int i = 0; i < 15; ++i) form.SetText(Field::UserDataArea, i, {});
    for (int i = 0; i < 6; ++i) form.SetText(Field::Expand, i, {});
}

// What a technician starts from when the board cannot be read: the maker's usual defaults,
// with the numbers that identify a board left empty so that nothing unknown gets loaded.
void ShowPlaceholders(Station& station) {
    Form& form = station.form;
    for (Field field : {Field::Model, Field::MaxRelays, Field::BoardType, Field::SerialNumber,
                        Field::MaxCurrent, Field::MaxVolts, Field::MaxPowerDigit,
                        Field::PowerExponent, Field::HwRev, Field::CheckSum})
        form.SetText(field, {});
    form.SetText(Field::Operate, "20000");
    form.SetText(Field::RelayType, "1");
    form.SetText(Field::IdLength, "39");
    form.SetText(Field::ID, "Quillon Devices Co.");
    const std::string today = DateText(station.clock.Today());
    form.SetText(Field::MfgDate, today);
    form.SetText(Field::MaintDate, today);
    form.SetText(Field::BoardOd, "0");
    form.SetText(Field::OdMax, "100000");
    for (int i = 0; i < 20; ++i) form.SetText(Field::RelayMap, i, "255");
    constexpr std::string_view userData = "USER DATA AREA  ";
    for (int i = 0; i < 16; ++i)
        form.SetText(Field::UserDataArea, i, std::string(1, userData[static_cast<std::size_t>(i)]));
    form.SetText(Field::NonVolOD, "0");
    form.SetText(Field::CtrlFlag, "0");
    for (int i = 0; i < 2; ++i) form.SetText(Field::MicroStatus, i, {});
    for (int i = 0; i < 6; ++i) form.SetText(Field::Expand, i, {});
}

template <typename Array>
std::string CommaList(const Array& values, std::size_t count) {
    std::string text;
    for (std::size_t i = 0; i < count; ++i) text += Decimal(values[i]) + ",";
    return text;
}

std::string ReportLines(const NonVolRecord& r) {
    std::string userData;
    // The report carries every byte as it is, a 0 byte as the NUL character; only the box
    // shows it empty.
    for (std::size_t i = 0; i < 15; ++i) {
        userData += static_cast<char>(r.UserDataArea[i]);
        userData += ',';
    }
    const std::pair<std::string_view, std::string> lines[] = {
        {"MODEL:", Decimal(r.Model)},
        {"MAX RELAYS:", Decimal(r.MaxRelays)},
        {"OPERATE:", Decimal(r.Operate)},
        {"BOARD TYPE:", Decimal(r.BoardType)},
        {"RELAY TYPE:", Decimal(r.RelayType)},
        {"SERIAL NO.:", Decimal(r.SerialNumber)},
        {"MAX CURRENT:", Decimal(r.MaxCurrent)},
        {"MAX VOLTS:", Decimal(r.MaxVolts)},
        {"MAX POWER DIG:", Decimal(r.MaxPowerDigit)},
        {"MAX POWER EXP:", Decimal(r.PowerExponent)},
        {"HW REV.", Decimal(r.HwRev)},
        {"ID LEN:", Decimal(r.IdLength)},
        {"ID:", r.ID.str()},
        {"MFG DATE:", PackedToDateText(r.MfgDate)},
        {"MAINT DATE:", PackedToDateText(r.MaintDate)},
        {"BOARD ODOM:", Decimal(r.BoardOd)},
        {"BOARD ODOM MAX:", Decimal(r.OdMax)},
        {"MAP SIZE:", CommaList(r.RelayMap, r.RelayMap.size())},
        {"USER SIZE:", userData},
        {"NV ODOM:", Decimal(r.NonVolOD)},
        {"CTL FLAG:", Decimal(r.CtrlFlag)},
        {"MIRCO STATUS:", CommaList(r.MicroStatus, r.MicroStatus.size())},
        {"EXPAND SIZE:", CommaList(r.Expand, r.Expand.size())},
        {"EXP SIZE:", CommaList(r.Exp, r.Exp.size())},
        {"CHECK SUM:", Decimal(r.CheckSum)},
    };
    std::string report;
    for (const auto& [label, value] : lines) {
        report += label;
        report += value;
        report += kLineEnd;
    }
    return report;
}

}  // namespace

NonVolImage UnreadImage() {
    NonVolImage image;
    for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<std::uint8_t>(0xA5 ^ i);
    return image;
}

bool ReadBoardRecord(Station& station) {
    // Not the working record: after a load that is the record just written, and a library that
    // reports success without reading would hand it back as if the board held it.
    NonVolImage image = UnreadImage();
    const Status status =
        station.driver.ReadNonvol(station.DriverSession, station.BoardSlot, image);
    station.LastStatus = status;
    const bool untouched = image == UnreadImage();
    // Whatever the library left in the image becomes the working record, even after a failure;
    // an image it never touched leaves the record as it was.
    if (!untouched) station.ReadRecord = FromImage(image);
    if (status != 0)
        station.dialogs.MessageBox(
            ErrorText(std::string(captions::kReadFailed) + StatusHex(status)));
    else if (untouched)
        station.dialogs.MessageBox(kNothingRead);

    const bool read = status == 0 && !untouched;
    EmptyArrayBoxes(station.form);
    if (!read) {
        ShowPlaceholders(station);
        // So that a load-and-check after a failed read reports the three key fields.
        station.ReadRecord.Model = 0;
        station.ReadRecord.MaxRelays = 0;
        station.ReadRecord.SerialNumber = 0;
    } else {
        ShowRecordInBoxes(station.form, station.ReadRecord);
        station.ReportText = ReportLines(station.ReadRecord);
    }
    ShowRelayOdometers(station);
    return read;
}

void MenuReadNV(Station& station) {
    ReadBoardRecord(station);
    station.dialogs.MessageBox("Read Data Complete!");
}

}  // namespace telk
