#pragma once

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

namespace telk::testing {

/// Sets (or, given nullopt, removes) an environment variable for the life of the object.
class ScopedEnvironment {
public:
    ScopedEnvironment(std::string name, const std::optional<std::string>& value)
        : m_name(std::move(name)) {
        if (const char* old = std::getenv(m_name.c_str())) {
            m_old = old;
        }
        Set(value);
    }
    ~ScopedEnvironment() { Set(m_old); }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    void Set(const std::optional<std::string>& value) {
#ifdef _WIN32
        _putenv_s(m_name.c_str(), value ? value->c_str() : "");
#else
        if (value) {
            setenv(m_name.c_str(), value->c_str(), 1);
        } else {
            unsetenv(m_name.c_str());
        }
#endif
    }

    std::string m_name;
    std::optional<std::string> m_old;
};

/// The bench files kept with the tests.
inline std::filesystem::path BenchDataFolder() {
    if (const char* data = std::getenv("TELK_TEST_DATA"); data && *data) {
        return std::filesystem::path(data) / "bench";
    }
    return std::filesystem::path(__FILE__).parent_path().parent_path() / "data" / "bench";
}

}  // namespace telk::testing
