/*
 * Converts between Windows-1252 bytes and Unicode, and between whole texts in either encoding
 * through UTF-8. Bytes 0x80 to 0x9F go through one table in both directions, and every other byte
 * is its own code point, so a byte read in and written back is unchanged. Both UTF-8 readers call
 * DecodeUtf8 in a loop and rely on its rule that a failed sequence leaves the position where it
 * was.
 */
#include "nonvol/Cp1252.h"

#include <array>
#include <cstdint>

namespace telk {

namespace {

// Bytes 0x80 to 0x9F; every other byte is the code point of the same value. The five bytes
// the code page leaves undefined keep their C1 control so no byte is lost.
constexpr std::array<char32_t, 32> kHighControls = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  //
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  //
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  //
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// Standard UTF-8 of one to four bytes, chosen by size. For example, 0xE9 gives 0xC3 0xA9 (0xC0 |
// 3, then 0x80 | 0x29).
void AppendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

}  // namespace

std::optional<char32_t> DecodeUtf8(std::string_view text, std::size_t& pos) {
    const auto lead = static_cast<unsigned char>(text[pos]);
    std::size_t length = 0;
    char32_t cp = 0;
    char32_t smallest = 0;
    if (lead < 0x80) {
        ++pos;
        return lead;
    } else if ((lead & 0xE0) == 0xC0) {
        length = 2;
        cp = lead & 0x1Fu;
        smallest = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        cp = lead & 0x0Fu;
        smallest = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4;
        cp = lead & 0x07u;
        smallest = 0x10000;
    } else {
        return std::nullopt;
    }
    // By precondition pos lies inside the text, so the subtraction cannot wrap. A sequence cut off
    // by the end of the text fails here.
    if (text.size() - pos < length) {
        return std::nullopt;
    }
    for (std::size_t i = 1; i < length; ++i) {
        const auto next = static_cast<unsigned char>(text[pos + i]);
        if ((next & 0xC0) != 0x80) {
            return std::nullopt;
        }
        cp = (cp << 6) | (next & 0x3Fu);
    }
    // The smallest value for each length refuses overlong forms: C0 80 builds 0, which is below
    // 0x80, and fails.
    if (cp < smallest || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        return std::nullopt;
    }
    // pos is advanced only on success, so every failing return above leaves it unchanged.
    pos += length;
    return cp;
}

char32_t Cp1252ToUnicode(unsigned char byte) {
    if (byte >= 0x80 && byte <= 0x9F) {
        return kHighControls[byte - 0x80u];
    }
    return byte;
}

std::optional<unsigned char> UnicodeToCp1252(char32_t codePoint) {
    if (codePoint < 0x80 || (codePoint >= 0xA0 && codePoint <= 0xFF)) {
        return static_cast<unsigned char>(codePoint);
    }
    // A linear search over the 32 entries. The C1 controls kept in the table map back to their own
    // bytes.
    for (std::size_t i = 0; i < kHighControls.size(); ++i) {
        if (kHighControls[i] == codePoint) {
            return static_cast<unsigned char>(0x80 + i);
        }
    }
    return std::nullopt;
}

std::string Cp1252ToUtf8(std::string_view bytes) {
    std::string out;
    // A lower bound only: bytes of 0x80 and above take two or three UTF-8 bytes.
    out.reserve(bytes.size());
    for (char byte : bytes) {
        AppendUtf8(out, Cp1252ToUnicode(static_cast<unsigned char>(byte)));
    }
    return out;
}

std::optional<std::string> Utf8ToCp1252(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    std::size_t pos = 0;
    while (pos < utf8.size()) {
        const auto cp = DecodeUtf8(utf8, pos);
        // The conversion fails whole at the first bad sequence or character, and no partial text
        // is returned.
        if (!cp) {
            return std::nullopt;
        }
        const auto byte = UnicodeToCp1252(*cp);
        if (!byte) {
            return std::nullopt;
        }
        out += static_cast<char>(*byte);
    }
    return out;
}

std::string Utf8ToCp1252Lossy(std::string_view utf8) {
    std::string text;
    for (std::size_t pos = 0; pos < utf8.size();) {
        const std::optional<char32_t> point = DecodeUtf8(utf8, pos);
        const std::optional<unsigned char> byte =
            point ? UnicodeToCp1252(*point) : std::optional<unsigned char>();
        text += byte ? static_cast<char>(*byte) : '?';
        // An unmappable character was decoded whole, so all its bytes give one '?'. A failed
        // decode left pos in place, and stepping one byte lets the next byte start a fresh
        // attempt.
        if (!point) ++pos;  // a broken sequence: one '?' a byte
    }
    return text;
}

}  // namespace telk
