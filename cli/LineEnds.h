#pragma once

#include <streambuf>

namespace telk {

/// Passes text on with each line ended as Windows ends it: a line feed not already preceded by
/// a carriage return gets one. Text with CR LF of its own (a CSV file) passes unchanged.
class CrLfBuffer final : public std::streambuf {
public:
    explicit CrLfBuffer(std::streambuf* target) : m_target(target) {}

protected:
    int_type overflow(int_type c) override;
    std::streamsize xsputn(const char* text, std::streamsize count) override;
    int sync() override { return m_target->pubsync(); }

private:
    std::streambuf* m_target;
    bool m_afterCr = false;
};

}  // namespace telk
