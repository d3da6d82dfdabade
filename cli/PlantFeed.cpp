/*
 * Ties a board write to the plant store. The serial number is claimed before the write, the
 * journal entries are collected while it runs, and they are sent when it ends. The store is opened
 * on first need, and only when a connection is configured. ClaimSerial records the claim's entry
 * id, holder and serial; BeginReceiver marks that entry's write as begun; Registry shows the
 * holder to serial checks; SendWaiting pushes the collected entries and releases a claim whose
 * write never began. When the store is out of reach, the requested serial or one from the
 * station's block beside the journal is used, and SendWaiting reports it.
 */
#include "cli/PlantFeed.h"

#include <nlohmann/json.hpp>
#include <ostream>
#include <utility>

#include "cli/Cli.h"
#include "cli/CommandFailure.h"
#include "journal/Journal.h"
#include "platform/WholeFile.h"

namespace telk {

// For a journal "a.jsonl", the block file is "a.jsonl.serial-block.json".
std::filesystem::path SerialBlockFile(const std::filesystem::path& journal) {
    std::filesystem::path file = journal;
    file += ".serial-block.json";
    return file;
}

namespace {

// Overwrites the whole file, so only the latest block is kept. The scope is stored so that a block
// from another scope is ignored.
void KeepBlock(const std::filesystem::path& journal, const std::string& scope,
               const std::vector<std::int32_t>& serials) {
    nlohmann::ordered_json block;
    block["scope"] = scope;
    block["serials"] = serials;
    WriteFileWhole(SerialBlockFile(journal), block.dump() + "\n");
}

// The lowest serial of the station's block that its journal shows neither given nor open.
std::optional<std::int32_t> FreeSerialOfBlock(const ClaimRequest& request, const std::string& scope,
                                              bool perModel) {
    // An absent or unreadable file, malformed JSON or a different scope gives no serial, which the
    // caller treats as an empty block.
    std::optional<std::string> text;
    try {
        text = ReadFileWhole(SerialBlockFile(request.journal));
    } catch (const WholeFileError&) {
        return std::nullopt;
    }
    if (!text) return std::nullopt;
    const auto block = nlohmann::json::parse(*text, nullptr, false);
    if (!block.is_object() || block.value("scope", "") != scope || !block.contains("serials") ||
        !block["serials"].is_array())
        return std::nullopt;
    JournalSerialRegistry journal(request.journal);
    // Serials are tried in the file's order, and items that are not integers are skipped.
    for (const auto& serial : block["serials"]) {
        if (!serial.is_number_integer()) continue;
        const SerialLookup lookup{serial.get<std::int32_t>(), request.model,
                                  perModel ? SerialScope::Model : SerialScope::Plant};
        if (!journal.FindSerialUse(lookup)) return lookup.serial;
    }
    return std::nullopt;
}

}  // namespace

PlantFeed::PlantFeed(PlantStoreConfig config, std::ostream& err)
    : m_config(std::move(config)), m_err(err) {}

PlantFeed::~PlantFeed() = default;

// OpenPlantStore may throw. ClaimSerial turns a setup error into an input error.
PlantStore* PlantFeed::Store() {
    if (!m_config.connection) return nullptr;
    if (!m_store) m_store = OpenPlantStore(m_config);
    return m_store.get();
}

std::function<void(const JournalEntry&)> PlantFeed::Receiver() {
    // An empty function when no store is configured, so no entries are collected for sending.
    if (!Store()) return {};
    return [this](const JournalEntry& entry) { m_waiting.push_back(entry); };
}

std::function<void(const JournalBefore&)> PlantFeed::BeginReceiver() {
    return [this](const JournalBefore& line) {
        // Only the line of this feed's own claim counts. SendWaiting uses the flag to decide
        // whether to release the claim.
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
            InputError(
                "--serial next takes the next serial number from the plant store, and no "
                "plant store is configured (" +
                m_config.origin + " names none)");
        return *request.serial;
    }
    SerialClaim claim;
    // A per-model setting claims within the model's scope; otherwise the claim is within the
    // plant-wide scope.
    claim.scope = m_config.perModel ? request.model : kPlantScope;
    claim.station = request.station;
    claim.resource = request.resource;
    claim.slot = request.slot;
    // A new entry id ties the claim to the journal entry the write will make. It is kept for
    // BeginReceiver and SendWaiting.
    claim.entry = NewEntryId();
    m_claimEntry = claim.entry;
    try {
        if (request.serial) {
            claim.serial = *request.serial;
            // The holder that Claim returns is what Registry later reports for this serial.
            m_holder = store->Claim(claim);
        } else {
            std::vector<std::int32_t> block;
            // ClaimNext may also hand over a block of serials for this station, kept beside the
            // journal for when the store is out of reach. Failing to keep the block only warns.
            claim.serial =
                store->ClaimNext(claim, m_config.firstSerial, m_config.serialBlock, &block);
            if (!block.empty()) {
                try {
                    KeepBlock(request.journal, claim.scope, block);
                } catch (const WholeFileError& error) {
                    m_err << "telk-nonvol-cli: the station's block of serial numbers cannot be "
                             "kept beside the journal, so a store out of reach stops --serial "
                             "next: "
                          << error.what() << '\n';
                }
            }
        }
        m_claimedSerial = claim.serial;
        return claim.serial;
    } catch (const PlantStoreFailure& failure) {
        // No claim was made, so SendWaiting has nothing to release.
        m_claimEntry.reset();
        // A serial of the station's own block needs no store: no other station takes it.
        std::optional<std::int32_t> fromBlock;
        if (!request.serial && m_config.serialBlock > 0)
            fromBlock = FreeSerialOfBlock(request, claim.scope, m_config.perModel);
        if (!request.serial && !fromBlock)
            throw CommandFailure(kExitStore,
                                 std::string(failure.what()) +
                                     "\nNothing was written to the board: --serial next takes "
                                     "the next serial number from the plant store" +
                                     (m_config.serialBlock > 0
                                          ? std::string(", and the station's block has none left.")
                                          : std::string(".")));
        // Even with a fallback serial chosen, refusing offline writes stops the command here.
        if (m_config.refuseOffline)
            throw CommandFailure(kExitStore,
                                 std::string(failure.what()) +
                                     "\nNothing was written to the board: the station file's "
                                     "[plant] offline = refuse writes no serial number the "
                                     "store has not claimed.");
        // The write goes on, guarded by the station's journal; the push claims it later.
        m_outOfReach = failure.what();
        // These fields are read by SendWaiting to explain where the serial came from.
        m_unclaimed = true;
        m_claimedSerial = request.serial ? *request.serial : *fromBlock;
        m_fromBlock = fromBlock.has_value();
        return m_claimedSerial;
    }
}

namespace {

// Any text other than "given" counts as claimed.
SerialUse::State StateOf(const std::string& state) {
    return state == "given" ? SerialUse::State::Given : SerialUse::State::Claimed;
}

class PlantClaimRegistry final : public SerialRegistry {
public:
    // Holds references to PlantFeed's members, so it sees the holder and serial as ClaimSerial
    // sets them. It must not outlive the feed.
    PlantClaimRegistry(const std::optional<ClaimHolder>& holder, const std::int32_t& serial)
        : m_holder(holder), m_serial(serial) {}

