/*
 * Converts between UTF-8 text and paths through std::filesystem::path's char8_t form, so the text
 * is treated as UTF-8 and never as the narrow code page. It also reads environment variables that
 * name paths.
 */
#include "platform/Utf8Path.h"

#include <cstdlib>

#ifdef _WIN32
#include <windows.h>
#endif

namespace telk {

std::filesystem::path PathFromUtf8(std::string_view utf8) {
    const std::u8string_view text(reinterpret_cast<const char8_t*>(utf8.data()), utf8.size());
    return std::filesystem::path(text);
}

std::string PathToUtf8(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

std::optional<std::filesystem::path> EnvironmentPath(const char* name) {
#ifdef _WIN32
    // The narrow environment holds the ANSI code page's text, which cannot name every folder.
    const std::wstring wideName(name, name + std::char_traits<char>::length(name));
    const wchar_t* value = _wgetenv(wideName.c_str());
#else
    const char* value = std::getenv(name);
#endif
    // An empty value counts as unset.
    if (value == nullptr || *value == 0) return std::nullopt;
    return std::filesystem::path(value);
}

#ifdef _WIN32
std::string WideToUtf8(std::wstring_view wide) {
    if (wide.empty()) return {};
    const int size = static_cast<int>(wide.size());
    // The first call only measures, and the second fills a string of exactly that size.
    const int length =
        WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, nullptr, 0, nullptr, nullptr);
    std::string text(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, text.data(), length, nullptr, nullptr);
    return text;
}
#endif

}  // namespace telk
