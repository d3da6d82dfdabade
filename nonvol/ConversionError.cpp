#include "nonvol/ConversionError.h"

#include <utility>

namespace telk {

namespace {

std::string Message(const std::string& field, const std::string& text, const std::string& reason) {
    std::string message;
    if (!field.empty()) {
        message = field + ": ";
    }
    message += "'" + text + "' " + reason;
    return message;
}

}  // namespace

ConversionError::ConversionError(std::string field, std::string text, std::string reason)
    : std::runtime_error(Message(field, text, reason)),
      m_field(std::move(field)),
      m_text(std::move(text)),
      m_reason(std::move(reason)) {}

ConversionError ConversionError::WithField(std::string field) const {
    return ConversionError(std::move(field), m_text, m_reason);
}

}  // namespace telk
