/*
 * Converts a NonVolRecord to and from its fixed 132-byte image, and the image to and from
 * hexadecimal text. Both record directions walk the same field table, kRecordFields, and take each
 * field's offset, element type and count from it, so the layout lives in that table alone. Numbers
 * are stored element by element, little-endian, and the text field is copied as raw bytes.
 */
#include "nonvol/NonVolImage.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "nonvol/RecordFields.h"

namespace telk {
namespace {

// Little-endian two's complement byte by byte, so the image is the same on every host.
void PutElement(NonVolImage& image, std::size_t at, std::size_t width, std::int64_t value) {
    // The cast keeps the two's complement bits, so -2 written at width 2 gives FE FF.
    auto bits = static_cast<std::uint64_t>(value);
    for (std::size_t b = 0; b < width; ++b) {
        image[at + b] = static_cast<std::uint8_t>(bits & 0xFFu);
        bits >>= 8;
    }
}

std::int64_t GetElement(const NonVolImage& image, std::size_t at, ValueType type) {
    const std::size_t width = WidthOf(type);
    std::uint64_t bits = 0;
    // The value is rebuilt from the highest byte down, and the casts below restore the sign. FE FF
    // read as Int16 gives -2, while a Byte stays within 0 to 255.
    for (std::size_t b = width; b-- > 0;) bits = (bits << 8) | image[at + b];
    switch (type) {
        case ValueType::Int16:
            return static_cast<std::int16_t>(static_cast<std::uint16_t>(bits));
        case ValueType::Int32:
            return static_cast<std::int32_t>(static_cast<std::uint32_t>(bits));
        case ValueType::Byte:
        case ValueType::Text:
            break;
    }
    return static_cast<std::int64_t>(bits);
}

}  // namespace

NonVolImage ToImage(const NonVolRecord& record) {
    // The image is zero-filled first, so every byte that no field writes stays 0.
    NonVolImage image{};
    for (const FieldInfo& field : kRecordFields) {
        if (field.value.type == ValueType::Text) {
            const std::string_view text = field.value.text(record);
            for (std::size_t i = 0; i < text.size(); ++i)
                image[field.offset + i] = static_cast<std::uint8_t>(text[i]);
            continue;
        }
        const std::size_t width = WidthOf(field.value.type);
        // Element i sits i widths past the field's offset.
        for (int i = 0; i < field.value.count; ++i)
            PutElement(image, field.offset + static_cast<std::size_t>(i) * width, width,
                       ElementValue(record, field, i));
    }
    return image;
}

NonVolRecord FromImage(const NonVolImage& image) {
    NonVolRecord record;
    for (const FieldInfo& field : kRecordFields) {
        if (field.value.type == ValueType::Text) {
            const auto* bytes = reinterpret_cast<const char*>(image.data() + field.offset);
            // Reads exactly kIdSize bytes from the field's offset, NUL bytes included.
            field.value.setText(record, std::string_view(bytes, kIdSize));
            continue;
        }
        const std::size_t width = WidthOf(field.value.type);
        for (int i = 0; i < field.value.count; ++i) {
            const auto index = static_cast<std::size_t>(i);
            field.value.set(record, index,
                            GetElement(image, field.offset + index * width, field.value.type));
        }
    }
    return record;
}

namespace {

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

std::optional<NonVolImage> ImageFromHex(const std::string& text) {
    // Anything other than exactly 264 characters is refused before any digit is read.
    if (text.size() != 2 * kImageSize) return std::nullopt;
    NonVolImage image{};
    for (std::size_t i = 0; i < kImageSize; ++i) {
        const int high = HexValue(text[2 * i]);
        const int low = HexValue(text[2 * i + 1]);
        if (high < 0 || low < 0) return std::nullopt;
        image[i] = static_cast<std::uint8_t>(high * 16 + low);
    }
    return image;
}

std::string ImageHex(const NonVolImage& image) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(2 * kImageSize);
    for (std::uint8_t byte : image) {
        // The high nibble comes first, so byte 0x3A becomes "3A".
        text.push_back(kDigits[byte >> 4]);
        text.push_back(kDigits[byte & 0x0F]);
    }
    return text;
}

}  // namespace telk
