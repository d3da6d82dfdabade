/*
 * Tests the 16-bit PackedDate. PackDate computes (year - 1998) * 512 + month * 32 + day and throws
 * ConversionError for anything outside the signed 16-bit range. UnpackDate splits a value back
 * into those raw fields. The text helpers write and read dates as MM-DD-YYYY, by character
 * position. The last case checks that each of the 65536 values survives a trip through its text.
 */
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "nonvol/ConversionError.h"
#include "nonvol/PackedDate.h"

namespace telk {
namespace {

TEST(PackedDate, PacksCalendarDates) {
    struct Case {
        CivilDate date;
        PackedDate packed;
    };
    // Month and day are not checked as calendar values: {1997, 15, 31} packs to -512 + 480 + 31 =
    // -1, and {2061, 15, 31} packs to 32256 + 511 = 32767, the top of the range.
    const Case cases[] = {
        {{2010, 5, 3}, 6307},    {{1998, 1, 1}, 33},     {{2061, 12, 31}, 32671},
        {{1997, 15, 31}, -1},    {{1934, 1, 1}, -32735}, {{1934, 0, 0}, -32768},
        {{2061, 15, 31}, 32767}, {{1998, 0, 0}, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PackDate(c.date.year, c.date.month, c.date.day), c.packed) << DateText(c.date);
    }
}

TEST(PackedDate, RefusesWhatOverflowsSixteenBitsInsteadOfWrapping) {
    // {1934, 0, -1} gives -32769 and {2061, 15, 32} gives 32768, one past each end; the INT_MAX
    // and INT_MIN cases require a refusal rather than arithmetic that wraps into range.
    const CivilDate refused[] = {
        {1933, 12, 31},     {2062, 1, 1},       {2061, 16, 0},    // 32768 at the month step
        {2061, 15, 32},     {1934, 0, -1},      {2000, 1024, 1},  // month * 32 overflows
        {2000, 1, 40000},   {INT_MAX, 1, 1},    {INT_MIN, 1, 1},
        {2000, INT_MIN, 1}, {2000, 1, INT_MAX}, {2000, 1, INT_MIN},
    };
    for (const CivilDate& date : refused) {
        EXPECT_THROW(PackDate(date.year, date.month, date.day), ConversionError)
            << date.year << " " << date.month << " " << date.day;
    }
}

TEST(PackedDate, OverflowNamesTheYear) {
    try {
        PackDate(2062, 1, 1);
        FAIL() << "2062 packed";
    } catch (const ConversionError& error) {
        // The error keeps the refused date as MM-DD-YYYY text.
        EXPECT_EQ(error.Text(), "01-01-2062");
        EXPECT_NE(error.Reason().find("2062"), std::string::npos) << error.Reason();
    }
}

TEST(PackedDate, UnpacksTheRawBitFields) {
    EXPECT_EQ(UnpackDate(6307), (CivilDate{2010, 5, 3}));
    // -1 unpacks with floored fields: year offset -1, and the low nine bits, 511, split into month
    // 15 and day 31.
    EXPECT_EQ(UnpackDate(-1), (CivilDate{1997, 15, 31}));
    EXPECT_EQ(UnpackDate(-32768), (CivilDate{1934, 0, 0}));
    EXPECT_EQ(UnpackDate(32767), (CivilDate{2061, 15, 31}));
    EXPECT_EQ(UnpackDate(0), (CivilDate{1998, 0, 0}));
}

TEST(PackedDate, ShowsValuesAsTheyAre) {
    EXPECT_EQ(PackedToDateText(6307), "05-03-2010");
    EXPECT_EQ(PackedToDateText(-1), "15-31-1997");
    EXPECT_EQ(PackedToDateText(0), "00-00-1998");
    EXPECT_EQ(DateText({2024, 7, 9}), "07-09-2024");
}

TEST(PackedDate, ReadsDateTextByPosition) {
    struct Case {
        const char* text;
        PackedDate packed;
    };
    // Month is read from characters 0-1, day from 3-4 and year from the last four, each with
    // LeadingNumber. Worked: "5-3-2010" gives month 5, day "-2" and year 2010, so 12 * 512 + 5 *
    // 32 - 2 = 6302.
    const Case cases[] = {
        {"12-31-2010", 6559},   {"05-03-2010", 6307},
        {"05/03/2010", 6307},    // separators are not examined
        {" 5- 3-2010", 6307},    // leading blanks of a piece
        {"05-03-xx2010", 6307},  // the year is the last four characters
        {".9-01-2010", 6145},    // a fraction is dropped, not rounded
        {"5-3-2010", 6302},      // day is "-2": positions, not separators, decide
        {"ab-cd-1998", 0},       // no digits read as 0
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DateTextToPacked(c.text), c.packed) << c.text;
    }
}

TEST(PackedDate, DateTextThatDoesNotPackNamesFieldAndText) {
    // Each of these texts must be refused. "99-99-2061" reads without trouble but packs to 32256 +
    // 3168 + 99 = 35523, which is beyond 16 bits.
    for (const char* text : {"", "1", "12", "12-31", "01-01-2062", "01-01-1933", "99-99-2061"}) {
        try {
            DateTextToPacked(text, "Mfg Date");
            FAIL() << "'" << text << "' packed";
        } catch (const ConversionError& error) {
            EXPECT_EQ(error.Field(), "Mfg Date");
            EXPECT_EQ(error.Text(), text);
            EXPECT_EQ(std::string(error.what()).rfind("Mfg Date: '" + std::string(text) + "' ", 0),
                      0u)
                << error.what();
        }
    }
}

TEST(PackedDate, EverySixteenBitValueSurvivesItsText) {
    // All 65536 values must come back exactly, including month and day fields that no calendar
    // has.
    for (int value = -32768; value <= 32767; ++value) {
        const auto packed = static_cast<PackedDate>(value);
        const std::string text = PackedToDateText(packed);
        ASSERT_EQ(text.size(), 10u) << value;
        ASSERT_EQ(DateTextToPacked(text), packed) << text;
    }
}

}  // namespace
}  // namespace telk
