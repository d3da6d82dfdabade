#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "nonvol/RecordFields.h"

namespace telk {

/// One field box: the field and, for the arrays, the element index.
struct Box {
    Field field;
    int index = 0;
    bool operator==(const Box&) const = default;
};

/// Number of boxes of a field: 20 for RelayMap, 16 UserDataArea, 2 MicroStatus, 6 Expand,
/// 3 Exp, 1 for the others.
int BoxCount(Field field);
/// The control name of the field's boxes: "NonVolModel", "NonVolRelayMap", ...
std::string_view BoxControlName(Field field);
/// The caption of the field's label: "Model Number (Integer)", ...
std::string_view FieldCaption(Field field);
/// How an error names a box: "Serial Number", "Relay Map (3)".
std::string BoxTitle(Box box);
/// The text a box holds before any record is shown.
std::string_view InitialBoxText(Box box);
/// All boxes in record order, array elements in index order.
const std::vector<Box>& AllBoxes();

/// What change a Form reports to its view.
enum class FormPart { Box, OdometerBox, ModelItems, ModelListVisible };
struct FormChange {
    FormPart part;
    Box box{Field::Model, 0};  // for FormPart::Box
};

/// The texts of the main window, written by the operations and shown by the window. Texts
/// are Windows-1252 bytes. Every change is reported to the listener at once, so a view shows
/// the record as it stands while a modal box is open.
class Form {
public:
    Form();

    const std::string& Text(Box box) const;
    const std::string& Text(Field field, int index = 0) const { return Text(Box{field, index}); }
    void SetText(Box box, std::string text);
    void SetText(Field field, std::string text) { SetText(Box{field, 0}, std::move(text)); }
    void SetText(Field field, int index, std::string text) {
        SetText(Box{field, index}, std::move(text));
    }

    /// The odometer box txtNonVolOdmRelay.
    const std::string& OdometerText() const { return m_odometerText; }
    void SetOdometerText(std::string text);

    /// The items of the model list NonVolModel1, and whether it and its label show.
    const std::vector<std::string>& ModelItems() const { return m_modelItems; }
    void AppendModelItems(const std::vector<std::string>& names);
    bool ModelListVisible() const { return m_modelListVisible; }
    void ShowModelList();

    void SetListener(std::function<void(const FormChange&)> listener);

private:
    void Notify(const FormChange& change) const;

    std::array<std::vector<std::string>, kFieldCount> m_boxes;
    std::string m_odometerText;
    std::vector<std::string> m_modelItems;
    bool m_modelListVisible = false;
    std::function<void(const FormChange&)> m_listener;
};

}  // namespace telk
