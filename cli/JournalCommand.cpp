#include "cli/JournalCommand.h"

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "cli/Cli.h"
#include "cli/HistoryCommand.h"
#include "journal/Journal.h"
#include "journal/JournalIndex.h"
#include "journal/PlantStore.h"

namespace telk {
namespace {

// The configured store, checked; a missing or wrong setting is an input error said on `err`.
std::unique_ptr<PlantStore> OpenStore(const PlantStoreConfig& config, std::ostream& err) {
    if (!config.connection) {
        err << "telk-nonvol-cli: no plant store is configured (" << config.origin
            << " names none); it takes a libpq connection string such as "
               "\"host=plant-db dbname=telk user=station\"\n";
        return nullptr;
    }
    try {
        return std::make_unique<PlantStore>(*config.connection);
    } catch (const PlantStoreSetupError& error) {
        err << "telk-nonvol-cli: " << error.what() << '\n';
        return nullptr;
    }
}

}  // namespace

int InitStoreCommand(const PlantStoreConfig& config, std::ostream& out, std::ostream& err) {
    const auto store = OpenStore(config, err);
    if (!store) return kExitInput;
    try {
        store->CreateSchema();
    } catch (const PlantStoreFailure& failure) {
        err << "telk-nonvol-cli: " << failure.what() << '\n';
        return kExitStore;
    }
    out << "The plant store (" << store->Where() << ") has its table " << kPlantTable << ".\n";
    return kExitDone;
}

int PushCommand(const PlantStoreConfig& config, const std::filesystem::path& journal,
                std::ostream& out, std::ostream& err) {
    const auto store = OpenStore(config, err);
    if (!store) return kExitInput;
    // The journal's index says what the store lacks; it is sent a batch at a time, so that the
    // journal's size does not matter.
    constexpr std::size_t kBatch = 500;
    PlantPush push;
    const auto send = [&](const std::vector<JournalEntry>& batch) {
        PlantPush sent = store->Push(batch);
        push.sent += sent.sent;
        push.already += sent.already;
        for (std::string& refusal : sent.refused) push.refused.push_back(std::move(refusal));
        return sent.refused.empty();
    };
    std::vector<std::string> warnings;
    try {
        warnings = SendUnsentEntries(journal, store->Where(), kBatch, send);
    } catch (const JournalError& error) {
        err << "telk-nonvol-cli: " << error.what() << '\n';
        return kExitInput;
    } catch (const PlantStoreFailure& failure) {
        err << "telk-nonvol-cli: " << failure.what() << "\nSent " << push.sent
            << (push.sent == 1 ? " entry" : " entries")
            << " before that; the entries not sent wait in the journal. Run the push again "
               "once the store can be reached.\n";
        return kExitStore;
    }
    for (const std::string& warning : warnings) err << warning << '\n';
    for (const std::string& refusal : push.refused) err << "telk-nonvol-cli: " << refusal << '\n';
    out << "Sent " << push.sent << (push.sent == 1 ? " entry" : " entries")
        << " to the plant store (" << store->Where() << "); it held " << push.already << " already";
    if (!push.refused.empty()) out << "; it refused " << push.refused.size();
    out << ".\n";
    return push.refused.empty() ? kExitDone : kExitStore;
}

int PlantHistoryCommand(const PlantStoreConfig& config, const HistoryFilter& filter,
                        HistoryForm form, std::ostream& out, std::ostream& err) {
    const auto store = OpenStore(config, err);
    if (!store) return kExitInput;
    const auto source = [&](const std::function<void(const JournalEntry&)>& take,
                            std::vector<std::string>& skipped) {
        store->ReadHistory(filter, take, skipped);
    };
    try {
        PrintHistory(source, filter, form, out, err);
    } catch (const PlantStoreFailure& failure) {
        err << "telk-nonvol-cli: " << failure.what() << '\n';
        return kExitStore;
    }
    return kExitDone;
}

}  // namespace telk
