/*
 * Tests the field table kRecordFields and DiffRecords. Each table entry is found by its exact,
 * case-sensitive name, and its control name is "NonVol" plus that name. DiffRecords lists each
 * changed field, or each changed array element, as "name: before -> after" in record order.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "nonvol/RecordFields.h"

namespace telk {
namespace {

using ::testing::ElementsAre;

// The window names a field's boxes after the field; a slip in either column shows here.
TEST(RecordFields, EachFieldIsFoundByItsNameAndItsBoxesCarryIt) {
    for (const FieldInfo& field : kRecordFields) {
        SCOPED_TRACE(std::string(field.name));
        EXPECT_EQ(field.control, "NonVol" + std::string(field.name));
        EXPECT_EQ(FieldNamed(field.name), &field);
    }
    // Lookup matches the whole name only: a shorter name or a differently cased one finds nothing.
    EXPECT_EQ(FieldNamed("Serial"), nullptr);
    EXPECT_EQ(FieldNamed("serialnumber"), nullptr);
}

TEST(DiffRecords, EqualRecordsHaveNoDifferences) {
    NonVolRecord record;
    record.SerialNumber = 5;
    record.ID = "Quillon Devices Co.";
    EXPECT_TRUE(DiffRecords(record, record).empty());
}

TEST(DiffRecords, NamesEachChangedFieldAndArrayElementInRecordOrder) {
    NonVolRecord before;
    before.SerialNumber = 100;
    before.ID = "ABC";
    before.MfgDate = 11375;
    before.RelayMap[3] = 1;
    before.UserDataArea[15] = 'x';
    before.MicroStatus[1] = 7;
    before.CheckSum = 1;

    NonVolRecord after = before;
    after.Model = -1;
    after.SerialNumber = 300;
    after.ID = "ABD";
    after.MfgDate = -1;
    after.RelayMap[3] = 2;
    after.RelayMap[19] = 255;
    after.UserDataArea[15] = 'y';
    after.MicroStatus[1] = -2;
    after.CheckSum = 2;

    // The ID difference shows all kIdSize characters, so each 3-character ID appears with 36
    // trailing zero bytes; byte arrays show numbers, so 'x' and 'y' appear as 120 and 121.
    const std::string nuls(kIdSize - 3, '\0');
    EXPECT_THAT(
        DiffRecords(before, after),
        ElementsAre("Model: 0 -> -1", "SerialNumber: 100 -> 300",
                    "ID: \"ABC" + nuls + "\" -> \"ABD" + nuls + "\"", "MfgDate: 11375 -> -1",
                    "RelayMap[3]: 1 -> 2", "RelayMap[19]: 0 -> 255", "UserDataArea[15]: 120 -> 121",
                    "MicroStatus[1]: 7 -> -2", "CheckSum: 1 -> 2"));
}

}  // namespace
}  // namespace telk
