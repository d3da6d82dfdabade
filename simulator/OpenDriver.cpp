#include "simulator/OpenDriver.h"

#include "driver/LibraryDriver.h"
#include "simulator/SimulatedCarrier.h"

namespace telk {

std::unique_ptr<Driver> OpenDriver(const DriverChoice& choice) {
    if (choice.driverLibrary) {
        return std::make_unique<LibraryDriver>(*choice.driverLibrary);
    }
    return std::make_unique<SimulatedCarrier>(choice.benchFile.empty() ? DefaultBenchFile()
                                                                       : choice.benchFile);
}

}  // namespace telk
