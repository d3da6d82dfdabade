#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace telk {

/// A calendar date packed in 16 bits: (year - 1998) * 512 + month * 32 + day.
using PackedDate = std::int16_t;

struct CivilDate {
    int year = 0;
    int month = 0;
    int day = 0;
    bool operator==(const CivilDate&) const = default;
};

/// Packs a date with every step checked in 16-bit signed arithmetic. A value that does not
/// fit (a year outside 1934 to 2061 for calendar dates) throws ConversionError; a wrapped
/// value is never returned.
PackedDate PackDate(int year, int month, int day);

/// Unpacks any 16-bit value; month and day are the raw bit fields (0 to 15, 0 to 31).
CivilDate UnpackDate(PackedDate value);

/// Reads "mm-dd-yyyy" by position: month from characters 1-2, day from 4-5, year from the
/// last four; each piece is its leading number with the fraction dropped. Throws
/// ConversionError (naming `field`) when the packing overflows.
PackedDate DateTextToPacked(std::string_view text, std::string_view field = {});

/// "mm-dd-yyyy" with the numbers as they are, so any value round-trips through
/// DateTextToPacked: -1 (erased memory) gives "15-31-1997".
std::string PackedToDateText(PackedDate value);

/// "mm-dd-yyyy" of a calendar date.
std::string DateText(const CivilDate& date);

}  // namespace telk
