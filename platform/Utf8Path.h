#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace telk {

// Inside the program a file name is text in UTF-8: an argument, a name the save dialog gave, a
// path inside a message. Text becomes a path, and a path text, through these: on Windows the
// conversion to and from the system's UTF-16 is explicit, whatever the C runtime's narrow code
// page; elsewhere the bytes are the name.

/// The path that a file name held as UTF-8 names. On Windows, text that is not UTF-8 throws
/// std::system_error (the program's own text always is).
std::filesystem::path PathFromUtf8(std::string_view utf8);

/// A path as UTF-8 text, to show it or to hold it as text.
std::string PathToUtf8(const std::filesystem::path& path);

/// The value of an environment variable naming a file or folder, read through the wide
/// environment on Windows; nothing when it is unset or empty.
std::optional<std::filesystem::path> EnvironmentPath(const char* name);

#ifdef _WIN32
/// The system's UTF-16 text (arguments, its messages) as UTF-8; an unpaired surrogate becomes
/// U+FFFD.
std::string WideToUtf8(std::wstring_view wide);
#endif

}  // namespace telk
