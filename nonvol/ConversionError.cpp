/*
 * Builds the messages of ConversionError from field, text and reason. The text is quoted through
 * Excerpt so that a long paste stays readable, while the error keeps all three parts whole.
 */
#include "nonvol/ConversionError.h"

#include <utility>

namespace telk {

std::string Excerpt(std::string_view text) {
    constexpr std::size_t kShown = 40;
    // Counts bytes, one per Windows-1252 character. A 100-byte text shows its first 40 bytes
    // followed by "... (100 characters)".
    if (text.size() <= kShown) return std::string(text);
    return std::string(text.substr(0, kShown)) + "... (" + std::to_string(text.size()) +
           " characters)";
}

namespace {

std::string Message(const std::string& field, const std::string& text, const std::string& reason) {
    std::string message;
    if (!field.empty()) {
        message = field + ": ";
    }
    message += "'" + Excerpt(text) + "' " + reason;
    return message;
}

}  // namespace

ConversionError::ConversionError(std::string field, std::string text, std::string reason)
    : std::runtime_error(Message(field, text, reason)),
      m_field(std::move(field)),
      m_text(std::move(text)),
      m_reason(std::move(reason)) {}

ConversionError ConversionError::WithField(std::string field) const {
    // The message is rebuilt from the whole stored text, so the new field name appears in what().
    return ConversionError(std::move(field), m_text, m_reason);
}

}  // namespace telk
