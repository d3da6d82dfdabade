#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>

#include "driver/Driver.h"
#include "driver/HostedDriver.h"

namespace telk {

/// Where the carrier comes from: a driver library loaded by its path (held in a driver host
/// process of its own), or, by default, the simulated carrier kept in a bench file.
struct DriverChoice {
    std::optional<std::filesystem::path> driverLibrary;
    std::filesystem::path benchFile;  // empty: DefaultBenchFile()
    /// How long one call of the driver library may take before it is taken for hung. Loading
    /// it may take this long too, and never less than kDefaultDriverTimeout.
    std::chrono::milliseconds driverTimeout = kDefaultDriverTimeout;
    /// Told when the driver library stops or hangs in a call (the message names the call).
    HostedDriver::StopNotice onDriverStopped = {};
};

/// The one place that picks the implementation. Throws DriverLoadError or BenchFileError.
std::unique_ptr<Driver> OpenDriver(const DriverChoice& choice);

}  // namespace telk
