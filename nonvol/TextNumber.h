#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace telk {

/// Readings of box text as numbers.
///
/// A whole number: optional blanks (spaces and tabs), an optional sign, digits with an optional
/// decimal point and fraction ("12", " -3 ", "+4.", ".5"), optional blanks; no exponent. A
/// fraction is rounded to the nearest integer, halves to the even neighbour (12.5 -> 12,
/// 13.5 -> 14, -0.5 -> 0), decided from the digits themselves ("2.5000000000000000001" -> 3).
/// Empty text, text that is not such a number, or a value outside the width's range throws
/// ConversionError naming `field`.
std::uint8_t ReadByte(std::string_view text, std::string_view field = {});
std::int16_t ReadInt16(std::string_view text, std::string_view field = {});
std::int32_t ReadInt32(std::string_view text, std::string_view field = {});

/// The number formed by the leading characters of a text: blanks anywhere are ignored, then
/// an optional sign, digits, an optional decimal point and fraction. 0 when the text does not
/// start with a number. No exponent and no hexadecimal form. Never fails: a value past the
/// largest double comes back as that largest double (with its sign), never as infinity.
double LeadingNumber(std::string_view text);

/// Rounds to the nearest integer, halves to the even neighbour, and checks the byte range.
/// Throws ConversionError naming `field` and quoting `text` when out of range, infinite or NaN.
std::uint8_t RoundToByte(double value, std::string_view text, std::string_view field = {});

/// Shortest decimal form of a value: "-" for negatives, no leading zeros, no separators.
std::string Decimal(std::int64_t value);

}  // namespace telk
