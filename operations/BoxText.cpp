#include "operations/BoxText.h"

#include <cstddef>

#include "nonvol/PackedDate.h"
#include "nonvol/TextNumber.h"

namespace telk {
namespace {

std::size_t At(Box box) { return static_cast<std::size_t>(box.index); }

// A user data byte as a box shows it: its one character, or an empty box for a 0 byte.
std::string UserDataText(std::uint8_t byte) {
    if (byte == 0) return {};
    return std::string(1, static_cast<char>(byte));
}

}  // namespace

std::string BoxText(const NonVolRecord& record, Box box) {
    switch (box.field) {
        case Field::Model:
            return Decimal(record.Model);
        case Field::MaxRelays:
            return Decimal(record.MaxRelays);
        case Field::Operate:
            return Decimal(record.Operate);
        case Field::BoardType:
            return Decimal(record.BoardType);
        case Field::RelayType:
            return Decimal(record.RelayType);
        case Field::SerialNumber:
            return Decimal(record.SerialNumber);
        case Field::MaxCurrent:
            return Decimal(record.MaxCurrent);
        case Field::MaxVolts:
            return Decimal(record.MaxVolts);
        case Field::MaxPowerDigit:
            return Decimal(record.MaxPowerDigit);
        case Field::PowerExponent:
            return Decimal(record.PowerExponent);
        case Field::HwRev:
            return Decimal(record.HwRev);
        case Field::IdLength:
            return Decimal(record.IdLength);
        case Field::ID:
            return record.ID.str();
        case Field::MfgDate:
            return PackedToDateText(record.MfgDate);
        case Field::MaintDate:
            return PackedToDateText(record.MaintDate);
        case Field::BoardOd:
            return Decimal(record.BoardOd);
        case Field::OdMax:
            return Decimal(record.OdMax);
        case Field::RelayMap:
            return Decimal(record.RelayMap.at(At(box)));
        case Field::UserDataArea:
            return UserDataText(record.UserDataArea.at(At(box)));
        case Field::NonVolOD:
            return Decimal(record.NonVolOD);
        case Field::CtrlFlag:
            return Decimal(record.CtrlFlag);
        case Field::MicroStatus:
            return Decimal(record.MicroStatus.at(At(box)));
        case Field::Expand:
            return Decimal(record.Expand.at(At(box)));
        case Field::Exp:
            return Decimal(record.Exp.at(At(box)));
        case Field::CheckSum:
            return Decimal(record.CheckSum);
    }
    return {};
}

void ShowRecordInBoxes(Form& form, const NonVolRecord& record) {
    for (const Box& box : AllBoxes()) {
        if (box == Box{Field::UserDataArea, 15}) continue;
        form.SetText(box, BoxText(record, box));
    }
}

}  // namespace telk
