/*
 * Turns a DriverChoice into the Driver the program uses: a hosted driver library when a library
 * path is given, otherwise the simulated carrier over a bench file.
 */
#include "simulator/OpenDriver.h"

#include "driver/HostedDriver.h"
#include "simulator/SimulatedCarrier.h"

namespace telk {

std::unique_ptr<Driver> OpenDriver(const DriverChoice& choice) {
    // A library path wins even when a bench file is also set.
    if (choice.driverLibrary) {
        return std::make_unique<HostedDriver>(ChooseDriverHost(*choice.driverLibrary),
                                              *choice.driverLibrary, choice.driverTimeout,
                                              choice.onDriverStopped);
    }
    return std::make_unique<SimulatedCarrier>(choice.benchFile.empty() ? DefaultBenchFile()
                                                                       : choice.benchFile);
}

}  // namespace telk
