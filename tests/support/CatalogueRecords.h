#pragma once

#include <cstdint>
#include <string>

#include "catalogue/ModelCatalogue.h"
#include "nonvol/NonVolRecord.h"
#include "support/ScriptedPorts.h"

namespace telk::testing {

/// The catalogue of the day the tests' clock shows (FixedClock).
inline const ModelCatalogue& Catalogue() {
    static const ModelCatalogue catalogue = ModelCatalogue::Build(FixedClock().today);
    return catalogue;
}

/// The catalogue's record for a model name of the list; the name must be one of the 100.
inline NonVolRecord CatalogueRecord(const std::string& name) {
    return Catalogue().Entry(*FindModel(name));
}

/// A programmed board: the LX520A's catalogue record with three relays and a serial number.
inline NonVolRecord ThreeRelayRecord(std::int32_t serial = 4711) {
    NonVolRecord record = CatalogueRecord("LX520A");
    record.MaxRelays = 3;
    record.SerialNumber = serial;
    return record;
}

}  // namespace telk::testing
