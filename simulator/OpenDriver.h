#pragma once

#include <filesystem>
#include <memory>
#include <optional>

#include "driver/Driver.h"

namespace telk {

/// Where the carrier comes from: a driver library loaded by its path, or, by default, the
/// simulated carrier kept in a bench file.
struct DriverChoice {
    std::optional<std::filesystem::path> driverLibrary;
    std::filesystem::path benchFile;  // empty: DefaultBenchFile()
};

/// The one place that picks the implementation. Throws DriverLoadError or BenchFileError.
std::unique_ptr<Driver> OpenDriver(const DriverChoice& choice);

}  // namespace telk
