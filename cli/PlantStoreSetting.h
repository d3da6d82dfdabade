#pragma once

#include <optional>
#include <string>

#include "carrier/StationConfig.h"

namespace telk {

/// The plant store the command line sends its journal to.
struct PlantStoreConfig {
    /// A libpq connection string; empty when no store is configured.
    std::optional<std::string> connection;
    /// Where the setting is made, for messages.
    std::string origin;
};

/// The one place the command line learns of the plant store: the settings' `[plant] store`,
/// which the environment variable TELK_PLANT_STORE, when set and not empty, lies over (a
/// scheduled push may be given its store so); neither: no store.
PlantStoreConfig PlantStoreSetting(const StationConfig& settings);

}  // namespace telk
