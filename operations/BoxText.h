#pragma once

#include <cstdint>
#include <string>

#include "nonvol/NonVolRecord.h"
#include "station/Form.h"

namespace telk {

/// The text a field box shows for a record: numbers in shortest decimal form (8-bit fields
/// unsigned, the others signed), all 39 characters of ID, dates as "mm-dd-yyyy", and a user
/// data byte as its one Windows-1252 character.
std::string BoxText(const NonVolRecord& record, Box box);

/// Writes the box text of every field box in record order, except the sixteenth user data
/// box, which the board keeps for itself and no display touches.
void ShowRecordInBoxes(Form& form, const NonVolRecord& record);

}  // namespace telk
