#include "station/Form.h"

#include <stdexcept>
#include <utility>

namespace telk {
namespace {

struct FieldInfo {
    std::string_view control;
    std::string_view caption;
    std::string_view title;  // how a box is named to the user, also its initial text
    int count;
};

constexpr std::array<FieldInfo, kFieldCount> kFields{{
    {"NonVolModel", "Model Number (Integer)", "Model", 1},
    {"NonVolMaxRelays", "Max Relays (Integer)", "Max Relays", 1},
    {"NonVolOperate", "Operate (Integer)", "Operate", 1},
    {"NonVolBoardType", "Board Type (Byte)", "Board Type", 1},
    {"NonVolRelayType", "Relay Type (Byte)", "Relay Type", 1},
    {"NonVolSerialNumber", "Serial Number (Long Integer)", "Serial Number", 1},
    {"NonVolMaxCurrent", "Max Current (Integer)", "Max Current", 1},
    {"NonVolMaxVolts", "Max Volts (Integer)", "Max Volts", 1},
    {"NonVolMaxPowerDigit", "Max Power Digit (Byte)", "Max Power Digit", 1},
    {"NonVolPowerExponent", "Max Power Exponent (Byte)", "Power Exponent", 1},
    {"NonVolHwRev", "Hardware Revision (Byte)", "Hardware Rev", 1},
    {"NonVolIdLength", "ID Length (Byte)", "ID Length", 1},
    {"NonVolID", "ID (String * ID Length)", "ID", 1},
    {"NonVolMfgDate", "Mfg Date (Integer)", "Mfg Date", 1},
    {"NonVolMaintDate", "Maintenance Date (Integer)", "Maintenance Date", 1},
    {"NonVolBoardOd", "Board Odometer (Long)", "Board Odometer", 1},
    {"NonVolOdMax", "Odometer Max (Long)", "Odometer Max", 1},
    {"NonVolRelayMap", "Relay Map (Byte Array 0 to 19)", "Relay Map", 20},
    {"NonVolUserDataArea", "User Data Area", "User Data Area", 16},
    {"NonVolNonVolOD", "Non Vol Odometer (Long)", "Non Vol Odometer", 1},
    {"NonVolCtrlFlag", "Control Flag (Byte)", "Control Flag", 1},
    {"NonVolMicroStatus", "Micro Status (Byte Array 0 to 1)", "Micro Status", 2},
    {"NonVolExpand", "Expand Info (Byte Array 0 to 5)", "Expand Info", 6},
    {"NonVolExp", "Expand (Byte Array 0 to 3)", "Expand", 3},
    {"NonVolCheckSum", "Check Sum", "Check Sum", 1},
}};

const FieldInfo& Info(Field field) { return kFields.at(static_cast<std::size_t>(field)); }

// The user data boxes start out spelling "USER DATA AREA" one letter a box.
constexpr std::array<std::string_view, 16> kUserDataInitial{"U", "S", "E", "R", "",  "D", "A", "T",
                                                            "A", "",  "A", "R", "E", "A", "",  ""};

}  // namespace

int BoxCount(Field field) { return Info(field).count; }
std::string_view BoxControlName(Field field) { return Info(field).control; }
std::string_view FieldCaption(Field field) { return Info(field).caption; }

std::string BoxTitle(Box box) {
    std::string title(Info(box.field).title);
    if (BoxCount(box.field) > 1) title += " (" + std::to_string(box.index) + ")";
    return title;
}

std::string_view InitialBoxText(Box box) {
    switch (box.field) {
        case Field::RelayMap:
            return "255";
        case Field::UserDataArea:
            return kUserDataInitial.at(static_cast<std::size_t>(box.index));
        case Field::MicroStatus:
        case Field::Expand:
        case Field::Exp:
            return "0";
        case Field::CtrlFlag:
            return "Inverted / Non-Inverted";
        default:
            return Info(box.field).title;
    }
}

const std::vector<Box>& AllBoxes() {
    static const std::vector<Box> boxes = [] {
        std::vector<Box> all;
        for (std::size_t f = 0; f < kFieldCount; ++f) {
            auto field = static_cast<Field>(f);
            for (int i = 0; i < BoxCount(field); ++i) all.push_back(Box{field, i});
        }
        return all;
    }();
    return boxes;
}

Form::Form() {
    for (std::size_t f = 0; f < kFieldCount; ++f) {
        auto field = static_cast<Field>(f);
        for (int i = 0; i < BoxCount(field); ++i)
            m_boxes[f].emplace_back(InitialBoxText(Box{field, i}));
    }
    m_odometerText = "Relay Odometer";
}

const std::string& Form::Text(Box box) const {
    return m_boxes.at(static_cast<std::size_t>(box.field)).at(static_cast<std::size_t>(box.index));
}

void Form::SetText(Box box, std::string text) {
    m_boxes.at(static_cast<std::size_t>(box.field)).at(static_cast<std::size_t>(box.index)) =
        std::move(text);
    Notify(FormChange{FormPart::Box, box});
}

void Form::SetOdometerText(std::string text) {
    m_odometerText = std::move(text);
    Notify(FormChange{FormPart::OdometerBox});
}

void Form::AppendModelItems(const std::vector<std::string>& names) {
    m_modelItems.insert(m_modelItems.end(), names.begin(), names.end());
    Notify(FormChange{FormPart::ModelItems});
}

void Form::ShowModelList() {
    m_modelListVisible = true;
    Notify(FormChange{FormPart::ModelListVisible});
}

void Form::SetListener(std::function<void(const FormChange&)> listener) {
    m_listener = std::move(listener);
}

void Form::Notify(const FormChange& change) const {
    if (m_listener) m_listener(change);
}

}  // namespace telk
