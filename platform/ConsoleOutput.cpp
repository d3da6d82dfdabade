#include "platform/ConsoleOutput.h"

#ifdef _WIN32
#include <windows.h>

#include <algorithm>
#include <limits>
#include <string_view>

namespace telk {
namespace {

// Text is held until this much is pending, or until the stream is flushed.
constexpr std::size_t kChunk = 4096;

// The length of `text` without a UTF-8 sequence that its end cuts off: the rest of that
// character comes with the next write.
std::size_t WholeCharacters(std::string_view text) {
    const std::size_t size = text.size();
    for (std::size_t back = 1; back <= 3 && back <= size; ++back) {
        const auto byte = static_cast<unsigned char>(text[size - back]);
        if ((byte & 0xC0) == 0x80) continue;  // a continuation byte: look further back
        const std::size_t length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
        return length > back ? size - back : size;
    }
    return size;
}

bool WriteBytes(HANDLE handle, std::string_view bytes) {
    while (!bytes.empty()) {
        const DWORD size = static_cast<DWORD>(
            std::min<std::size_t>(bytes.size(), std::numeric_limits<DWORD>::max()));
        DWORD written = 0;
        if (!WriteFile(handle, bytes.data(), size, &written, nullptr) || written == 0) return false;
        bytes.remove_prefix(written);
    }
    return true;
}

bool WriteConsoleText(HANDLE handle, std::string_view utf8) {
    if (utf8.empty()) return true;
    const int size = static_cast<int>(utf8.size());
    std::wstring wide(static_cast<std::size_t>(size), L'\0');
    const int length = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, wide.data(), size);
    if (length <= 0) return false;
    std::wstring_view rest(wide.data(), static_cast<std::size_t>(length));
    while (!rest.empty()) {
        DWORD written = 0;
        if (!WriteConsoleW(handle, rest.data(), static_cast<DWORD>(rest.size()), &written,
                           nullptr) ||
            written == 0)
            return false;
        rest.remove_prefix(written);
    }
    return true;
}

}  // namespace

ConsoleOutputBuffer::ConsoleOutputBuffer(void* handle) : m_handle(handle) {
    DWORD mode = 0;
    m_console = handle != nullptr && handle != INVALID_HANDLE_VALUE &&
                GetConsoleMode(static_cast<HANDLE>(handle), &mode);
}

ConsoleOutputBuffer::~ConsoleOutputBuffer() { Write(true); }

ConsoleOutputBuffer::int_type ConsoleOutputBuffer::overflow(int_type character) {
    if (traits_type::eq_int_type(character, traits_type::eof())) return traits_type::not_eof(0);
    m_pending.push_back(traits_type::to_char_type(character));
    if (m_pending.size() >= kChunk && !Write(false)) return traits_type::eof();
    return character;
}

std::streamsize ConsoleOutputBuffer::xsputn(const char* text, std::streamsize size) {
    m_pending.append(text, static_cast<std::size_t>(size));
    if (m_pending.size() >= kChunk && !Write(false)) return 0;
    return size;
}

int ConsoleOutputBuffer::sync() { return Write(false) ? 0 : -1; }

bool ConsoleOutputBuffer::Write(bool whole) {
    if (m_failed) return false;
    // On a console a character cut by the end of a write waits for its rest, also through a
    // flush; at the end what is left goes as it is (shown as a replacement mark).
    const std::size_t size = m_console && !whole ? WholeCharacters(m_pending) : m_pending.size();
    const std::string_view text(m_pending.data(), size);
    const auto handle = static_cast<HANDLE>(m_handle);
    const bool written = m_console ? WriteConsoleText(handle, text) : WriteBytes(handle, text);
    m_pending.erase(0, size);
    m_failed = !written;
    return written;
}

void* AttachedStandardOutput() {
    HANDLE given = GetStdHandle(STD_OUTPUT_HANDLE);
    if (given != nullptr && given != INVALID_HANDLE_VALUE &&
        GetFileType(given) != FILE_TYPE_UNKNOWN)
        return given;
    // A window program gets no console of its own; one started from a console window writes
    // to that one, as Windows users expect of --help.
    if (!AttachConsole(ATTACH_PARENT_PROCESS)) return nullptr;
    HANDLE console =
        CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_EXISTING, 0, nullptr);
    return console == INVALID_HANDLE_VALUE ? nullptr : console;
}

}  // namespace telk

#endif
