#include "cli/PlantStoreSetting.h"

#include <cstdlib>

#include "nonvol/Utf8Path.h"

namespace telk {

PlantStoreConfig PlantStoreSetting() {
    PlantStoreConfig config;
    config.origin = "the environment variable TELK_PLANT_STORE";
    // Read through the wide environment on Windows, as the programs' other settings are.
    if (const auto value = EnvironmentPath("TELK_PLANT_STORE"))
        config.connection = PathToUtf8(*value);
    return config;
}

}  // namespace telk
