#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli/PlantStoreSetting.h"
#include "journal/JournalEntry.h"
#include "journal/PlantStore.h"
#include "journal/SerialRegistry.h"

namespace telk {

/// The write a serial number is claimed for, as known before the board is opened.
struct ClaimRequest {
    /// The serial typed; empty for the next free serial of the scope (--serial next).
    std::optional<std::int32_t> serial;
    std::string model;
    std::string resource;
    int slot = 0;
    std::string station;  ///< the station's name as its journal gives it
    /// The station's journal: a serial of the station's block taken while the store is out of
    /// reach must not be one the journal shows used.
    std::filesystem::path journal;
};

/// The file beside `journal` that keeps the serials of the station's block, for a store out
/// of reach: {"scope": ..., "serials": [...]}.
std::filesystem::path SerialBlockFile(const std::filesystem::path& journal);

/// The command line's side of the plant store: claims a serial number before a write, and sends
/// the entries a command journaled once the command is over, so that a slow or absent network
/// never holds a board's lock. A store that cannot be reached, or does not answer within its
/// time limit, is said once on `err` and not asked again in the command; the entries wait in
/// the journal for `journal push`.
class PlantFeed {
public:
    PlantFeed(PlantStoreConfig config, std::ostream& err);
    ~PlantFeed();
    PlantFeed(const PlantFeed&) = delete;
    PlantFeed& operator=(const PlantFeed&) = delete;

    /// The store to send to, once the station file has been read.
    void Configure(PlantStoreConfig config) { m_config = std::move(config); }
    const PlantStoreConfig& Config() const { return m_config; }

    /// What a journal calls with each entry it ended; nothing when no store is configured.
    /// Called before the write, it checks the configured store (libpq present, a connection
    /// string without a password): throws PlantStoreSetupError.
    std::function<void(const JournalEntry&)> Receiver();
    /// What a journal calls with each entry it began.
    std::function<void(const JournalBefore&)> BeginReceiver();

    /// Claims the serial number of the write about to be made, in one statement, before the
    /// board is opened, for the entry id EntryId() returns; with no serial, the next free one
    /// of the scope. Returns the serial. A serial another board holds is left for the guard to
    /// refuse (Registry). The store out of reach: the next serial is exit 6 (CommandFailure),
    /// as is any write with [plant] offline = refuse; else the entry is marked unclaimed.
    /// Without a store, a typed serial is returned as it is and next is an input error.
    std::int32_t ClaimSerial(const ClaimRequest& request);
    /// The id the claimed write's journal entry takes; nothing when no claim was made.
    const std::optional<std::string>& EntryId() const { return m_claimEntry; }
    /// Whether the claim could not be made for a store out of reach.
    bool Unclaimed() const { return m_unclaimed; }

    /// The guard's plant-wide source: who holds the serial that ClaimSerial claimed, as the
    /// store answered then (no statement runs under the board's lock); nothing when no store is
    /// configured.
    std::unique_ptr<SerialRegistry> Registry();
    /// Sends what was received and settles the claim; says on `err` what waits when the store
    /// is out of reach.
    void SendWaiting();

private:
    PlantStore* Store();

    PlantStoreConfig m_config;
    std::ostream& m_err;
    std::unique_ptr<PlantStore> m_store;
    std::vector<JournalEntry> m_waiting;
    std::optional<std::string> m_claimEntry;
    bool m_claimBegun = false;  ///< the claimed write's entry was begun
    std::int32_t m_claimedSerial = 0;
    std::optional<ClaimHolder> m_holder;
    bool m_unclaimed = false;
    bool m_fromBlock = false;  ///< the unclaimed serial came from the station's block
    /// Why the store was out of reach, once it was: it is not asked again in this command.
    std::optional<std::string> m_outOfReach;
};

}  // namespace telk
