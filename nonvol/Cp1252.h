#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace telk {

/// Windows-1252, the program's 8-bit code page. All 256 byte values map to a code point
/// (the five bytes the code page leaves undefined map to the C1 controls of the same
/// value), so both directions are lossless.
char32_t Cp1252ToUnicode(unsigned char byte);

/// The byte of a code point, or nothing when Windows-1252 cannot hold it.
std::optional<unsigned char> UnicodeToCp1252(char32_t codePoint);

/// Decodes one strict UTF-8 sequence at `pos` (no overlong forms, no surrogates, nothing past
/// U+10FFFF) and advances `pos` past it; nothing, and `pos` unchanged, when the bytes there are
/// not such a sequence. `pos` must lie inside the text.
std::optional<char32_t> DecodeUtf8(std::string_view text, std::size_t& pos);

/// Whole texts: Windows-1252 bytes to UTF-8, and UTF-8 to Windows-1252 bytes (nothing when
/// the UTF-8 is malformed or holds a character the code page cannot hold).
std::string Cp1252ToUtf8(std::string_view bytes);
std::optional<std::string> Utf8ToCp1252(std::string_view utf8);

/// UTF-8 text to be shown among Windows-1252 text (a file name inside a message): a character
/// the code page cannot hold, and each byte of a broken sequence, becomes '?'.
std::string Utf8ToCp1252Lossy(std::string_view utf8);

}  // namespace telk
