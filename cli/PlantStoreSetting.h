#pragma once

#include <optional>
#include <string>

namespace telk {

/// The plant store the command line sends its journal to.
struct PlantStoreConfig {
    /// A libpq connection string; empty when no store is configured.
    std::optional<std::string> connection;
    /// Where the setting is made, for messages.
    std::string origin;
};

/// The one place the command line learns of the plant store. The station file's
/// `[plant] store` key is to feed it; until the programs read that file, the environment
/// variable TELK_PLANT_STORE does (empty or unset: no store).
PlantStoreConfig PlantStoreSetting();

}  // namespace telk
