/*
 * Tests the text-to-number readers and ConversionError. ReadByte, ReadInt16 and ReadInt32 read a
 * whole number from text, rounding halves to even. When they refuse, they throw a ConversionError
 * that carries the field, the text and a reason: empty, not a whole number, or out of the type's
 * range. LeadingNumber reads whatever number starts a text, skipping blanks, and RoundToByte
 * rounds a double into 0 to 255. One table of texts with their exact readings is checked against
 * all three widths.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>
#include <string>
#include <variant>

#include "nonvol/ConversionError.h"
#include "nonvol/TextNumber.h"

namespace telk {
namespace {

// The two ways a text is refused before any range check is made.
enum class Refusal { Empty, NotANumber };

// Past every width; the readings must call it out of range, not fail to parse it.
constexpr std::int64_t kBeyondAll = std::numeric_limits<std::int64_t>::max();

// A text paired with either the exact value it reads as, before any width limit, or the way it is
// refused.
struct WholeCase {
    std::string text;
    std::variant<std::int64_t, Refusal> expected;
};

// Halves go to the even neighbour (12.5 to 12, 13.5 to 14, -0.5 to 0), and anything above a half
// rounds away, even where the excess lies beyond double precision, as in 2.5000000000000000001.
// Spaces and tabs around the number are dropped, but a leading newline is refused. A lone space is
// not a number; only the zero-length text counts as empty.
const WholeCase kWholeCases[] = {
    {"12", 12},
    {"007", 7},
    {" 12 ", 12},
    {"\t7\t", 7},
    {"+7", 7},
    {"-3", -3},
    {" -3 ", -3},
    {"-0", 0},
    {"5.", 5},
    {".5", 0},
    {"0.5", 0},
    {"1.5", 2},
    {"12.5", 12},
    {"13.5", 14},
    {"-0.5", 0},
    {"-1.5", -2},
    {"-0.6", -1},
    {"12.4999", 12},
    {"2.5000001", 3},
    {"2.5000000000000000001", 3},
    {"2.4999999999999999999", 2},
    {"254.5", 254},
    {"255", 255},
    {"255.5", 256},
    {"256", 256},
    {"-1", -1},
    {"32767", 32767},
    {"32767.4", 32767},
    {"32768", 32768},
    {"-32768", -32768},
    {"-32769", -32769},
    {"2147483647", 2147483647},
    {"2147483647.5", 2147483648},
    {"2147483648", 2147483648},
    {"-2147483648", -2147483648},
    {"-2147483648.5", -2147483648},
    {"-2147483649", -2147483649},
    {"0000000000000000000000012", 12},
    {"99999999999999999999999", kBeyondAll},
    {"-99999999999999999999999", -kBeyondAll},
    {"", Refusal::Empty},
    {" ", Refusal::NotANumber},
    {"abc", Refusal::NotANumber},
    {"12abc", Refusal::NotANumber},
    {"1e3", Refusal::NotANumber},
    {"--1", Refusal::NotANumber},
    {"+-1", Refusal::NotANumber},
    {"- 1", Refusal::NotANumber},
    {"1 2", Refusal::NotANumber},
    {"1,5", Refusal::NotANumber},
    {"1.2.3", Refusal::NotANumber},
    {".", Refusal::NotANumber},
    {"+", Refusal::NotANumber},
    {"-.", Refusal::NotANumber},
    {"0x10", Refusal::NotANumber},
    {"\n1", Refusal::NotANumber},
};

// Runs every table case through one reader. A value inside T's range must be returned as is. A
// value outside it, or a refusal, must throw ConversionError with the field "Field", the original
// text and the exact reason. Worked: "256" with ReadByte exceeds 255, so the expected reason is
// "is out of range 0 to 255".
template <typename T>
void CheckWidth(T (*read)(std::string_view, std::string_view), const char* width) {
    // Widened to int64 so that one comparison and one reason text serve every T.
    const auto low = static_cast<std::int64_t>(std::numeric_limits<T>::min());
    const auto high = static_cast<std::int64_t>(std::numeric_limits<T>::max());
    const std::string range = "is out of range " + Decimal(low) + " to " + Decimal(high);
    for (const WholeCase& c : kWholeCases) {
        SCOPED_TRACE(std::string(width) + " '" + c.text + "'");
        std::string reason;
        if (const auto* value = std::get_if<std::int64_t>(&c.expected)) {
            if (*value >= low && *value <= high) {
                EXPECT_EQ(read(c.text, "Field"), *value);
                // The value matched, so the error check below is skipped.
                continue;
            }
            reason = range;
        } else {
            reason = std::get<Refusal>(c.expected) == Refusal::Empty ? "is empty"
                                                                     : "is not a whole number";
        }
        try {
            read(c.text, "Field");
            ADD_FAILURE() << "read without an error";
        } catch (const ConversionError& error) {
            EXPECT_EQ(error.Field(), "Field");
            EXPECT_EQ(error.Text(), c.text);
            EXPECT_EQ(error.Reason(), reason);
        }
    }
}

TEST(TextNumber, ReadsWholeNumbersOfEveryWidth) {
    CheckWidth(ReadByte, "byte");
    CheckWidth(ReadInt16, "16-bit");
    CheckWidth(ReadInt32, "32-bit");
}

TEST(TextNumber, ErrorsReadAsFieldTextAndReason) {
    // Returns what() of the thrown error, or "no error", so that a missing throw fails the
    // comparison.
    const auto message = [](auto read, const char* text, const char* field) -> std::string {
        try {
            read(text, field);
        } catch (const ConversionError& error) {
            return error.what();
        }
        return "no error";
    };
    EXPECT_EQ(message(ReadInt32, "abc", "Serial Number"),
              "Serial Number: 'abc' is not a whole number");
    EXPECT_EQ(message(ReadByte, "300", "Board Type"), "Board Type: '300' is out of range 0 to 255");
    EXPECT_EQ(message(ReadInt16, "", "Model"), "Model: '' is empty");
    // With an empty field name, the message starts at the quoted text, with no "name: " prefix.
    EXPECT_EQ(message(ReadInt16, "x", ""), "'x' is not a whole number");
}

TEST(TextNumber, WithFieldNamesTheFieldAndKeepsTheRest) {
    const ConversionError unnamed("", "40000", "is out of range -32768 to 32767");
    // WithField returns a copy carrying the new field; the original's message is unchanged.
    const ConversionError named = unnamed.WithField("Max Volts");
    EXPECT_STREQ(unnamed.what(), "'40000' is out of range -32768 to 32767");
    EXPECT_STREQ(named.what(), "Max Volts: '40000' is out of range -32768 to 32767");
    EXPECT_EQ(named.Text(), "40000");
    EXPECT_EQ(named.Reason(), "is out of range -32768 to 32767");
}

TEST(TextNumber, LeadingNumberReadsWhatStartsTheText) {
    struct Case {
        std::string text;
        double expected;
    };
    // Blanks are skipped anywhere before the number stops, so " 1 2 " reads 12 and "3 . 5" reads
    // 3.5. Reading stops at the first other character, so "1e3" is 1 and "12-31" is 12. A doubled
    // sign, a lone sign or a lone point reads 0. Any run of leading zeros adds nothing, and a
    // value too small for a double reads 0.
    const Case cases[] = {
        {"12.5abc", 12.5},
        {" 1 2 ", 12},
        {"-3", -3},
        {"- 3", -3},
        {"+4.", 4},
        {".5", 0.5},
        {"3 . 5", 3.5},
        {"\t7", 7},
        {"1.2.3", 1.2},
        {"1e3", 1},
        {"12-31", 12},
        {"00012", 12},
        {"abc", 0},
        {"", 0},
        {"   ", 0},
        {"--1", 0},
        {"-", 0},
        {".", 0},
        {"x12", 0},
        {"-.25", -0.25},
        {"1" + std::string(300, '0'), 1e300},
        {"0." + std::string(400, '0') + "1", 0},
        {std::string(2000, '0') + "7", 7},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(LeadingNumber(c.text), c.expected) << "'" << c.text << "'";
    }
}

TEST(TextNumber, LeadingNumberOfAHugeTextStaysFinite) {
    // 5000 nines exceed the double range; the result is held at DBL_MAX, or -DBL_MAX when
    // negative, rather than infinity. In the third case the 400 blanks are skipped, so 400 zeros
    // follow the 1.
    const std::string huge(5000, '9');
    EXPECT_EQ(LeadingNumber(huge), DBL_MAX);
    EXPECT_EQ(LeadingNumber("-" + huge + ".5abc"), -DBL_MAX);
    EXPECT_EQ(LeadingNumber("1" + std::string(400, ' ') + std::string(400, '0')), DBL_MAX);
}

TEST(TextNumber, RoundToByteRoundsHalvesToEvenWithinTheByte) {
    struct Case {
        double value;
        int expected;
    };
    // Halves go to even within the byte: 12.5 to 12, 254.5 to 254, -0.5 to 0. 1.5000001 is above a
    // half, so it goes to 2.
    const Case cases[] = {{0, 0},   {255, 255},   {12.5, 12},   {13.5, 14}, {-0.5, 0},
                          {0.5, 0}, {254.5, 254}, {255.4, 255}, {-0.4, 0},  {1.5000001, 2}};
    for (const Case& c : cases) {
        EXPECT_EQ(RoundToByte(c.value, "t"), c.expected) << c.value;
    }
}

TEST(TextNumber, RoundToByteRefusesWhatIsNotAByte) {
    // 255.5 rounds to 256 and -0.51 rounds to -1, both outside the byte; infinities and NaN are
    // refused as well.
    const double refused[] = {255.5,  256,     -0.51,    -1,        1e300,
                              -1e300, DBL_MAX, INFINITY, -INFINITY, NAN};
    for (double value : refused) {
        EXPECT_THROW(RoundToByte(value, "t"), ConversionError) << value;
    }
    try {
        // The three-argument form names the original text and the field in the message.
        RoundToByte(300, "300", "User Data Area (3)");
        FAIL() << "300 became a byte";
    } catch (const ConversionError& error) {
        EXPECT_STREQ(error.what(), "User Data Area (3): '300' is out of range 0 to 255");
    }
}

TEST(TextNumber, DecimalIsTheShortestForm) {
    EXPECT_EQ(Decimal(0), "0");
    EXPECT_EQ(Decimal(1234567), "1234567");
    EXPECT_EQ(Decimal(-5), "-5");
    // The one int64 value whose negation overflows must still print with its sign and all its
    // digits.
    EXPECT_EQ(Decimal(std::numeric_limits<std::int64_t>::min()), "-9223372036854775808");
}

}  // namespace
}  // namespace telk
