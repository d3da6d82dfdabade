#pragma once

#include <optional>
#include <string>

#include "support/ScopedProcess.h"

namespace telk::testing {

/// Configures the plant store (a libpq connection string, or none) for the programs run in
/// and from this test, for the life of the object: the one place the tests say where that
/// setting lives.
class PlantStoreConfigured {
public:
    explicit PlantStoreConfigured(const std::optional<std::string>& connection)
        : m_setting("TELK_PLANT_STORE", connection) {}

private:
    ScopedEnvironment m_setting;
};

}  // namespace telk::testing
