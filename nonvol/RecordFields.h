#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "nonvol/NonVolRecord.h"

namespace telk {

/// The fields of a record, in record order; each has one box or a row of boxes.
enum class Field {
    Model,
    MaxRelays,
    Operate,
    BoardType,
    RelayType,
    SerialNumber,
    MaxCurrent,
    MaxVolts,
    MaxPowerDigit,
    PowerExponent,
    HwRev,
    IdLength,
    ID,
    MfgDate,
    MaintDate,
    BoardOd,
    OdMax,
    RelayMap,
    UserDataArea,
    NonVolOD,
    CtrlFlag,
    MicroStatus,
    Expand,
    Exp,
    CheckSum
};
inline constexpr std::size_t kFieldCount = 25;

/// How a field's value is held: its width and sign in the image, or the record's text.
enum class ValueType {
    Byte,   // 8-bit unsigned
    Int16,  // 16-bit signed, dates included
    Int32,  // 32-bit signed
    Text,   // kIdSize Windows-1252 bytes
};

/// The smallest and largest value of a numeric type.
struct ValueRange {
    std::int64_t min;
    std::int64_t max;
};
ValueRange RangeOf(ValueType type);

/// How a field's boxes show its value and how a load reads them back.
enum class BoxForm {
    Number,         // shortest decimal; the box must hold a whole number of the field's range
    LeadingNumber,  // shortest decimal; the box gives the number it starts with, 0 when empty
    Character,      // one Windows-1252 character a box; an empty box gives 0
    Text,           // every character; the box is cut or filled up with spaces
    Date,           // "mm-dd-yyyy"
};

/// What a field's boxes show after a read that failed.
struct Placeholder {
    enum Kind {
        Untouched,  // the boxes keep their text
        Text,       // every box shows `text`
        Today,      // today's date
        Letters,    // one character of `text` a box
    };
    Kind kind = Untouched;
    std::string_view text{};
};

/// Reaching a field's value in a record, derived from the record's own declaration of it.
struct FieldAccess {
    ValueType type;
    int count;  // elements: 1 for a single value or the text
    std::int64_t (*get)(const NonVolRecord&, std::size_t index);        // numbers
    void (*set)(NonVolRecord&, std::size_t index, std::int64_t value);  // numbers, in range
    std::string_view (*text)(const NonVolRecord&);                      // the text
    void (*setText)(NonVolRecord&, std::string_view text);              // the text
};

namespace detail {
template <typename T>
constexpr ValueType TypeOf() {
    if constexpr (std::is_same_v<T, IdText>)
        return ValueType::Text;
    else if constexpr (std::is_same_v<T, std::uint8_t>)
        return ValueType::Byte;
    else if constexpr (std::is_same_v<T, std::int16_t>)
        return ValueType::Int16;
    else {
        static_assert(std::is_same_v<T, std::int32_t>, "a record field of a type not described");
        return ValueType::Int32;
    }
}
}  // namespace detail

/// The access to one member of NonVolRecord: a number, an array of numbers or the text.
template <auto Member>
constexpr FieldAccess AccessOf() {
    using T = std::remove_cvref_t<decltype(std::declval<NonVolRecord&>().*Member)>;
    if constexpr (std::is_same_v<T, IdText>) {
        return {ValueType::Text,
                1,
                nullptr,
                nullptr,
                [](const NonVolRecord& r) { return (r.*Member).view(); },
                [](NonVolRecord& r, std::string_view text) { r.*Member = text; }};
    } else if constexpr (std::is_integral_v<T>) {
        return {detail::TypeOf<T>(),
                1,
                [](const NonVolRecord& r, std::size_t) { return std::int64_t{r.*Member}; },
                [](NonVolRecord& r, std::size_t, std::int64_t value) {
                    r.*Member = static_cast<T>(value);
                },
                nullptr,
                nullptr};
    } else {
        using Element = typename T::value_type;
        return {detail::TypeOf<Element>(),
                static_cast<int>(std::tuple_size_v<T>),
                [](const NonVolRecord& r, std::size_t i) { return std::int64_t{(r.*Member)[i]}; },
                [](NonVolRecord& r, std::size_t i, std::int64_t value) {
                    (r.*Member)[i] = static_cast<Element>(value);
                },
                nullptr,
                nullptr};
    }
}

/// One field of the record and every form it takes: the image, the boxes, the report, the
/// read-back check, JSON and the bench file.
struct FieldInfo {
    Field field;
    /// The record's name for the field; also its JSON key and its key in a bench file.
    std::string_view name;
    /// Where its first element sits in the image; the others follow at their width.
    std::size_t offset;
    FieldAccess value;
    BoxForm form;
    std::string_view control;      // the boxes' control name
    std::string_view caption;      // the caption of the boxes' label
    std::string_view title;        // how an error names a box; also the box's first text
    std::string_view reportLabel;  // the report line's text before the value
    std::string_view checkLabel;   // how the read-back check names it; empty when not checked
    Placeholder placeholder;
    /// Elements at the end that no box shows, no report lists and no load reads: the board
    /// keeps them for itself.
    int kept = 0;

