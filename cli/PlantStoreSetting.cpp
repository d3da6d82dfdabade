/*
 * Turns the station settings into a plant store configuration, and opens the store that
 * configuration names; OpenPlantStore reads what PlantStoreSetting fills.
 */
#include "cli/PlantStoreSetting.h"

#include "journal/PlantStore.h"

namespace telk {

PlantStoreConfig PlantStoreSetting(const StationConfig& settings) {
    PlantStoreConfig config;
    // This origin is kept when no store is set, so a message can still say where one may be given.
    config.origin = "the station file's [plant] store or TELK_PLANT_STORE";
    // An empty value leaves `connection` empty, which OpenPlantStore takes as no store.
    if (!settings.plantStore.value.empty()) {
        config.origin = settings.plantStore.source.Text();
        config.connection = settings.plantStore.value;
    }
    config.timeoutSeconds = settings.plantTimeout.value;
    // Any scope other than exactly "model" gives a plant-wide scope.
    config.perModel = settings.serialScope.value == "model";
    config.firstSerial = settings.firstSerial.value;
    config.serialBlock = settings.serialBlock.value;
    // Any value other than exactly "refuse" lets a write go on while the store is out of reach.
    config.refuseOffline = settings.plantOffline.value == "refuse";
    return config;
}

std::unique_ptr<PlantStore> OpenPlantStore(const PlantStoreConfig& config) {
    // No connection string means no store, which is not an error.
    if (!config.connection) return nullptr;
    auto store = std::make_unique<PlantStore>(*config.connection);
    store->SetTimeout(config.timeoutSeconds);
    store->SetSerialScope(config.perModel);
    return store;
}

}  // namespace telk
