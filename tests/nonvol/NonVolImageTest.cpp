/*
 * Checks the conversion between NonVolRecord and its fixed NonVolImage byte layout. ToImage writes
 * each field little-endian at a fixed offset and zeroes the five padding bytes. FromImage reads
 * the fields back and ignores the padding. Two builder records drive most cases: one with distinct
 * bytes everywhere, to expose misplaced, misordered or mis-sized fields, and one with every bit
 * set, to show which bytes are padding. Other cases cover the 39-byte ID being filled, cut and
 * read back with embedded zero bytes, plus round trips in both directions.
 */
#include <gtest/gtest.h>

#include <string>

#include "nonvol/NonVolImage.h"

namespace telk {
namespace {

// Every field distinct, multi-byte values with distinct bytes, so a field at the wrong offset,
// in the wrong byte order or of the wrong width shows in the image.
NonVolRecord DistinctRecord() {
    NonVolRecord record;
    record.Model = 0x0102;
    record.MaxRelays = 0x0304;
    record.Operate = 0x0506;
    record.BoardType = 0x07;
    record.RelayType = 0x08;
    record.SerialNumber = 0x090A0B0C;
    record.MaxCurrent = 0x0D0E;
    // -300 is 0xFED4 as a 16-bit value, so the image must hold D4 FE at offset 14, and the round
    // trip must give back a negative number.
    record.MaxVolts = -300;
    record.MaxPowerDigit = 0x11;
    record.PowerExponent = 0x12;
    record.HwRev = 0x13;
    record.IdLength = 0x14;
    // Exactly 39 characters, the ID's full width, ending in a byte above 0x7F so a non-ASCII byte
    // must also pass through unchanged.
    record.ID = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijkl\xFC";
    // 6307 is the packed form of 05-03-2010 (12 * 512 + 5 * 32 + 3), stored as A3 18.
    record.MfgDate = 6307;
    // -1 must come out as FF FF, the same as erased memory.
    record.MaintDate = -1;
    record.BoardOd = 0x15161718;
    record.OdMax = -2;
    for (std::size_t i = 0; i < record.RelayMap.size(); ++i) {
        // 0x20 + i keeps each of the 20 elements distinct from one another and from the bytes of
        // the other fields.
        record.RelayMap[i] = static_cast<std::uint8_t>(0x20 + i);
    }
    for (std::size_t i = 0; i < record.UserDataArea.size(); ++i) {
        record.UserDataArea[i] = static_cast<std::uint8_t>(0x40 + i);
    }
    record.NonVolOD = 0x50515253;
    record.CtrlFlag = 0x54;
    // -2 in the first element gives FE FF, so a signed element is checked as well as an unsigned
    // one.
    record.MicroStatus = {-2, 0x5556};
    record.Expand = {0x60, 0x61, 0x62, 0x63, 0x64, 0x65};
    record.Exp = {0x70, 0x71, 0x72};
    record.CheckSum = 0x7374;
    return record;
}

// Every field at its extreme bit pattern: only the padding can stay 0.
NonVolRecord AllOnesRecord() {
    NonVolRecord record;
    record.Model = record.MaxRelays = record.Operate = -1;
    record.BoardType = record.RelayType = 0xFF;
    record.SerialNumber = -1;
    record.MaxCurrent = record.MaxVolts = -1;
    record.MaxPowerDigit = record.PowerExponent = record.HwRev = record.IdLength = 0xFF;
    // kIdSize bytes of 0xFF fill the ID exactly, so no filler byte is added after it.
    record.ID = std::string(kIdSize, '\xFF');
    record.MfgDate = record.MaintDate = -1;
    record.BoardOd = record.OdMax = -1;
    record.RelayMap.fill(0xFF);
    record.UserDataArea.fill(0xFF);
    record.NonVolOD = -1;
    record.CtrlFlag = 0xFF;
    // -1 in each signed element sets all of its bytes.
    record.MicroStatus.fill(-1);
    record.Expand.fill(0xFF);
    record.Exp.fill(0xFF);
    record.CheckSum = -1;
    return record;
}

TEST(NonVolImage, WritesEveryFieldAtItsOffsetLittleEndian) {
    // clang-format off
    const NonVolImage expected = {
        0x02, 0x01, 0x04, 0x03, 0x06, 0x05,  // 0 Model, 2 MaxRelays, 4 Operate
        0x07, 0x08,                          // 6 BoardType, 7 RelayType
        0x0C, 0x0B, 0x0A, 0x09,              // 8 SerialNumber
        0x0E, 0x0D, 0xD4, 0xFE,              // 12 MaxCurrent, 14 MaxVolts (-300)
        0x11, 0x12, 0x13, 0x14,              // 16 MaxPowerDigit, PowerExponent, HwRev, IdLength
        // 20 ID, 39 bytes
        'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 'I', 'J', 'K', 'L', 'M', 'N', 'O', 'P', 'Q', 'R',
        'S', 'T', 'U', 'V', 'W', 'X', 'Y', 'Z', 'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j',
        'k', 'l', 0xFC,
        0x00,                                            // 59 padding
        0xA3, 0x18, 0xFF, 0xFF,                          // 60 MfgDate 6307, 62 MaintDate -1
        0x18, 0x17, 0x16, 0x15, 0xFE, 0xFF, 0xFF, 0xFF,  // 64 BoardOd, 68 OdMax -2
        // 72 RelayMap (0) to (19)
        0x20, 0x21, 0x22, 0x23, 0x24, 0x25, 0x26, 0x27, 0x28, 0x29, 0x2A, 0x2B, 0x2C, 0x2D, 0x2E,
        0x2F, 0x30, 0x31, 0x32, 0x33,
        // 92 UserDataArea (0) to (15)
        0x40, 0x41, 0x42, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x49, 0x4A, 0x4B, 0x4C, 0x4D, 0x4E,
        0x4F,
        0x53, 0x52, 0x51, 0x50,              // 108 NonVolOD
        0x54, 0x00,                          // 112 CtrlFlag, 113 padding
        0xFE, 0xFF, 0x56, 0x55,              // 114 MicroStatus (0) = -2, 116 MicroStatus (1)
        0x60, 0x61, 0x62, 0x63, 0x64, 0x65,  // 118 Expand (0) to (5)
        0x70, 0x71, 0x72, 0x00,              // 124 Exp (0) to (2), 127 padding
        0x74, 0x73, 0x00, 0x00,              // 128 CheckSum, 130 padding
    };
    // clang-format on
    const NonVolImage image = ToImage(DistinctRecord());
    // Byte by byte, so a failure names the offset instead of printing two whole images.
    for (std::size_t i = 0; i < kImageSize; ++i) {
        EXPECT_EQ(image[i], expected[i]) << "byte " << i;
    }
}

TEST(NonVolImage, PaddingStaysZeroWhenEveryFieldHasAllBitsSet) {
    const NonVolImage image = ToImage(AllOnesRecord());
    for (std::size_t i = 0; i < kImageSize; ++i) {
        // The five offsets that hold no field: 59 after the ID, 113 after CtrlFlag, 127 after Exp,
        // and 130 and 131 after CheckSum.
        const bool padding = i == 59 || i == 113 || i == 127 || i == 130 || i == 131;
        EXPECT_EQ(image[i], padding ? 0x00 : 0xFF) << "byte " << i;
    }
}

TEST(NonVolImage, MakerNameFillsTheIdWithSpacesAndNoTerminator) {
    NonVolRecord record;
    // 19 characters plus 20 spaces make exactly kIdSize, the form a name is stored in:
    // space-filled, with no zero terminator.
    record.ID = "Quillon Devices Co." + std::string(20, ' ');
    record.IdLength = 19;
    const NonVolImage image = ToImage(record);
    // Bytes 20 to 38 hold the name, 39 to 58 the spaces, and 59 stays padding.
    EXPECT_EQ(std::string(image.begin() + 20, image.begin() + 39), "Quillon Devices Co.");
    for (std::size_t i = 39; i <= 58; ++i) {
        EXPECT_EQ(image[i], 0x20) << "byte " << i;
    }
    EXPECT_EQ(image[59], 0x00);
    // IdLength sits at byte 19, just before the ID.
    EXPECT_EQ(image[19], 19);
}

TEST(NonVolImage, IdOfAnotherLengthIsPaddedWithZeroBytesOrCut) {
    NonVolRecord record;
    record.ID = "ABC";
    // A 3-character ID is filled with zero bytes up to kIdSize, so bytes 23 to 58 are zero and 59
    // is padding.
    NonVolImage image = ToImage(record);
    EXPECT_EQ(std::string(image.begin() + 20, image.begin() + 23), "ABC");
    for (std::size_t i = 23; i <= 59; ++i) {
        EXPECT_EQ(image[i], 0x00) << "byte " << i;
    }

    // kIdSize + 8 characters: only the first kIdSize reach the image, so byte 58 holds the last
    // 'x' and nothing spills into the padding.
    record.ID = std::string(kIdSize, 'x') + "OVERFLOW";
    image = ToImage(record);
    EXPECT_EQ(image[58], 'x');
    EXPECT_EQ(image[59], 0x00);
    EXPECT_EQ(image[60], 0x00);  // MfgDate is untouched by the long ID
}

TEST(NonVolImage, PaddingOfAReadImageIsWrittenBackAsZeros) {
    NonVolImage padded = ToImage(DistinctRecord());
    // Padding read from a board may hold anything; 0xAA there must not survive a FromImage and
    // ToImage round trip.
    for (std::size_t i : {59, 113, 127, 130, 131}) padded[i] = 0xAA;
    EXPECT_EQ(ToImage(FromImage(padded)), ToImage(DistinctRecord()));
}

TEST(NonVolImage, RecordSurvivesTheImage) {
    // The default record adds the all-zero case beside the two builders.
    for (const NonVolRecord& record : {DistinctRecord(), AllOnesRecord(), NonVolRecord{}}) {
        EXPECT_EQ(FromImage(ToImage(record)), record);
    }
}

TEST(NonVolImage, ReadingKeepsZeroBytesOfTheIdAndIgnoresPadding) {
    NonVolImage image = ToImage(DistinctRecord());
    // Offsets 22 and 58 are ID characters 2 and 38; zero bytes there must be kept as characters,
    // not taken as the end of the string.
    image[22] = 0x00;
    image[58] = 0x00;
    for (std::size_t i : {59, 113, 127, 130, 131}) {
        image[i] = 0xAA;
    }
    NonVolRecord expected = DistinctRecord();
    expected.ID[2] = '\0';
    expected.ID[38] = '\0';

    const NonVolRecord record = FromImage(image);
    // The ID keeps its full kIdSize length although it contains zero bytes.
    EXPECT_EQ(record.ID.size(), kIdSize);
    EXPECT_EQ(record, expected);
}

TEST(NonVolImage, ErasedMemoryReadsAsAllBitsSet) {
    // Erased memory reads 0xFF in every byte; the padding carries no field, so the record equals
    // AllOnesRecord even though that record's own image has zero padding.
    NonVolImage erased;
    erased.fill(0xFF);
    EXPECT_EQ(FromImage(erased), AllOnesRecord());
}

}  // namespace
}  // namespace telk
