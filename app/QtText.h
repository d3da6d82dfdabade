#pragma once

#include <QString>
#include <optional>
#include <string>
#include <string_view>

namespace telk {

/// Layout of the windows is kept in twips; the screen has 15 twips to the pixel.
constexpr int Twips(int twips) { return (twips + 7) / 15; }

/// Windows-1252 bytes as a QString.
QString FromCp1252(std::string_view bytes);

/// The same, for showing: CR LF (and a lone CR) become the line feed Qt breaks lines at.
QString DisplayText(std::string_view bytes);

/// A QString as Windows-1252 bytes; nothing when it holds a character the code page cannot
/// hold. `refused` then receives the first such character.
std::optional<std::string> ToCp1252(const QString& text, QString* refused = nullptr);

}  // namespace telk
