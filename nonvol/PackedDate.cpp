#include "nonvol/PackedDate.h"

#include <cmath>
#include <cstdio>
#include <limits>

#include "nonvol/ConversionError.h"
#include "nonvol/TextNumber.h"

namespace telk {

namespace {

// The board stores the date as a 16-bit word; each step of the packing has to stay inside it,
// so that nothing wraps into a different date.
constexpr long long kMin16 = std::numeric_limits<std::int16_t>::min();
constexpr long long kMax16 = std::numeric_limits<std::int16_t>::max();

bool Fits16(long long value) { return value >= kMin16 && value <= kMax16; }

[[noreturn]] void ThrowOverflow(int year, int month, int day, const std::string& why) {
    throw ConversionError({}, DateText({year, month, day}), "does not fit a packed date: " + why);
}

std::string OutsideRange(const std::string& what, long long value) {
    return what + " " + Decimal(value) + ", outside -32768 to 32767";
}

// Characters [pos, pos + count) of the text, or as many of them as exist.
std::string_view Piece(std::string_view text, std::size_t pos, std::size_t count) {
    if (pos >= text.size()) {
        return {};
    }
    return text.substr(pos, count);
}

// The piece's leading number without its fraction. A piece is a few characters at most, but
// the value is clamped anyway so no text can make the conversion to int undefined.
int WholePart(std::string_view piece) {
    const double value = std::trunc(LeadingNumber(piece));
    constexpr double kLimit = 1e9;
    if (value > kLimit) {
        return static_cast<int>(kLimit);
    }
    if (value < -kLimit) {
        return static_cast<int>(-kLimit);
    }
    return static_cast<int>(value);
}

}  // namespace

PackedDate PackDate(int year, int month, int day) {
    const long long yearOffset = static_cast<long long>(year) - 1998;
    const long long yearPart = yearOffset * 512;
    if (!Fits16(yearOffset) || !Fits16(yearPart)) {
        ThrowOverflow(year, month, day, "the year " + Decimal(year) + " is outside 1934 to 2061");
    }
    const long long monthPart = static_cast<long long>(month) * 32;
    if (!Fits16(monthPart)) {
        ThrowOverflow(year, month, day,
                      "the month " + Decimal(month) + " is outside -1024 to 1023");
    }
    const long long yearAndMonth = yearPart + monthPart;
    if (!Fits16(yearAndMonth)) {
        ThrowOverflow(year, month, day, OutsideRange("year and month come to", yearAndMonth));
    }
    if (!Fits16(day)) {
        ThrowOverflow(year, month, day, "the day " + Decimal(day) + " is outside -32768 to 32767");
    }
    const long long packed = yearAndMonth + day;
    if (!Fits16(packed)) {
        ThrowOverflow(year, month, day, OutsideRange("the date comes to", packed));
    }
    return static_cast<PackedDate>(packed);
}

CivilDate UnpackDate(PackedDate value) {
    const auto bits = static_cast<std::uint16_t>(value);
    CivilDate date;
    date.month = (bits & 0x01E0) >> 5;
    date.day = bits & 0x001F;
    // The top seven bits are the year offset as a signed number; the division is exact.
    date.year = static_cast<std::int16_t>(bits & 0xFE00) / 512 + 1998;
    return date;
}

PackedDate DateTextToPacked(std::string_view text, std::string_view field) {
    const int month = WholePart(Piece(text, 0, 2));
    const int day = WholePart(Piece(text, 3, 2));
    const int year = WholePart(text.size() >= 4 ? text.substr(text.size() - 4) : text);
    try {
        return PackDate(year, month, day);
    } catch (const ConversionError& error) {
        throw ConversionError(std::string(field), std::string(text), error.Reason());
    }
}

std::string PackedToDateText(PackedDate value) { return DateText(UnpackDate(value)); }

std::string DateText(const CivilDate& date) {
    char buffer[48];
    std::snprintf(buffer, sizeof buffer, "%02d-%02d-%04d", date.month, date.day, date.year);
    return buffer;
}

}  // namespace telk
