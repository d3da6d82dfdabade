/*
 * Answers questions about the record's fields from the kRecordFields table: each field's image
 * width and value range, a lookup by name, one element as a number or as report text, and a
 * field-by-field diff of two records. Every read goes through the function pointers in each row's
 * FieldAccess, so this code never touches NonVolRecord's members directly. The table is checked
 * once at compile time, and the functions after it rely on the shape that check proves.
 */
#include "nonvol/RecordFields.h"

#include <limits>
#include <stdexcept>

#include "nonvol/NonVolImage.h"
#include "nonvol/PackedDate.h"
#include "nonvol/TextNumber.h"

namespace telk {
namespace {

// Constexpr so that the compile-time table check can use it; an enumerator outside the four falls
// past the switch and gives width 0.
constexpr std::size_t Width(ValueType type) {
    switch (type) {
        case ValueType::Byte:
            return 1;
        case ValueType::Int16:
            return 2;
        case ValueType::Int32:
            return 4;
        case ValueType::Text:
            return kIdSize;
    }
    return 0;
}

// The table checks itself while compiling: rows in enum order, fields in image order without
// overlap and inside the image, and each box form on a type it can show.
constexpr bool TableIsSound() {
    // end is where the previous field stopped; each row must start at or after it, so a field at
    // offset 6 that follows one ending at 8 fails the check.
    std::size_t end = 0;
    for (std::size_t f = 0; f < kFieldCount; ++f) {
        const FieldInfo& info = kRecordFields[f];
        if (static_cast<std::size_t>(info.field) != f) return false;
        if (info.offset < end) return false;
        end = info.offset + Width(info.value.type) * static_cast<std::size_t>(info.value.count);
        if (end > kImageSize) return false;
        // kept must leave at least one shown element, so a single value can only have kept 0.
        if (info.kept < 0 || info.kept >= info.value.count) return false;
        const bool text = info.value.type == ValueType::Text;
        if (text != (info.form == BoxForm::Text)) return false;
        if ((info.form == BoxForm::LeadingNumber || info.form == BoxForm::Character) &&
            info.value.type != ValueType::Byte)
            return false;
        if (info.form == BoxForm::Date && info.value.type != ValueType::Int16) return false;
        // A check label is allowed only on a single numeric value, never on the text or an array.
        if (!info.checkLabel.empty() && (text || info.value.count != 1)) return false;
    }
    return true;
}
// Any row that breaks these rules stops the build instead of misplacing bytes at run time.
static_assert(TableIsSound(), "the table of the record's fields contradicts itself");

std::string Quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

}  // namespace

// Text has no numeric range of its own; it falls out of the switch with Int32 and gets the 32-bit
// range.
ValueRange RangeOf(ValueType type) {
    switch (type) {
        case ValueType::Byte:
            return {0, std::numeric_limits<std::uint8_t>::max()};
        case ValueType::Int16:
            return {std::numeric_limits<std::int16_t>::min(),
                    std::numeric_limits<std::int16_t>::max()};
        case ValueType::Int32:
        case ValueType::Text:
            break;
    }
    return {std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()};
}

std::size_t WidthOf(ValueType type) { return Width(type); }

// Linear search in record order; the first exact match wins, and a name that differs only in case
// gives nullptr.
const FieldInfo* FieldNamed(std::string_view name) {
    for (const FieldInfo& field : kRecordFields)
        if (field.name == name) return &field;
    return nullptr;
}

std::int64_t ElementValue(const NonVolRecord& record, const FieldInfo& field, int index) {
    // The bound is count, not Shown, so a field's kept elements can still be read here; the text
    // field has no get and always throws.
    if (index < 0 || index >= field.value.count || !field.value.get)
        throw std::out_of_range(std::string(field.name) + " has no element " + Decimal(index));
    return field.value.get(record, static_cast<std::size_t>(index));
}

std::string ElementText(const NonVolRecord& record, const FieldInfo& field, int index) {
    // The text case ignores index and returns all of the text; a Character byte of 0 becomes a
    // one-character string holding NUL.
    switch (field.form) {
        case BoxForm::Text:
            return std::string(field.value.text(record));
        case BoxForm::Date:
            // The element is narrowed back to 16 bits so that the date is built from its packed
            // form.
            return PackedToDateText(static_cast<PackedDate>(ElementValue(record, field, index)));
        case BoxForm::Character:
            return std::string(1, static_cast<char>(ElementValue(record, field, index)));
        case BoxForm::Number:
        case BoxForm::LeadingNumber:
            break;
    }
    return Decimal(ElementValue(record, field, index));
}

// Kept elements are compared too, because the loop runs to count rather than to Shown.
std::vector<std::string> DiffRecords(const NonVolRecord& before, const NonVolRecord& after) {
    std::vector<std::string> lines;
    for (const FieldInfo& field : kRecordFields) {
        const std::string name(field.name);
        if (field.value.type == ValueType::Text) {
            const std::string_view was = field.value.text(before);
            const std::string_view is = field.value.text(after);
            if (was != is) lines.push_back(name + ": " + Quoted(was) + " -> " + Quoted(is));
            continue;
        }
        for (int i = 0; i < field.value.count; ++i) {
            const std::int64_t was = ElementValue(before, field, i);
            const std::int64_t is = ElementValue(after, field, i);
            // Equal elements leave no line, so two equal records give an empty list.
            if (was == is) continue;
            const std::string where = field.value.count == 1 ? name : name + "[" + Decimal(i) + "]";
            lines.push_back(where + ": " + Decimal(was) + " -> " + Decimal(is));
        }
    }
    return lines;
}

}  // namespace telk
