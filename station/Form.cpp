/*
 * Holds the main window's box texts field by field, each box starting at its initial text, and
 * reports every change to one listener callback. The count, control name, caption and title of a
 * field's boxes come from InfoOf. AllBoxes and the constructor both walk the fields in enum order,
 * so m_boxes[f] holds BoxCount(f) texts indexed like Box::index.
 */
#include "station/Form.h"

#include <stdexcept>
#include <utility>

namespace telk {
namespace {

// The user data boxes start out spelling "USER DATA AREA" one letter a box.
constexpr std::array<std::string_view, 16> kUserDataInitial{"U", "S", "E", "R", "",  "D", "A", "T",
                                                            "A", "",  "A", "R", "E", "A", "",  ""};

}  // namespace

int BoxCount(Field field) { return InfoOf(field).BoxCount(); }
std::string_view BoxControlName(Field field) { return InfoOf(field).control; }
std::string_view FieldCaption(Field field) { return InfoOf(field).caption; }

std::string BoxTitle(Box box) {
    std::string title(InfoOf(box.field).title);
    // RelayMap box 3 gets its title plus " (3)"; single-box fields get no suffix.
    if (BoxCount(box.field) > 1) title += " (" + std::to_string(box.index) + ")";
    return title;
}

std::string_view InitialBoxText(Box box) {
    switch (box.field) {
        case Field::RelayMap:
            return "255";
        case Field::UserDataArea:
            // at() throws std::out_of_range for an index past 15.
            return kUserDataInitial.at(static_cast<std::size_t>(box.index));
        case Field::MicroStatus:
        case Field::Expand:
        case Field::Exp:
            return "0";
        case Field::CtrlFlag:
            return "Inverted / Non-Inverted";
        default:
            return InfoOf(box.field).title;
    }
}

const std::vector<Box>& AllBoxes() {
    // Built on the first call and shared by every later one.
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
    // Both at() calls throw std::out_of_range for a field or index the form lacks.
    return m_boxes.at(static_cast<std::size_t>(box.field)).at(static_cast<std::size_t>(box.index));
}

void Form::SetText(Box box, std::string text) {
    m_boxes.at(static_cast<std::size_t>(box.field)).at(static_cast<std::size_t>(box.index)) =
        std::move(text);
    // The listener is called after the text is stored, so it reads the new value through Text.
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
    // With no listener set, changes are stored without notice.
    if (m_listener) m_listener(change);
}

}  // namespace telk
