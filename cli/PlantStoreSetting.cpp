#include "cli/PlantStoreSetting.h"

#include <cstdlib>

#include "journal/PlantStore.h"
#include "platform/Utf8Path.h"

namespace telk {

PlantStoreConfig PlantStoreSetting(const StationConfig& settings) {
    PlantStoreConfig config;
    config.origin = "the station file's [plant] store or TELK_PLANT_STORE";
    // Read through the wide environment on Windows, as the programs' other settings are.
    if (const auto value = EnvironmentPath("TELK_PLANT_STORE"); value && !value->empty()) {
        config.origin = "the environment variable TELK_PLANT_STORE";
        config.connection = PathToUtf8(*value);
    } else if (!settings.plantStore.value.empty()) {
        config.origin = settings.plantStore.source.Text();
        config.connection = settings.plantStore.value;
    }
    config.timeoutSeconds = settings.plantTimeout.value;
    config.perModel = settings.serialScope.value == "model";
    config.firstSerial = settings.firstSerial.value;
    config.serialBlock = settings.serialBlock.value;
    config.refuseOffline = settings.plantOffline.value == "refuse";
    return config;
}

std::unique_ptr<PlantStore> OpenPlantStore(const PlantStoreConfig& config) {
    if (!config.connection) return nullptr;
    auto store = std::make_unique<PlantStore>(*config.connection);
    store->SetTimeout(config.timeoutSeconds);
    store->SetSerialScope(config.perModel);
    return store;
}

}  // namespace telk
