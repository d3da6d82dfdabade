#include "operations/BoxText.h"

#include "nonvol/RecordFields.h"

namespace telk {

std::string BoxText(const NonVolRecord& record, Box box) {
    const FieldInfo& field = InfoOf(box.field);
    // A 0 byte is the NUL character, which a box cannot show; the report keeps it.
    if (field.form == BoxForm::Character && ElementValue(record, field, box.index) == 0) return {};
    return ElementText(record, field, box.index);
}

void ShowRecordInBoxes(Form& form, const NonVolRecord& record) {
    for (const FieldInfo& field : kRecordFields)
        for (int i = 0; i < field.Shown(); ++i)
            form.SetText(Box{field.field, i}, BoxText(record, Box{field.field, i}));
}

}  // namespace telk
