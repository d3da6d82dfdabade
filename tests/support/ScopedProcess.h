#pragma once

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>

#include "platform/Utf8Path.h"

/// Process-wide settings a test changes, put back when the test's object goes.
namespace telk::testing {

/// Sets (or, given nullopt, removes) an environment variable for the life of the object. The
/// value is UTF-8; on Windows it goes to the wide environment, which the program reads.
class ScopedEnvironment {
public:
    ScopedEnvironment(std::string name, const std::optional<std::string>& value)
        : m_name(std::move(name)) {
#ifdef _WIN32
        if (const wchar_t* old = _wgetenv(Wide(m_name).c_str())) m_old = Utf8(old);
#else
        if (const char* old = std::getenv(m_name.c_str())) m_old = old;
#endif
        Set(value);
    }
    ~ScopedEnvironment() { Set(m_old); }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    void Set(const std::optional<std::string>& value) {
#ifdef _WIN32
        // An empty value removes the variable there.
        _wputenv_s(Wide(m_name).c_str(), value ? Wide(*value).c_str() : L"");
#else
        if (value) {
            setenv(m_name.c_str(), value->c_str(), 1);
        } else {
            unsetenv(m_name.c_str());
        }
#endif
    }

#ifdef _WIN32
    static std::wstring Wide(const std::string& utf8) { return PathFromUtf8(utf8).native(); }
    static std::string Utf8(const wchar_t* wide) { return PathToUtf8(std::filesystem::path(wide)); }
#endif

    std::string m_name;
    std::optional<std::string> m_old;
};

/// Makes a folder the current one for the life of the object, then returns to the previous.
class CurrentFolder {
public:
    explicit CurrentFolder(const std::filesystem::path& folder)
        : m_previous(std::filesystem::current_path()) {
        std::filesystem::current_path(folder);
    }
    ~CurrentFolder() { std::filesystem::current_path(m_previous); }
    CurrentFolder(const CurrentFolder&) = delete;
    CurrentFolder& operator=(const CurrentFolder&) = delete;

private:
    std::filesystem::path m_previous;
};

}  // namespace telk::testing
