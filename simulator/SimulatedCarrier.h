#pragma once

#include <filesystem>
#include <stdexcept>

#include "driver/Driver.h"

namespace telk {

/// A bench file that exists but cannot be read or parsed. The message names its path;
/// the file is left untouched.
class BenchFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// The carrier simulated in a bench file (six slots, boards with a 132-byte memory, relay
/// odometers and injectable faults). The file is read on construction (a missing file is
/// the default bench) and written whole, then renamed into place, after every change.
class SimulatedCarrier final : public Driver {
public:
    explicit SimulatedCarrier(std::filesystem::path benchFile);
    // ... see the implementation for the Driver overrides
};

/// The default bench file: "telk-nonvol/bench.json" in the user's data folder.
std::filesystem::path DefaultBenchFile();

}  // namespace telk
