#pragma once

#include <functional>
#include <iosfwd>
#include <memory>
#include <vector>

#include "cli/PlantStoreSetting.h"
#include "journal/JournalEntry.h"
#include "journal/PlantStore.h"
#include "journal/SerialRegistry.h"

namespace telk {

/// Sends the entries a command journaled to the plant store once the command is over, so that
/// a slow or absent network never holds a board's write. A store that cannot be reached is
/// said once on `err`; the entries wait in the journal for `journal push`.
class PlantFeed {
public:
    PlantFeed(PlantStoreConfig config, std::ostream& err);
    ~PlantFeed();
    PlantFeed(const PlantFeed&) = delete;
    PlantFeed& operator=(const PlantFeed&) = delete;

    /// The store to send to, once the station file has been read.
    void Configure(PlantStoreConfig config) { m_config = std::move(config); }
    /// What a journal calls with each entry it ended; nothing when no store is configured.
    /// Called before the write, it checks the configured store (libpq present, a connection
    /// string without a password): throws PlantStoreSetupError.
    std::function<void(const JournalEntry&)> Receiver();

    /// The serial numbers the plant store shows given, at every station, for the duplicate
    /// guard; nothing when no store is configured. A store out of reach stops no write: the
    /// guard then goes by the station's own journal, and says so on `err` once.
    std::unique_ptr<SerialRegistry> Registry();
    /// Sends what was received; says on `err` what waits when the store is out of reach.
    void SendWaiting();

private:
    PlantStoreConfig m_config;
    std::ostream& m_err;
    std::unique_ptr<PlantStore> m_store;
    std::vector<JournalEntry> m_waiting;
};

}  // namespace telk
