/*
 * Runs the plant-store subcommands: creating the store's table, pushing the local journal's unsent
 * entries, auditing the store for gaps and serials given twice, and printing the store's history.
 * Each command first opens the store from the configured connection. A missing connection or a
 * setup error is an input error, while a failure talking to the store is a store error. Push hands
 * the journal's unsent entries to the store in batches and gathers every batch's counts, refusals
 * and conflicts into one PlantPush, which sets the exit status. PlantHistoryCommand reports its
 * failures by throwing rather than writing to `err`.
 */
#include "cli/JournalCommand.h"

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "cli/BoardSession.h"
#include "cli/Cli.h"
#include "cli/CliJson.h"
#include "cli/CommandFailure.h"
#include "cli/HistoryCommand.h"
#include "journal/BoardWriteJournal.h"
#include "journal/Journal.h"
#include "journal/JournalIndex.h"
#include "journal/PlantStore.h"

namespace telk {
namespace {

// The configured store, checked; a missing or wrong setting is an input error said on `err`.
std::unique_ptr<PlantStore> OpenStore(const PlantStoreConfig& config, std::ostream& err) {
    // Checked before OpenPlantStore so that the message can name the setting source (`origin`)
    // that gives no connection.
    if (!config.connection) {
        err << "telk-nonvol-cli: no plant store is configured (" << config.origin
            << " names none); it takes a libpq connection string such as "
               "\"host=plant-db dbname=telk user=station\"\n";
        return nullptr;
    }
    try {
        return OpenPlantStore(config);
    } catch (const PlantStoreSetupError& error) {
        err << "telk-nonvol-cli: " << error.what() << '\n';
        return nullptr;
    }
}

}  // namespace

int InitStoreCommand(const PlantStoreConfig& config, std::ostream& out, std::ostream& err,
                     bool json) {
    const auto store = OpenStore(config, err);
    if (!store) return kExitInput;
    // A store that opens but cannot create its schema is a store error, not the input error of a
    // missing or bad setting.
    try {
        store->CreateSchema();
    } catch (const PlantStoreFailure& failure) {
        err << "telk-nonvol-cli: " << failure.what() << '\n';
        return kExitStore;
    }
    if (json) {
        PrintJson(out, {{"status", kExitDone}, {"store", store->Where()}, {"table", kPlantTable}});
        return kExitDone;
    }
    out << "The plant store (" << store->Where() << ") has its table " << kPlantTable << ".\n";
    return kExitDone;
}

int PushCommand(const PlantStoreConfig& config, const std::filesystem::path& journal,
                std::ostream& out, std::ostream& err, bool json) {
    const auto store = OpenStore(config, err);
    if (!store) return kExitInput;
    // The journal's index says what the store lacks; it is sent a batch at a time, so that the
    // journal's size does not matter.
    constexpr std::size_t kBatch = 500;
    // Collects the results of every batch. If the store fails partway, its `sent` count is what
    // the failure message reports as already sent.
    PlantPush push;
    // Merges one batch's result into `push`. The return value tells SendUnsentEntries whether the
    // store accepted the whole batch.
    const auto send = [&](const std::vector<JournalEntry>& batch) {
        PlantPush sent = store->Push(batch);
        push.sent += sent.sent;
        push.already += sent.already;
        for (std::string& refusal : sent.refused) push.refused.push_back(std::move(refusal));
        for (std::string& conflict : sent.conflicts) push.conflicts.push_back(std::move(conflict));
        // A refused entry stays unsent in the index, so that the next push offers it again.
        return sent.refused.empty();
    };
    std::vector<std::string> warnings;
    // A journal that cannot be read is an input error. A store failure partway through is a store
    // error, and the batches sent before it stay sent.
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
    // Warnings from reading the journal come first, then each refusal and each conflict, one line
    // each.
    for (const std::string& warning : warnings) err << warning << '\n';
    for (const std::string& refusal : push.refused) err << "telk-nonvol-cli: " << refusal << '\n';
    for (const std::string& conflict : push.conflicts)
        err << "telk-nonvol-cli: " << conflict << '\n';
    // A refused entry is the store's failure; a serial on two boards is the plant's.
    const int status = !push.refused.empty()     ? kExitStore
                       : !push.conflicts.empty() ? kExitFail
                                                 : kExitDone;
    if (json) {
        // A "message" appears only when the status is not done. The "refused" and "conflicts"
        // arrays are always present, even when empty.
        nlohmann::ordered_json printed = {{"status", status}};
        if (!push.refused.empty())
            printed["message"] = "the plant store refused " + std::to_string(push.refused.size()) +
                                 (push.refused.size() == 1 ? " entry" : " entries");
        else if (!push.conflicts.empty())
            printed["message"] = std::to_string(push.conflicts.size()) +
                                 (push.conflicts.size() == 1 ? " entry" : " entries") +
                                 " gave a serial number another board holds";
        printed["store"] = store->Where();
        printed["sent"] = push.sent;
        printed["already"] = push.already;
        nlohmann::ordered_json refused = nlohmann::ordered_json::array();
        for (const std::string& refusal : push.refused) refused.push_back(JsonMessage(refusal));
        printed["refused"] = refused;
        nlohmann::ordered_json conflicts = nlohmann::ordered_json::array();
        for (const std::string& conflict : push.conflicts)
            conflicts.push_back(JsonMessage(conflict));
        printed["conflicts"] = conflicts;
        PrintJson(out, printed);
        return status;
    }
    // In text form, for example: "Sent 3 entries to the plant store (...); it held 2 already; it
    // refused 1."
    out << "Sent " << push.sent << (push.sent == 1 ? " entry" : " entries")
        << " to the plant store (" << store->Where() << "); it held " << push.already << " already";
    if (!push.refused.empty()) out << "; it refused " << push.refused.size();
    if (!push.conflicts.empty())
        out << "; " << push.conflicts.size() << " gave a serial number another board holds";
    out << ".\n";
    return status;
}

int AuditCommand(const PlantStoreConfig& config, const std::filesystem::path& journal,
                 const std::string& station, std::ostream& out, std::ostream& err) {
    const auto store = OpenStore(config, err);
    if (!store) return kExitInput;
    PlantAudit audit;
    // Both sequence numbers start at 0, so an empty journal adds no gap.
    std::int64_t local = 0;
    std::int64_t stored = 0;
    try {
        // Only store failures are caught here. Anything else thrown by these three reads leaves
        // the function.
        local = LastEntrySeq(journal);
        audit = store->Audit();
        stored = store->LastSeqOf(station);
    } catch (const PlantStoreFailure& failure) {
        err << "telk-nonvol-cli: " << failure.what() << '\n';
        return kExitStore;
    }
    // The store cannot know of entries after the last one it holds; this station's journal can.
    if (local > stored)
        audit.gaps.push_back(station + ": " +
                             (local == stored + 1 ? "entry " + std::to_string(local)
                                                  : "entries " + std::to_string(stored + 1) +
                                                        " to " + std::to_string(local)) +
                             ", in this station's journal ('journal push' sends them)");
    for (const std::string& gap : audit.gaps)
        out << "Missing from the plant store: " << gap << '\n';
    for (const std::string& conflict : audit.conflicts) out << "Given twice: " << conflict << '\n';
    if (audit.gaps.empty() && audit.conflicts.empty()) {
        out << "The plant store (" << store->Where()
            << ") lacks no numbered entry of any station and holds no serial number given "
               "twice.\n";
        return kExitDone;
    }
    // Any gap or conflict makes the audit fail with kExitFail.
    return kExitFail;
}

int PlantHistoryCommand(const PlantStoreConfig& config, const HistoryFilter& filter,
                        HistoryForm form, std::ostream& out, std::ostream& err) {
    // Failures end the command as every command's do, one JSON document with --json.
    if (!config.connection)
        InputError("no plant store is configured (" + config.origin +
                   " names none); it takes a libpq connection string such as "
                   "\"host=plant-db dbname=telk user=station\"");
    // Unlike OpenStore, setup errors go through InputError and are not written to `err`, as the
    // comment above says.
    std::unique_ptr<PlantStore> store;
    try {
        store = OpenPlantStore(config);
    } catch (const PlantStoreSetupError& error) {
        InputError(error.what());
    }
    // Adapts ReadHistory to the HistorySource shape, so PrintHistory prints the plant store just
    // as it prints a journal. The filter reaches both the store and PrintHistory.
    const auto source = [&](const std::function<void(const JournalEntry&)>& take,
                            std::vector<std::string>& skipped) {
        store->ReadHistory(filter, take, skipped);
    };
    try {
        PrintHistory(source, filter, form, out, err);
    } catch (const PlantStoreFailure& failure) {
        throw CommandFailure(kExitStore, failure.what());
    }
    return kExitDone;
}

}  // namespace telk
