#include "cli/PlantFeed.h"

#include <ostream>
#include <utility>

namespace telk {

PlantFeed::PlantFeed(PlantStoreConfig config, std::ostream& err)
    : m_config(std::move(config)), m_err(err) {}

PlantFeed::~PlantFeed() = default;

std::function<void(const JournalEntry&)> PlantFeed::Receiver() {
    if (!m_config.connection) return {};
    if (!m_store) m_store = std::make_unique<PlantStore>(*m_config.connection);
    return [this](const JournalEntry& entry) { m_waiting.push_back(entry); };
}

namespace {

class PlantSerialRegistry final : public SerialRegistry {
public:
    PlantSerialRegistry(PlantStore& store, std::ostream& err) : m_store(store), m_err(err) {}

    std::optional<SerialUse> FindSerialUse(std::int32_t serial) override {
        std::vector<JournalEntry> writes;
        try {
            writes = m_store.PassWritesOfSerial(serial);
        } catch (const PlantStoreFailure& failure) {
            m_err << "telk-nonvol-cli: " << failure.what()
                  << "\nThe serial number was looked up in this station's journal only.\n";
            return std::nullopt;
        }
        if (writes.empty()) return std::nullopt;
        const JournalBefore& last = writes.back().before;
        return SerialUse{last.id, last.time, last.station, last.resource, last.slot};
    }

private:
    PlantStore& m_store;
    std::ostream& m_err;
};

}  // namespace

std::unique_ptr<SerialRegistry> PlantFeed::Registry() {
    if (!m_config.connection) return nullptr;
    if (!m_store) m_store = std::make_unique<PlantStore>(*m_config.connection);
    return std::make_unique<PlantSerialRegistry>(*m_store, m_err);
}

void PlantFeed::SendWaiting() {
    if (!m_store || m_waiting.empty()) return;
    std::vector<JournalEntry> waiting = std::move(m_waiting);
    m_waiting.clear();
    std::size_t sent = 0;
    try {
        for (const JournalEntry& entry : waiting) {
            m_store->Send(entry);
            ++sent;
        }
    } catch (const PlantStoreFailure& failure) {
        std::string ids;
        for (std::size_t i = sent; i < waiting.size(); ++i)
            ids += (ids.empty() ? "" : ", ") + waiting[i].before.id;
        const bool one = waiting.size() - sent == 1;
        m_err << "telk-nonvol-cli: " << failure.what() << "\nThe journal entr"
              << (one ? "y " : "ies ") << ids << (one ? " waits" : " wait")
              << " in the local journal; 'telk-nonvol-cli journal push' sends "
              << (one ? "it" : "them") << " once the store can be reached.\n";
    }
}

}  // namespace telk
