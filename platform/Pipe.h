#pragma once

#include <cstdint>
#include <span>

namespace telk {

// A pipe's end is a descriptor, or a HANDLE on Windows, held as a number so that the callers
// need no system header.

/// Reads exactly `into.size()` bytes from `input`, waiting for them; false at the end of the
/// input or on an error.
bool ReadFully(std::intptr_t input, std::span<std::uint8_t> into);

/// Writes all of `bytes` to `output`, waiting for room; false when it cannot.
bool WriteFully(std::intptr_t output, std::span<const std::uint8_t> bytes);

}  // namespace telk
