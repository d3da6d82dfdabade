#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace telk {

/// A text as a message quotes it: whole up to 40 characters; a longer one (a number pasted
/// a thousand times) cut there, followed by "..." and its length.
std::string Excerpt(std::string_view text);

/// A text that does not convert to the value its field needs. Names the field (a box
/// title such as "Serial Number" or "Relay Map (3)"), the text and why, as in
/// "Serial Number: 'abc' is not a whole number". Text is Windows-1252 bytes; the message
/// quotes its Excerpt, Text() keeps it whole.
class ConversionError : public std::runtime_error {
public:
    ConversionError(std::string field, std::string text, std::string reason);

    const std::string& Field() const { return m_field; }
    const std::string& Text() const { return m_text; }
    const std::string& Reason() const { return m_reason; }

    /// The same error with the field named (used where the reader did not know it).
    ConversionError WithField(std::string field) const;

private:
    std::string m_field;
    std::string m_text;
    std::string m_reason;
};

}  // namespace telk
