#include "cli/PlantFeed.h"

#include <ostream>
#include <utility>

#include "cli/Cli.h"
#include "cli/CommandFailure.h"
#include "journal/Journal.h"

namespace telk {

PlantFeed::PlantFeed(PlantStoreConfig config, std::ostream& err)
    : m_config(std::move(config)), m_err(err) {}

PlantFeed::~PlantFeed() = default;

PlantStore* PlantFeed::Store() {
    if (!m_config.connection) return nullptr;
    if (!m_store) m_store = OpenPlantStore(m_config);
    return m_store.get();
}

std::function<void(const JournalEntry&)> PlantFeed::Receiver() {
    if (!Store()) return {};
    return [this](const JournalEntry& entry) { m_waiting.push_back(entry); };
}

std::function<void(const JournalBefore&)> PlantFeed::BeginReceiver() {
    return [this](const JournalBefore& line) {
        if (m_claimEntry && line.id == *m_claimEntry) m_claimBegun = true;
    };
}

std::int32_t PlantFeed::ClaimSerial(const ClaimRequest& request) {
    PlantStore* store = nullptr;
    try {
        store = Store();
    } catch (const PlantStoreSetupError& error) {
        InputError(std::string("Nothing was written to the board: ") + error.what());
    }
    if (!store) {
        if (!request.serial)
            InputError("--serial next takes the next serial number from the plant store, and no "
                       "plant store is configured (" + m_config.origin + " names none)");
        return *request.serial;
    }
    SerialClaim claim;
    claim.scope = m_config.perModel ? request.model : kPlantScope;
    claim.station = request.station;
    claim.resource = request.resource;
    claim.slot = request.slot;
    claim.entry = NewEntryId();
    m_claimEntry = claim.entry;
    try {
        if (request.serial) {
            claim.serial = *request.serial;
            m_holder = store->Claim(claim);
        } else {
            claim.serial =
                store->ClaimNext(claim, m_config.firstSerial, m_config.serialBlock);
        }
        m_claimedSerial = claim.serial;
        return claim.serial;
    } catch (const PlantStoreFailure& failure) {
        m_claimEntry.reset();
        if (!request.serial)
            throw CommandFailure(kExitStore,
                                 std::string(failure.what()) +
                                     "\nNothing was written to the board: --serial next takes "
                                     "the next serial number from the plant store.");
        if (m_config.refuseOffline)
            throw CommandFailure(kExitStore,
                                 std::string(failure.what()) +
                                     "\nNothing was written to the board: the station file's "
                                     "[plant] offline = refuse writes no serial number the "
                                     "store has not claimed.");
        // The write goes on, guarded by the station's journal; the push claims it later.
        m_outOfReach = failure.what();
        m_unclaimed = true;
        m_claimedSerial = *request.serial;
        return *request.serial;
    }
}

namespace {

SerialUse::State StateOf(const std::string& state) {
    return state == "given" ? SerialUse::State::Given : SerialUse::State::Claimed;
}

class PlantClaimRegistry final : public SerialRegistry {
public:
    PlantClaimRegistry(const std::optional<ClaimHolder>& holder, const std::int32_t& serial)
        : m_holder(holder), m_serial(serial) {}

    std::optional<SerialUse> FindSerialUse(const SerialLookup& lookup) override {
        if (!m_holder || lookup.serial != m_serial) return std::nullopt;
        const ClaimHolder& holder = *m_holder;
        return SerialUse{holder.entry,    holder.time, holder.station,
                         holder.resource, holder.slot, StateOf(holder.state)};
    }

private:
    const std::optional<ClaimHolder>& m_holder;
    const std::int32_t& m_serial;
};

}  // namespace

std::unique_ptr<SerialRegistry> PlantFeed::Registry() {
    if (!m_config.connection) return nullptr;
    return std::make_unique<PlantClaimRegistry>(m_holder, m_claimedSerial);
}

void PlantFeed::SendWaiting() {
    std::vector<JournalEntry> waiting = std::move(m_waiting);
    m_waiting.clear();
    const auto waits = [&](std::size_t from) {
        std::string ids;
        for (std::size_t i = from; i < waiting.size(); ++i)
            ids += (ids.empty() ? "" : ", ") + waiting[i].before.id;
        const bool one = waiting.size() - from == 1;
        m_err << "The journal entr" << (one ? "y " : "ies ") << ids << (one ? " waits" : " wait")
              << " in the local journal; 'telk-nonvol-cli journal push' sends "
              << (one ? "it" : "them") << " once the store can be reached.\n";
    };
    if (m_outOfReach) {
        m_err << "telk-nonvol-cli: " << *m_outOfReach << '\n';
        if (m_unclaimed)
            m_err << "Serial " << m_claimedSerial
                  << " was checked against this station's journal alone; the next push claims "
                     "it and names any other board that got it meanwhile.\n";
        if (!waiting.empty()) waits(0);
        return;
    }
    if (!m_store) return;
    try {
        if (!waiting.empty()) {
            const PlantPush push = m_store->Push(waiting);
            for (const std::string& refusal : push.refused)
                m_err << "telk-nonvol-cli: " << refusal << '\n';
            for (const std::string& conflict : push.conflicts)
                m_err << "telk-nonvol-cli: " << conflict << '\n';
        }
        // A claim whose write was never begun (refused, or stopped before the journal) held
        // nothing that reached a board; one begun and not ended keeps its claim.
        if (m_claimEntry && !m_claimBegun) m_store->Release(*m_claimEntry);
    } catch (const PlantStoreFailure& failure) {
        m_err << "telk-nonvol-cli: " << failure.what() << '\n';
        if (!waiting.empty()) waits(0);
    }
}

}  // namespace telk
