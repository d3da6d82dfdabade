#pragma once

#include <cstdlib>
#include <filesystem>

#include "support/ScopedProcess.h"

namespace telk::testing {

/// The bench files kept with the tests.
inline std::filesystem::path BenchDataFolder() {
    if (const char* data = std::getenv("TELK_TEST_DATA"); data && *data) {
        return std::filesystem::path(data) / "bench";
    }
    return std::filesystem::path(__FILE__).parent_path().parent_path() / "data" / "bench";
}

}  // namespace telk::testing
