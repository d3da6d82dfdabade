/*
 * Gives the fixed text for each of the project's own statuses from one table, looked up by the
 * signed status value a call returned.
 */
#include "driver/Status.h"

namespace telk {

namespace {

struct OwnStatusEntry {
    OwnStatus status;
    const char* text;
};

// The one table of our statuses' texts.
constexpr OwnStatusEntry kOwnStatusTexts[] = {
    {OwnStatus::InvalidSession, "Invalid session handle: the session is not open"},
    {OwnStatus::ResourceNotFound, "Resource not found: no carrier at this address"},
    {OwnStatus::InvalidSlot, "Invalid slot: the slot number must be 0 to 5"},
    {OwnStatus::EmptySlot, "No board in this slot"},
    {OwnStatus::InvalidCount, "Invalid relay count"},
    {OwnStatus::BenchFile, "Bench file error"},
    {OwnStatus::DriverStopped, "The driver library stopped during a call"},
    {OwnStatus::DriverTimedOut, "The driver library did not answer in time"},
    {OwnStatus::DriverNotRunning, "The driver library is not running. Init starts it again."},
    {OwnStatus::DriverTooManyRelays, "Too many relays for one odometer call"},
};

}  // namespace

const char* OwnStatusText(Status status) {
    // A linear scan over the ten entries; each enum value goes through ToStatus first, so it
    // compares as the same signed value callers hold.
    for (const OwnStatusEntry& entry : kOwnStatusTexts)
        if (ToStatus(entry.status) == status) return entry.text;
    // A status not in the table is a library's own, whose text the library is asked for.
    return nullptr;
}

}  // namespace telk