    /// The boxes of the field: one for a single value or the text, one an element otherwise.
    constexpr int BoxCount() const { return value.count; }
    /// The elements that the boxes, the report and the load use.
    constexpr int Shown() const { return value.count - kept; }
};

/// The record's fields in record order, each row in the order of FieldInfo's members: the
/// field, its name, its image offset, its value, its box form, control name, caption, title,
/// report label, check label, its placeholder after a failed read and the elements kept.
// clang-format off
inline constexpr std::array<FieldInfo, kFieldCount> kRecordFields{{
    {Field::Model, "Model", 0, AccessOf<&NonVolRecord::Model>(), BoxForm::Number,
     "NonVolModel", "Model Number (Integer)", "Model", "MODEL:", "Model No",
     {Placeholder::Text, ""}},
    {Field::MaxRelays, "MaxRelays", 2, AccessOf<&NonVolRecord::MaxRelays>(), BoxForm::Number,
     "NonVolMaxRelays", "Max Relays (Integer)", "Max Relays", "MAX RELAYS:", "Max Relays",
     {Placeholder::Text, ""}},
    {Field::Operate, "Operate", 4, AccessOf<&NonVolRecord::Operate>(), BoxForm::Number,
     "NonVolOperate", "Operate (Integer)", "Operate", "OPERATE:", "",
     {Placeholder::Text, "20000"}},
    {Field::BoardType, "BoardType", 6, AccessOf<&NonVolRecord::BoardType>(), BoxForm::Number,
     "NonVolBoardType", "Board Type (Byte)", "Board Type", "BOARD TYPE:", "",
     {Placeholder::Text, ""}},
    {Field::RelayType, "RelayType", 7, AccessOf<&NonVolRecord::RelayType>(), BoxForm::Number,
     "NonVolRelayType", "Relay Type (Byte)", "Relay Type", "RELAY TYPE:", "",
     {Placeholder::Text, "1"}},
    {Field::SerialNumber, "SerialNumber", 8, AccessOf<&NonVolRecord::SerialNumber>(),
     BoxForm::Number,
     "NonVolSerialNumber", "Serial Number (Long Integer)", "Serial Number", "SERIAL NO.:",
     "Serial No", {Placeholder::Text, ""}},
    {Field::MaxCurrent, "MaxCurrent", 12, AccessOf<&NonVolRecord::MaxCurrent>(), BoxForm::Number,
     "NonVolMaxCurrent", "Max Current (Integer)", "Max Current", "MAX CURRENT:", "",
     {Placeholder::Text, ""}},
    {Field::MaxVolts, "MaxVolts", 14, AccessOf<&NonVolRecord::MaxVolts>(), BoxForm::Number,
     "NonVolMaxVolts", "Max Volts (Integer)", "Max Volts", "MAX VOLTS:", "",
     {Placeholder::Text, ""}},
    {Field::MaxPowerDigit, "MaxPowerDigit", 16, AccessOf<&NonVolRecord::MaxPowerDigit>(),
     BoxForm::Number,
     "NonVolMaxPowerDigit", "Max Power Digit (Byte)", "Max Power Digit", "MAX POWER DIG:", "",
     {Placeholder::Text, ""}},
    {Field::PowerExponent, "PowerExponent", 17, AccessOf<&NonVolRecord::PowerExponent>(),
     BoxForm::Number,
     "NonVolPowerExponent", "Max Power Exponent (Byte)", "Power Exponent", "MAX POWER EXP:", "",
     {Placeholder::Text, ""}},
    {Field::HwRev, "HwRev", 18, AccessOf<&NonVolRecord::HwRev>(), BoxForm::Number,
     "NonVolHwRev", "Hardware Revision (Byte)", "Hardware Rev", "HW REV.", "",
     {Placeholder::Text, ""}},
    {Field::IdLength, "IdLength", 19, AccessOf<&NonVolRecord::IdLength>(), BoxForm::Number,
     "NonVolIdLength", "ID Length (Byte)", "ID Length", "ID LEN:", "",
     {Placeholder::Text, "39"}},
    {Field::ID, "ID", 20, AccessOf<&NonVolRecord::ID>(), BoxForm::Text,
     "NonVolID", "ID (String * ID Length)", "ID", "ID:", "",
     {Placeholder::Text, "Quillon Devices Co."}},
    {Field::MfgDate, "MfgDate", 60, AccessOf<&NonVolRecord::MfgDate>(), BoxForm::Date,
     "NonVolMfgDate", "Mfg Date (Integer)", "Mfg Date", "MFG DATE:", "",
     {Placeholder::Today}},
    {Field::MaintDate, "MaintDate", 62, AccessOf<&NonVolRecord::MaintDate>(), BoxForm::Date,
     "NonVolMaintDate", "Maintenance Date (Integer)", "Maintenance Date", "MAINT DATE:", "",
     {Placeholder::Today}},
    {Field::BoardOd, "BoardOd", 64, AccessOf<&NonVolRecord::BoardOd>(), BoxForm::Number,
     "NonVolBoardOd", "Board Odometer (Long)", "Board Odometer", "BOARD ODOM:", "",
     {Placeholder::Text, "0"}},
    {Field::OdMax, "OdMax", 68, AccessOf<&NonVolRecord::OdMax>(), BoxForm::Number,
     "NonVolOdMax", "Odometer Max (Long)", "Odometer Max", "BOARD ODOM MAX:", "",
     {Placeholder::Text, "100000"}},
    // A relay map box takes whatever number it starts with, so "12 relays" still loads 12.
    {Field::RelayMap, "RelayMap", 72, AccessOf<&NonVolRecord::RelayMap>(), BoxForm::LeadingNumber,
     "NonVolRelayMap", "Relay Map (Byte Array 0 to 19)", "Relay Map", "MAP SIZE:", "",
     {Placeholder::Text, "255"}},
    // The sixteenth user byte is never shown: the board keeps it for itself.
    {Field::UserDataArea, "UserDataArea", 92, AccessOf<&NonVolRecord::UserDataArea>(),
     BoxForm::Character,
     "NonVolUserDataArea", "User Data Area", "User Data Area", "USER SIZE:", "",
     {Placeholder::Letters, "USER DATA AREA  "}, 1},
    {Field::NonVolOD, "NonVolOD", 108, AccessOf<&NonVolRecord::NonVolOD>(), BoxForm::Number,
     "NonVolNonVolOD", "Non Vol Odometer (Long)", "Non Vol Odometer", "NV ODOM:", "",
     {Placeholder::Text, "0"}},
    {Field::CtrlFlag, "CtrlFlag", 112, AccessOf<&NonVolRecord::CtrlFlag>(), BoxForm::Number,
     "NonVolCtrlFlag", "Control Flag (Byte)", "Control Flag", "CTL FLAG:", "",
     {Placeholder::Text, "0"}},
    {Field::MicroStatus, "MicroStatus", 114, AccessOf<&NonVolRecord::MicroStatus>(),
     BoxForm::Number,
     "NonVolMicroStatus", "Micro Status (Byte Array 0 to 1)", "Micro Status", "MIRCO STATUS:", "",
     {Placeholder::Text, ""}},
    {Field::Expand, "Expand", 118, AccessOf<&NonVolRecord::Expand>(), BoxForm::Number,
     "NonVolExpand", "Expand Info (Byte Array 0 to 5)", "Expand Info", "EXPAND SIZE:", "",
     {Placeholder::Text, ""}},
    {Field::Exp, "Exp", 124, AccessOf<&NonVolRecord::Exp>(), BoxForm::Number,
     "NonVolExp", "Expand (Byte Array 0 to 3)", "Expand", "EXP SIZE:", "",
     {Placeholder::Untouched}},
    // Carried as the board holds it: nothing computes or checks it.
    {Field::CheckSum, "CheckSum", 128, AccessOf<&NonVolRecord::CheckSum>(), BoxForm::Number,
     "NonVolCheckSum", "Check Sum", "Check Sum", "CHECK SUM:", "",
     {Placeholder::Text, ""}},
}};
// clang-format on

/// The description of one field.
constexpr const FieldInfo& InfoOf(Field field) {
    return kRecordFields[static_cast<std::size_t>(field)];
}

/// The field of that record name ("SerialNumber"), compared exactly; nothing for another name.
const FieldInfo* FieldNamed(std::string_view name);

/// Bytes a numeric element takes in the image; the text takes kIdSize.
std::size_t WidthOf(ValueType type);

/// One element of a numeric field as a number. Throws std::out_of_range for an element the
/// field does not have; the text field has none.
std::int64_t ElementValue(const NonVolRecord& record, const FieldInfo& field, int index);

/// The value of one element as the report writes it: numbers in shortest decimal form, dates
/// as "mm-dd-yyyy", a user data byte as its one Windows-1252 character (a 0 byte as the NUL
/// character) and the text as all its kIdSize characters.
std::string ElementText(const NonVolRecord& record, const FieldInfo& field, int index);

/// Every difference between two records, field by field in record order and element by
/// element for the arrays, each as "SerialNumber: 100 -> 300" or "RelayMap[3]: 1 -> 2".
/// Numbers are decimal (dates as their packed values, as JSON holds them); the text is quoted
/// whole, in Windows-1252. Empty when the records are equal.
std::vector<std::string> DiffRecords(const NonVolRecord& before, const NonVolRecord& after);

}  // namespace telk
