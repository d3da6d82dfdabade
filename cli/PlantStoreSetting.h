#pragma once

#include <cstdint>
#include <memory>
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
    int timeoutSeconds = 5;        ///< [plant] timeout
    bool perModel = false;         ///< [plant] serial_scope = model
    std::int32_t firstSerial = 1;  ///< [plant] first_serial
    int serialBlock = 0;           ///< [plant] serial_block
    bool refuseOffline = false;    ///< [plant] offline = refuse
};

/// The one place the command line learns of the plant store: the settings' `[plant] store`,
/// which the environment variable TELK_PLANT_STORE, when set and not empty, lies over (a
/// scheduled push may be given its store so); neither: no store.
PlantStoreConfig PlantStoreSetting(const StationConfig& settings);

class PlantStore;
/// The store `config` names, with its time limit and serial scope set; nothing when it names
/// none. Throws PlantStoreSetupError.
std::unique_ptr<PlantStore> OpenPlantStore(const PlantStoreConfig& config);

}  // namespace telk
