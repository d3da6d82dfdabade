// The box-text readings on arbitrary text: each either gives a value inside its width or throws
// ConversionError, and a packed date read from its own text comes back unchanged.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>

#include "FuzzCheck.h"
#include "nonvol/ConversionError.h"
#include "nonvol/PackedDate.h"
#include "nonvol/TextNumber.h"

namespace {

using telk::fuzz::Check;

template <typename Read>
void ExpectValueOrConversionError(Read read) {
    try {
        read();
    } catch (const telk::ConversionError& error) {
        Check(error.Field() == "Box", "a reading error names its field", error.what());
    }
}

void ReadNumbers(std::string_view text) {
    const std::string quoted = "'" + std::string(text) + "'";
    ExpectValueOrConversionError([&] {
        const std::int16_t value = telk::ReadInt16(text, "Box");
        // Within the width, and consistent with the wider reading of the same text.
        Check(telk::ReadInt32(text, "Box") == value, "ReadInt32 agrees with ReadInt16", quoted);
    });
    ExpectValueOrConversionError([&] {
        const std::uint8_t value = telk::ReadByte(text, "Box");
        Check(telk::ReadInt16(text, "Box") == value, "ReadInt16 agrees with ReadByte", quoted);
    });
    ExpectValueOrConversionError([&] {
        const std::int32_t value = telk::ReadInt32(text, "Box");
        // The shortest decimal form of a value reads back as that value.
        Check(telk::ReadInt32(telk::Decimal(value), "Box") == value, "Decimal round trip", quoted);
    });

    const double leading = telk::LeadingNumber(text);
    Check(std::isfinite(leading), "LeadingNumber is finite", quoted);
    ExpectValueOrConversionError([&] {
        const std::uint8_t byte = telk::RoundToByte(leading, text, "Box");
        Check(std::fabs(leading - byte) <= 0.5, "RoundToByte rounds to a neighbour", quoted);
    });
}

void ReadDate(std::string_view text) {
    const std::string quoted = "'" + std::string(text) + "'";
    ExpectValueOrConversionError([&] {
        const telk::PackedDate packed = telk::DateTextToPacked(text, "Box");
        Check(telk::DateTextToPacked(telk::PackedToDateText(packed), "Box") == packed,
              "a packed date reads back from its own text", quoted);
    });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    ReadNumbers(text);
    ReadDate(text);

    // Any 16-bit value, taken from the first two bytes, shows as a date that reads back.
    if (size >= 2) {
        std::int16_t value = 0;
        std::memcpy(&value, data, sizeof value);
        const std::string dateText = telk::PackedToDateText(value);
        Check(telk::DateTextToPacked(dateText) == value, "every packed value round-trips",
              dateText);
    }
    return 0;
}
