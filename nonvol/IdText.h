#pragma once

#include <array>
#include <cstddef>
#include <ostream>
#include <string>
#include <string_view>

namespace telk {

/// Length of the identification text of a record, in single-byte characters.
inline constexpr std::size_t kIdSize = 39;

/// The identification text of a record: always exactly kIdSize Windows-1252 bytes, NUL bytes
/// included, held in place so that a record copies without allocating.
class IdText {
public:
    /// 39 NUL bytes, as a zero-filled record holds.
    constexpr IdText() = default;
    /// The first 39 bytes of `text`; a shorter text is followed by NUL bytes, as in a
    /// zero-filled record.
    constexpr IdText(std::string_view text) { Assign(text); }  // NOLINT: reads as text
    constexpr IdText& operator=(std::string_view text) {
        Assign(text);
        return *this;
    }

    static constexpr std::size_t size() { return kIdSize; }
    constexpr char* data() { return m_bytes.data(); }
    constexpr const char* data() const { return m_bytes.data(); }
    constexpr char& operator[](std::size_t index) { return m_bytes[index]; }
    constexpr char operator[](std::size_t index) const { return m_bytes[index]; }
    constexpr auto begin() const { return m_bytes.begin(); }
    constexpr auto end() const { return m_bytes.end(); }

    constexpr std::string_view view() const { return {m_bytes.data(), kIdSize}; }
    constexpr operator std::string_view() const { return view(); }  // NOLINT: reads as text
    std::string str() const { return std::string(view()); }

    friend constexpr bool operator==(const IdText&, const IdText&) = default;
    friend constexpr bool operator==(const IdText& id, std::string_view text) {
        return id.view() == text;
    }
    friend std::ostream& operator<<(std::ostream& out, const IdText& id) {
        return out << '"' << id.view() << '"';
    }

private:
    constexpr void Assign(std::string_view text) {
        for (std::size_t i = 0; i < kIdSize; ++i) m_bytes[i] = i < text.size() ? text[i] : '\0';
    }

    std::array<char, kIdSize> m_bytes{};
};

}  // namespace telk
