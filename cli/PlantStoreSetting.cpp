#include "cli/PlantStoreSetting.h"

namespace telk {

PlantStoreConfig PlantStoreSetting(const StationConfig& settings) {
    PlantStoreConfig config;
    config.origin = "the station file's [plant] store or TELK_PLANT_STORE";
    if (!settings.plantStore.value.empty()) {
        config.origin = settings.plantStore.source.Text();
        config.connection = settings.plantStore.value;
    }
    return config;
}

}  // namespace telk
