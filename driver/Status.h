#pragma once

#include <cstdint>

namespace telk {

/// Status of a driver call: 0 is success, anything else a failure. A driver library's statuses
/// are kept exactly as the library gives them; the ones below are the project's own.
using Status = std::int32_t;

/// The statuses our own code returns, in the style of instrument drivers: negative values with
/// the error bit set. The simulated carrier returns the first six, the hosted driver the rest
/// for a driver library that failed its host.
enum class OwnStatus : std::uint32_t {
    InvalidSession = 0xBFFF000Eu,
    ResourceNotFound = 0xBFFF0011u,
    /// Slot number outside 0 to 5.
    InvalidSlot = 0xBFFC0001u,
    /// No board in the slot.
    EmptySlot = 0xBFFC0002u,
    /// A negative relay count, or no counter array for a positive one.
    InvalidCount = 0xBFFC0003u,
    /// The bench file could not be read or written.
    BenchFile = 0xBFFC0004u,
    /// The library ended during a call (a crash or an exit).
    DriverStopped = 0xBFFC0F01u,
    /// The library did not answer in time and was killed.
    DriverTimedOut = 0xBFFC0F02u,
    /// The library is not running since it stopped; Init starts it again.
    DriverNotRunning = 0xBFFC0F03u,
    /// An odometer call for more relays than the host carries; a real board has at most a few
    /// hundred.
    DriverTooManyRelays = 0xBFFC0F04u,
};

constexpr Status ToStatus(OwnStatus status) { return static_cast<Status>(status); }

inline constexpr Status kStatusInvalidSession = ToStatus(OwnStatus::InvalidSession);
inline constexpr Status kStatusResourceNotFound = ToStatus(OwnStatus::ResourceNotFound);
inline constexpr Status kStatusInvalidSlot = ToStatus(OwnStatus::InvalidSlot);
inline constexpr Status kStatusEmptySlot = ToStatus(OwnStatus::EmptySlot);
inline constexpr Status kStatusInvalidCount = ToStatus(OwnStatus::InvalidCount);
inline constexpr Status kStatusBenchFile = ToStatus(OwnStatus::BenchFile);
inline constexpr Status kStatusDriverStopped = ToStatus(OwnStatus::DriverStopped);
inline constexpr Status kStatusDriverTimedOut = ToStatus(OwnStatus::DriverTimedOut);
inline constexpr Status kStatusDriverNotRunning = ToStatus(OwnStatus::DriverNotRunning);
inline constexpr Status kStatusDriverTooManyRelays = ToStatus(OwnStatus::DriverTooManyRelays);

/// The text of one of our own statuses, in Windows-1252 as every driver text; null for a status
/// that is not ours. Where the code that returned the status knows more (the bench file's path,
/// the call a library stopped in), it says that instead.
const char* OwnStatusText(Status status);

}  // namespace telk
