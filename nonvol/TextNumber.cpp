/*
 * Turns box text into numbers and numbers into decimal text. The strict readers for the three
 * integer widths share one parser, ReadWhole, which classifies the text and rounds any fraction
 * from its digits, and one template that maps that classification to errors and checks the width's
 * range. LeadingNumber is the lenient path: it returns a double that RoundToByte can then round
 * and range-check as a byte. Decimal formats numbers for error messages and reports.
 */
#include "nonvol/TextNumber.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <string>

#include "nonvol/ConversionError.h"

namespace telk {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Integer parts with more significant digits than this are out of every width's range; the
// limit keeps the magnitude well inside 64 bits.
constexpr std::size_t kMaxWholeDigits = 18;

// The outcome of ReadWhole; value is meaningful only when kind is Value.
struct WholeNumber {
    enum class Kind { Empty, NotANumber, TooLarge, Value } kind = Kind::Empty;
    std::int64_t value = 0;
};

// Reads a whole number and rounds its fraction half to even, deciding from the decimal digits
// themselves so that no binary rounding can move a value across a half.
WholeNumber ReadWhole(std::string_view text) {
    using Kind = WholeNumber::Kind;
    // Only truly empty text counts as Empty; text made only of blanks trims to nothing and is
    // reported as NotANumber below.
    if (text.empty()) {
        return {Kind::Empty};
    }
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && IsBlank(text[begin])) {
        ++begin;
    }
    while (end > begin && IsBlank(text[end - 1])) {
        --end;
    }
    const std::string_view body = text.substr(begin, end - begin);

    std::size_t pos = 0;
    bool negative = false;
    // At most one sign, directly before the digits: nothing skips blanks after it, so "- 5" is
    // rejected.
    if (pos < body.size() && (body[pos] == '+' || body[pos] == '-')) {
        negative = body[pos] == '-';
        ++pos;
    }
    const std::size_t wholeBegin = pos;
    while (pos < body.size() && IsDigit(body[pos])) {
        ++pos;
    }
    std::string_view whole = body.substr(wholeBegin, pos - wholeBegin);
    std::string_view fraction;
    if (pos < body.size() && body[pos] == '.') {
        const std::size_t fractionBegin = ++pos;
        while (pos < body.size() && IsDigit(body[pos])) {
            ++pos;
        }
        fraction = body.substr(fractionBegin, pos - fractionBegin);
    }
    // Anything left over, such as an exponent or a second point, rejects the text, and so does a
    // bare sign or point; "+4." passes with an empty fraction.
    if (pos != body.size() || (whole.empty() && fraction.empty())) {
        return {Kind::NotANumber};
    }

    // Leading zeros are dropped first so that they do not count toward the digit limit: "000123"
    // has three significant digits.
    while (!whole.empty() && whole.front() == '0') {
        whole.remove_prefix(1);
    }
    if (whole.size() > kMaxWholeDigits) {
        return {Kind::TooLarge};
    }
    // With at most 18 digits the magnitude stays below 10^18, so it still fits int64 after the
    // rounding increment.
    std::uint64_t magnitude = 0;
    for (char digit : whole) {
        magnitude = magnitude * 10 + static_cast<std::uint64_t>(digit - '0');
    }
    if (!fraction.empty()) {
        const char first = fraction.front();
        // Only the first fraction digit, and whether any nonzero digit follows it, decide the
        // rounding: 2.50 stays 2 because 2 is even, 2.51 becomes 3, and 3.5 becomes 4.
        const bool beyondHalf = fraction.substr(1).find_first_not_of('0') != std::string_view::npos;
        if (first > '5' || (first == '5' && (beyondHalf || magnitude % 2 == 1))) {
            ++magnitude;
        }
    }
    const auto signedMagnitude = static_cast<std::int64_t>(magnitude);
    // A magnitude of 0 negates to 0, so "-0.4" reads as 0 and is in range even for a byte.
    return {Kind::Value, negative ? -signedMagnitude : signedMagnitude};
}