    std::optional<SerialUse> FindSerialUse(const SerialLookup& lookup) override {
        // Only the serial this feed claimed is known here; a lookup of any other serial finds
        // nothing.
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
    // Moved out first so that the member is empty whatever happens next. The clear is needed
    // because a moved-from vector's contents are unspecified.
    std::vector<JournalEntry> waiting = std::move(m_waiting);
    m_waiting.clear();
    // Example: with waiting ids a and b, it prints "The journal entries a, b wait in the local
    // journal; ...".
    const auto waits = [&](std::size_t from) {
        std::string ids;
        for (std::size_t i = from; i < waiting.size(); ++i)
            ids += (ids.empty() ? "" : ", ") + waiting[i].before.id;
        const bool one = waiting.size() - from == 1;
        m_err << "The journal entr" << (one ? "y " : "ies ") << ids << (one ? " waits" : " wait")
              << " in the local journal; 'telk-nonvol-cli journal push' sends "
              << (one ? "it" : "them") << " once the store can be reached.\n";
    };
    // When the claim failed, the store is not tried again. The failure is repeated and the entries
    // are left in the journal.
    if (m_outOfReach) {
        m_err << "telk-nonvol-cli: " << *m_outOfReach << '\n';
        if (m_unclaimed && m_fromBlock)
            m_err << "Serial " << m_claimedSerial
                  << " was taken from this station's block of serial numbers; the next push "
                     "claims it.\n";
        else if (m_unclaimed)
            m_err << "Serial " << m_claimedSerial
                  << " was checked against this station's journal alone; the next push claims "
                     "it and names any other board that got it meanwhile.\n";
        if (!waiting.empty()) waits(0);
        return;
    }
    // A store that was never opened means nothing was claimed or collected.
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
        // A store failure here leaves the entries in the journal for the next push.
        m_err << "telk-nonvol-cli: " << failure.what() << '\n';
        if (!waiting.empty()) waits(0);
    }
}

}  // namespace telk
