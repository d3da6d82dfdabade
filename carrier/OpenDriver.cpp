#include "carrier/OpenDriver.h"

#include <algorithm>

#include "carrier/DefaultFiles.h"
#include "driver/HostedDriver.h"
#include "simulator/SimulatedCarrier.h"

namespace telk {

std::unique_ptr<Driver> OpenDriver(const DriverChoice& choice) {
    if (choice.driverLibrary) {
        // The timeout is a call's; loading a library on a busy machine gets the default at
        // least.
        return std::make_unique<HostedDriver>(
            ChooseDriverHost(*choice.driverLibrary), *choice.driverLibrary, choice.driverTimeout,
            choice.onDriverStopped,
            std::max(choice.driverTimeout, std::chrono::milliseconds(kDefaultDriverTimeout)));
    }
    return std::make_unique<SimulatedCarrier>(choice.benchFile.empty() ? DefaultBenchFile()
                                                                       : choice.benchFile);
}

}  // namespace telk