template <typename T>
T ReadInteger(std::string_view text, std::string_view field) {
    // The bounds are widened to 64 bits so that comparing them with the parsed value cannot wrap;
    // for uint8 they are 0 and 255.
    constexpr auto kLow = static_cast<std::int64_t>(std::numeric_limits<T>::min());
    constexpr auto kHigh = static_cast<std::int64_t>(std::numeric_limits<T>::max());
    const WholeNumber number = ReadWhole(text);
    switch (number.kind) {
        case WholeNumber::Kind::Empty:
            throw ConversionError(std::string(field), std::string(text), "is empty");
        case WholeNumber::Kind::NotANumber:
            throw ConversionError(std::string(field), std::string(text), "is not a whole number");
        case WholeNumber::Kind::TooLarge:
        case WholeNumber::Kind::Value:
            break;
    }
    // TooLarge shares the range message, so a 25-digit number is reported as out of range rather
    // than as malformed.
    if (number.kind == WholeNumber::Kind::TooLarge || number.value < kLow || number.value > kHigh) {
        throw ConversionError(std::string(field), std::string(text),
                              "is out of range " + Decimal(kLow) + " to " + Decimal(kHigh));
    }
    return static_cast<T>(number.value);
}

}  // namespace

std::uint8_t ReadByte(std::string_view text, std::string_view field) {
    return ReadInteger<std::uint8_t>(text, field);
}

std::int16_t ReadInt16(std::string_view text, std::string_view field) {
    return ReadInteger<std::int16_t>(text, field);
}

std::int32_t ReadInt32(std::string_view text, std::string_view field) {
    return ReadInteger<std::int32_t>(text, field);
}

// Unlike ReadWhole, trailing text is ignored and blanks are skipped even between digits and after
// the sign, so "1 2x" gives 12 and "- 5" gives -5.
double LeadingNumber(std::string_view text) {
    std::size_t pos = 0;
    const auto skipBlanks = [&] {
        while (pos < text.size() && IsBlank(text[pos])) {
            ++pos;
        }
    };
    const auto takeDigits = [&](std::string& digits) {
        for (skipBlanks(); pos < text.size() && IsDigit(text[pos]); skipBlanks()) {
            digits += text[pos++];
        }
    };

    skipBlanks();
    bool negative = false;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
        negative = text[pos] == '-';
        ++pos;
    }
    std::string digits;
    takeDigits(digits);
    // Taken before the fraction is appended, so that an overflowing whole part can be told apart
    // from a fraction that underflows.
    const bool wholeIsZero = digits.find_first_not_of('0') == std::string::npos;
    const std::size_t wholeDigits = digits.size();
    if (pos < text.size() && text[pos] == '.') {
        ++pos;
        digits += '.';
        takeDigits(digits);
    }
    // Nothing numeric was read: digits is empty or holds only the point, as for "abc", "-" or ".".
    if (wholeDigits == 0 && digits.size() <= 1) {
        return 0.0;
    }
    if (wholeDigits == 0) {
        // A 0 is put in front for ".5" so that the text handed to from_chars starts with a digit.
        digits.insert(digits.begin(), '0');
    }

    double value = 0.0;
    const auto result = std::from_chars(digits.data(), digits.data() + digits.size(), value,
                                        std::chars_format::fixed);
    if (result.ec == std::errc::result_out_of_range) {
        // Past the largest double the value stays finite at that largest value; a fraction
        // too small for a double is 0.
        value = wholeIsZero ? 0.0 : std::numeric_limits<double>::max();
    }
    return negative ? -value : value;
}

std::uint8_t RoundToByte(double value, std::string_view text, std::string_view field) {
    if (std::isnan(value)) {
        throw ConversionError(std::string(field), std::string(text), "is not a number");
    }
    // Checked before rounding so that an infinity or a huge value never reaches a conversion.
    if (value >= -0.5 && value <= 255.5) {
        // floor first, then adjust: 2.5 has floor 2 and rest 0.5, and 2 is even, so it stays 2;
        // 3.5 becomes 4; -0.5 has the odd floor -1 and so rounds to 0.
        double rounded = std::floor(value);
        const double rest = value - rounded;
        if (rest > 0.5 || (rest == 0.5 && std::fmod(rounded, 2.0) != 0.0)) {
            rounded += 1.0;
        }
        // 255.5 passes the first test but rounds to the even 256, which fails here and throws.
        if (rounded >= 0.0 && rounded <= 255.0) {
            return static_cast<std::uint8_t>(rounded);
        }
    }
    throw ConversionError(std::string(field), std::string(text), "is out of range 0 to 255");
}

std::string Decimal(std::int64_t value) {
    // 24 characters hold the longest int64 text, the minimum value's 19 digits plus its sign.
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

}  // namespace telk
