#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>

#include "nonvol/Cp1252.h"

namespace telk {
namespace {

TEST(Cp1252, EveryByteHasItsOwnCodePointAndComesBack) {
    std::set<char32_t> seen;
    for (int value = 0; value < 256; ++value) {
        const auto byte = static_cast<unsigned char>(value);
        const char32_t codePoint = Cp1252ToUnicode(byte);
        EXPECT_TRUE(seen.insert(codePoint).second) << "byte " << value;
        EXPECT_EQ(UnicodeToCp1252(codePoint), byte) << "byte " << value;
    }
}

TEST(Cp1252, MapsTheHighBytesOfTheCodePage) {
    EXPECT_EQ(Cp1252ToUnicode(0x41), U'A');
    EXPECT_EQ(Cp1252ToUnicode(0x80), U'\u20AC');
    EXPECT_EQ(Cp1252ToUnicode(0x8A), U'\u0160');
    EXPECT_EQ(Cp1252ToUnicode(0x99), U'\u2122');
    EXPECT_EQ(Cp1252ToUnicode(0x9F), U'\u0178');
    EXPECT_EQ(Cp1252ToUnicode(0xA0), U'\u00A0');
    EXPECT_EQ(Cp1252ToUnicode(0xE9), U'\u00E9');
    for (int undefined : {0x81, 0x8D, 0x8F, 0x90, 0x9D}) {
        EXPECT_EQ(Cp1252ToUnicode(static_cast<unsigned char>(undefined)),
                  static_cast<char32_t>(undefined));
    }
}

TEST(Cp1252, RefusesCodePointsItCannotHold) {
    // U+0080 is not 0x80: that byte is the euro sign.
    for (char32_t codePoint : {0x80u, 0x9Fu, 0x100u, 0x20ADu, 0xFFFDu, 0x1F600u, 0x110000u}) {
        EXPECT_EQ(UnicodeToCp1252(codePoint), std::nullopt)
            << std::hex << static_cast<std::uint32_t>(codePoint);
    }
}

TEST(Cp1252, AllBytesSurviveUtf8) {
    std::string bytes;
    for (int value = 0; value < 256; ++value) {
        bytes += static_cast<char>(value);
    }
    const std::string utf8 = Cp1252ToUtf8(bytes);
    EXPECT_EQ(Utf8ToCp1252(utf8), bytes);
}

TEST(Cp1252, ConvertsWholeTexts) {
    EXPECT_EQ(Cp1252ToUtf8("Caf\xE9 \x80"), "Caf\xC3\xA9 \xE2\x82\xAC");
    EXPECT_EQ(Utf8ToCp1252("Caf\xC3\xA9 \xE2\x82\xAC"), "Caf\xE9 \x80");
    EXPECT_EQ(Utf8ToCp1252(""), "");
    EXPECT_EQ(Utf8ToCp1252(std::string("a\0b", 3)), std::string("a\0b", 3));
}

TEST(Cp1252, Utf8ThatIsMalformedOrOutsideTheCodePageIsRefused) {
    const char* const refused[] = {
        "\xC4\x80",             // U+0100
        "ok \xF0\x9F\x98\x80",  // an emoji after good text
        "\xC3",                 // cut short
        "\xC3(",                // continuation missing
        "\x80",                 // stray continuation byte
        "\xC0\xAF",             // overlong '/'
        "\xE0\x80\xAF",         // overlong '/'
        "\xED\xA0\x80",         // surrogate
        "\xF4\x90\x80\x80",     // past U+10FFFF
        "\xFF",
    };
    for (const char* text : refused) {
        EXPECT_EQ(Utf8ToCp1252(text), std::nullopt) << text;
    }
}

// A file name inside a message: what the code page holds stays, the rest becomes '?'.
TEST(Cp1252, LossyConversionMarksWhatTheCodePageCannotHold) {
    const struct {
        const char* utf8;
        const char* shown;
    } cases[] = {
        {"Gr\xC3\xBCn \xE2\x82\xAC", "Gr\xFCn \x80"},  // held: "Grün €"
        {"\xD0\xAE\xD1\x80\xD0\xB8\xD0\xB9", "????"},  // "Юрий": one '?' a character
        {"x\xF0\x9F\x98\x80z", "x?z"},                 // four bytes, one character
        {"x\xC3z\xFF", "x?z?"},                        // broken: one '?' a byte
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(Utf8ToCp1252Lossy(c.utf8), c.shown) << c.utf8;
}

}  // namespace
}  // namespace telk
