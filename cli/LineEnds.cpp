/*
 * Implements CrLfBuffer's writes. Text passes to the target in runs, and CR LF replaces each line
 * feed that does not follow a carriage return. `m_afterCr` carries over between calls, so a CR
 * ending one write and an LF starting the next stay one CR LF.
 */
#include "cli/LineEnds.h"

namespace telk {

CrLfBuffer::int_type CrLfBuffer::overflow(int_type c) {
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    const char text = traits_type::to_char_type(c);
    return xsputn(&text, 1) == 1 ? c : traits_type::eof();
}

std::streamsize CrLfBuffer::xsputn(const char* text, std::streamsize count) {
    std::streamsize done = 0;
    while (done < count) {
        // Up to the next line feed that needs its carriage return, as it is.
        std::streamsize end = done;
        bool afterCr = m_afterCr;
        while (end < count && !(text[end] == '\n' && !afterCr)) {
            afterCr = text[end] == '\r';
            ++end;
        }
        if (end > done) {
            const std::streamsize put = m_target->sputn(text + done, end - done);
            // After a short write, returns how much of this call's text reached the target and
            // leaves `m_afterCr` as it was.
            if (put != end - done) return done + (put > 0 ? put : 0);
            m_afterCr = afterCr;
            done = end;
        }
        if (done == count) break;
        if (m_target->sputn("\r\n", 2) != 2) return done;
        m_afterCr = false;
        ++done;
    }
    return done;
}

}  // namespace telk
