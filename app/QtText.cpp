/*
 * Moves text between Windows-1252 bytes and QString: in by way of UTF-8, with CR LF and lone CR
 * made line feeds for display; out code point by code point, failing at the first one the code
 * page lacks.
 */
#include "app/QtText.h"

#include <QList>

#include "nonvol/Cp1252.h"

namespace telk {

QString FromCp1252(std::string_view bytes) {
    const std::string utf8 = Cp1252ToUtf8(bytes);
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

QString DisplayText(std::string_view bytes) {
    QString text = FromCp1252(bytes);
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

std::optional<std::string> ToCp1252(const QString& text, QString* refused) {
    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(text.size()));
    // These are whole code points, so a character beyond the BMP is refused as one character, not
    // as two surrogates.
    for (const uint value : text.toUcs4()) {
        const auto codePoint = static_cast<char32_t>(value);
        const std::optional<unsigned char> byte = UnicodeToCp1252(codePoint);
        if (!byte) {
            if (refused) *refused = QString::fromUcs4(&codePoint, 1);
            return std::nullopt;
        }
        bytes.push_back(static_cast<char>(*byte));
    }
    return bytes;
}

}  // namespace telk
