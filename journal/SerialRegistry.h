#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "journal/JournalEntry.h"

namespace telk {

/// How far a serial number counts: one board of the whole plant, or one board of each model.
enum class SerialScope { Plant, Model };

/// A board write that holds a serial number: where, when, and how far it got.
struct SerialUse {
    /// How far the write that holds the serial got.
    enum class State {
        Given,    ///< its check passed (whatever failed after): the board has the serial
        Open,     ///< still running, or ended without its end in the journal (interrupted)
        Claimed,  ///< claimed in the plant store and not yet settled
    };
    std::string id;    ///< the journal entry
    std::string time;  ///< UTC, ISO 8601
    std::string station;
    std::string resource;
    int slot = 0;
    State state = State::Given;
};

/// What a serial number is looked up by: the serial, and with the model scope the model name
/// it is about to be given with.
struct SerialLookup {
    std::int32_t serial = 0;
    /// The model of the write; compared only when the scope is Model.
    std::optional<std::string> model;
    SerialScope scope = SerialScope::Plant;
};

/// Where the serial numbers already given to boards are looked up before one is written: the
/// station's journal, and any other record of the plant's writes.
class SerialRegistry {
public:
    virtual ~SerialRegistry() = default;
    /// The latest write that holds `lookup.serial` in its scope: one that gave a board the
    /// serial it did not hold before, or one that is still open or was interrupted with it;
    /// nothing when there is none. Throws JournalError when the record cannot be read.
    virtual std::optional<SerialUse> FindSerialUse(const SerialLookup& lookup) = 0;
};

/// Whether `entry` gave its board `serial`: a write that passed (whatever a later call did),
/// of that serial, onto a board that did not hold it already (or whose record could not be
/// read first).
bool GaveSerial(const JournalEntry& entry, std::int32_t serial);

/// Whether `entry` holds `serial` without an end: a write of that serial onto a board that did
/// not hold it, still running or interrupted, so the board may have it.
bool HoldsSerialOpen(const JournalEntry& entry, std::int32_t serial);

/// Whether `entry` falls in the scope of `lookup` (with the model scope, the same model).
bool InScope(const JournalEntry& entry, const SerialLookup& lookup);

/// The latest write of `journal` (with its rotated parts) that holds `lookup.serial` in its
/// scope, found by reading the whole journal: what the journal's index answers in its stead.
/// Throws JournalError.
std::optional<SerialUse> ScanForSerialUse(const std::filesystem::path& journal,
                                          const SerialLookup& lookup);

/// The serial numbers the station's journal (with its rotated parts) shows given or open,
/// looked up through the journal's index (read whole when the index is out of use).
class JournalSerialRegistry final : public SerialRegistry {
public:
    explicit JournalSerialRegistry(std::filesystem::path file) : m_file(std::move(file)) {}
    std::optional<SerialUse> FindSerialUse(const SerialLookup& lookup) override;

private:
    std::filesystem::path m_file;
};

/// The window's question before a serial number is written again: "Serial S was programmed on
/// DATE at STATION, slot N. Program it again?", the date in UTC as the journal keeps it; for a
/// write still open or interrupted, "Serial S is held by a write still open or interrupted
/// (since DATE) at STATION, slot N. Program it again?".
std::string DuplicateSerialQuestion(std::int32_t serial, const SerialUse& use);

/// The command line's refusal of a serial number held by `use`, naming who holds it.
std::string DuplicateSerialRefusal(std::int32_t serial, const SerialUse& use);

}  // namespace telk
