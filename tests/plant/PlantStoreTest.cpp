/*
 * Drives the plant store, a PostgreSQL table that stations share, end to end. Each test builds
 * stations from temporary folders with their own bench and journal, and reads the table through
 * the fixture's own connection. The command line runs in this process, or as the real program when
 * stations must run at once. The fixture drops the tables before each test, so most tests start
 * with journal init-store. The tests check pushing, sending each write as it ends, writing while
 * the server is down, concurrent stations, the duplicate-serial guard, history --plant, and that
 * passwords never reach the output.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "PlantServer.h"
#include "cli/CliRun.h"
#include "journal/Journal.h"
#include "journal/JournalEntry.h"
#include "journal/JournalFixture.h"
#include "journal/PlantStore.h"
#include "support/TempFolder.h"

namespace telk {
namespace {

namespace fs = std::filesystem;
using ::testing::AllOf;
using testing::CliResult;
using ::testing::HasSubstr;
using ::testing::Not;
using testing::PlantServer;
using testing::PlantStoreConfigured;
using testing::PlantTest;
using testing::RunCommandLine;
using testing::ScopedEnvironment;
using testing::TempFolder;

/// A station: its own bench and journal, written through the command line in this process.
struct Station {
    // Each station's bench and journal live here, apart from every other station's.
    TempFolder folder;

    fs::path Journal() const { return folder / "journal.jsonl"; }

    // Puts this station's bench and journal paths ahead of the given arguments, so every
    // subcommand acts on its files.
    CliResult Run(std::vector<std::string> args) const {
        args.insert(args.begin(),
                    {"--bench", (folder / "bench.json").string(), "--journal", Journal().string()});
        return RunCommandLine(std::move(args));
    }

    // Programs an LX520A with the given serial at revision 1 in the given slot, through the full
    // command line.
    CliResult Program(int serial, int slot = 1) const {
        return Run({"--slot", std::to_string(slot), "program", "LX520A", "--serial",
                    std::to_string(serial), "--revision", "1"});
    }

    // The ids of the journal's entries, in journal order, taken from each entry's before line.
    std::vector<std::string> Ids() const {
        std::vector<std::string> ids;
        for (const JournalEntry& entry : ReadJournal(Journal()).entries)
            ids.push_back(entry.before.id);
        return ids;
    }
};

// An entry of another station, sent to the store as its own push would.
JournalEntry EntryOf(const std::string& station, const std::string& id, int slot,
                     std::optional<std::int32_t> before, std::int32_t written,
                     const char* result = journal_result::kPass,
                     const std::string& time = "2026-12-17T03:24:04.123Z") {
    // Builds the before and after lines with the test helpers, then sets the station, time and
    // result that another station would send.
    JournalBefore line = testing::BeforeLine(id, slot, before, written);
    line.station = station;
    line.time = time;
    JournalAfter after = testing::PassLine(line);
    after.result = result;
    return JournalEntry{line, after};
}

TEST_F(PlantTest, InitStoreMakesTheTableAndRunsAgainWithoutChange) {
    for (int run = 0; run < 2; ++run) {
        // Runs twice: the second init finds the table already there and must still succeed
        // quietly.
        const CliResult init = RunCommandLine({"journal", "init-store"});
        EXPECT_EQ(init.status, 0) << init.err;
        EXPECT_THAT(init.out, HasSubstr("telk_nonvol_writes"));
        EXPECT_EQ(init.err, "");  // the server's "already exists" notice is not shown
    }
    EXPECT_EQ(Rows(), 0);
}

TEST_F(PlantTest, PushSendsWhatTheStoreLacksAndAgainSendsNothing) {
    const Station station;
    {
        // While this is in scope no store is configured, so the three writes stay in the journal;
        // the push below relies on the fixture's configuration once the block ends.
        const PlantStoreConfigured none(std::nullopt);  // journaled locally only
        for (int serial : {101, 102, 103}) ASSERT_EQ(station.Program(serial).status, 0);
    }
    ASSERT_EQ(RunCommandLine({"journal", "init-store"}).status, 0);

    const CliResult first = station.Run({"journal", "push"});
    EXPECT_EQ(first.status, 0) << first.err;
    EXPECT_THAT(first.out, HasSubstr("Sent 3 entries"));
    // The journal's index knows what the store holds: nothing is offered again.
    const CliResult again = station.Run({"journal", "push"});
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_THAT(again.out, AllOf(HasSubstr("Sent 0 entries"), HasSubstr("held 0 already")));
    // An index built again knows nothing sent: every entry is offered, and the store keeps one
    // of each.
    ASSERT_EQ(station.Run({"journal", "reindex"}).status, 0);
    const CliResult reindexed = station.Run({"journal", "push"});
    // After reindex all three entries are offered again, the store reports that it holds them, and
    // the row count stays 3.
    EXPECT_THAT(reindexed.out, AllOf(HasSubstr("Sent 0 entries"), HasSubstr("held 3 already")));

    EXPECT_EQ(Rows(), 3);
    for (const std::string& id : station.Ids())
        EXPECT_EQ(Rows("id = '" + id + "' AND result = 'PASS' AND station <> ''"), 1) << id;
    // For serial 102, the row holds the serial and image from before, a read-back equal to the
    // written image, and an end time.
    EXPECT_EQ(
        Rows("serial_written = 102 AND serial_before IS NOT NULL AND image_before IS NOT NULL "
             "AND image_read_back = image_written AND finished IS NOT NULL"),
        1);
}

TEST_F(PlantTest, AJournalLongerThanOneBatchIsSentWhole) {
    // 1201 entries: two full batches of the push and a part of one.
    const Station station;
    {
        std::ofstream journal(station.Journal(), std::ios::binary);
        for (int n = 0; n < 1201; ++n) {
            // Slots run from 1 to 6 through n % 6, and the written serials run from 10000 to
            // 11200, the range counted at the end.
            const JournalBefore before =
                testing::BeforeLine("entry-" + std::to_string(n), 1 + n % 6, 7, 10000 + n);
            // Each entry is a before line followed by its after line, as the journal holds them.
            journal << BeforeLineJson(before).dump() << '\n'
                    << AfterLineJson(testing::PassLine(before)).dump() << '\n';
        }
    }
    ASSERT_EQ(RunCommandLine({"journal", "init-store"}).status, 0);

    const CliResult first = station.Run({"journal", "push"});
    EXPECT_EQ(first.status, 0) << first.err;
    EXPECT_THAT(first.out, HasSubstr("Sent 1201 entries"));
    const CliResult again = station.Run({"journal", "push"});
    EXPECT_THAT(again.out, AllOf(HasSubstr("Sent 0 entries"), HasSubstr("held 0 already")));
    EXPECT_EQ(Rows("finished IS NOT NULL AND serial_written BETWEEN 10000 AND 11200"), 1201);
}

TEST_F(PlantTest, EachWriteIsSentAsItEnds) {
    ASSERT_EQ(RunCommandLine({"journal", "init-store"}).status, 0);
    const Station station;
    const CliResult write = station.Program(4711, 2);
    EXPECT_EQ(write.status, 0) << write.err;
    EXPECT_EQ(write.err, "");
    // The write alone put the row there, with no push.
    EXPECT_EQ(Rows("slot = 2 AND serial_written = 4711 AND id = '" + station.Ids().at(0) + "'"), 1);
}

TEST_F(PlantTest, AWriteWhileTheServerIsDownPassesAndIsPushedLater) {
    ASSERT_EQ(RunCommandLine({"journal", "init-store"}).status, 0);
    const Station station;
    PlantServer::Pause();
    const CliResult write = station.Program(5150);
    // Asked while the server is paused, history --plant must fail with kExitStore.
    const CliResult plantHistory = RunCommandLine({"history", "--plant"});
    PlantServer::Resume();
    // Rows below then opens a fresh connection through Admin.
    m_admin.reset();  // its connection went with the server

    EXPECT_EQ(write.status, 0);
    EXPECT_THAT(write.out, HasSubstr("PASS"));
    const std::string id = station.Ids().at(0);
    // The warning names the entry left waiting and the push that will send it.
    EXPECT_THAT(write.err, AllOf(HasSubstr("cannot be reached"), HasSubstr(id), HasSubstr("waits"),
                                 HasSubstr("journal push")));
    EXPECT_EQ(plantHistory.status, kExitStore);
    // Nothing reached the table while the server was paused.
    EXPECT_EQ(Rows(), 0);

    const CliResult push = station.Run({"journal", "push"});
    EXPECT_EQ(push.status, 0) << push.err;
    EXPECT_THAT(push.out, HasSubstr("Sent 1 entry"));
    EXPECT_EQ(Rows("id = '" + id + "' AND serial_written = 5150"), 1);
}

TEST_F(PlantTest, TwoStationsWritingAndPushingAtOnceLoseAndDoubleNothing) {
    ASSERT_EQ(RunCommandLine({"journal", "init-store"}).status, 0);
    const Station first;
    const Station second;
    // Each station writes five boards (each sent as it ends) and pushes after each, the two at
    // the same time, through the program itself.
    const auto loop = [](const Station& station, int serialBase) {
        // The real program runs here because the two stations must run as separate processes at
        // the same time.
        const std::string cli = std::string(TELK_CLI_PROGRAM) + " --bench " +
                                (station.folder / "bench.json").string() + " --journal " +
                                station.Journal().string();
        // The slots $((i % 6)) are 1 to 5 and the serials are base + 1 to base + 5; any failing
        // command ends the loop with status 1.
        return "(for i in 1 2 3 4 5; do " + cli + " --slot $((i % 6)) program LX520A --serial $((" +
               std::to_string(serialBase) + " + i)) --revision 1 >/dev/null || exit 1; " + cli +
               " journal push >/dev/null || exit 1; done)";
    };
    // Both loops run in the background, and with set -e a nonzero status from either wait fails
    // the script and so the assertion.
    const std::string both = "set -e; " + loop(first, 1000) + " & a=$!; " + loop(second, 2000) +
                             " & b=$!; wait $a; wait $b";
    // The script is wrapped in single quotes, so the paths it holds must contain none.
    ASSERT_EQ(std::system(("sh -c '" + both + "'").c_str()), 0);
    // And both push their whole journals once more, at once.
    const std::string cli = TELK_CLI_PROGRAM;
    const std::string pushes = cli + " --journal " + first.Journal().string() +
                               " journal push >/dev/null & " + cli + " --journal " +
                               second.Journal().string() + " journal push >/dev/null & wait";
    // Both whole journals are pushed again at once; the counts below show that nothing was
    // doubled.
    ASSERT_EQ(std::system(("sh -c '" + pushes + "'").c_str()), 0);

    // Five writes per station, and exactly one row per id.
    EXPECT_EQ(Rows(), 10);
    for (const Station* station : {&first, &second}) {
        ASSERT_EQ(station->Ids().size(), 5u);
        for (const std::string& id : station->Ids()) EXPECT_EQ(Rows("id = '" + id + "'"), 1);
    }
    EXPECT_EQ(Rows("serial_written BETWEEN 1001 AND 1005"), 5);
    EXPECT_EQ(Rows("serial_written BETWEEN 2001 AND 2005"), 5);
}

// A serial number given at one station is refused at another, whose own journal never saw it:
// the plant store is the guard's second source.
TEST_F(PlantTest, ASerialGivenAtAnotherStationIsRefusedUnlessAllowed) {
    ASSERT_EQ(RunCommandLine({"journal", "init-store"}).status, 0);
    const Station first;
    const Station second;
    const CliResult given = first.Program(4711);
    ASSERT_EQ(given.status, 0) << given.err;
    ASSERT_EQ(first.Ids().size(), 1u);

    // The same serial at another station and slot gives status 2, and the message names the first
    // write's slot, its id and the override flag.
    const CliResult refused = second.Program(4711, 3);
    EXPECT_EQ(refused.status, 2);
    EXPECT_THAT(refused.err,
                AllOf(HasSubstr("serial 4711 was programmed on"), HasSubstr("slot 1"),
                      HasSubstr(first.Ids()[0]), HasSubstr("--allow-duplicate-serial")));
    EXPECT_TRUE(second.Ids().empty()) << "nothing is journaled or written";

    const CliResult allowed = second.Run({"--slot", "3", "program", "LX520A", "--serial", "4711",
                                          "--revision", "1", "--allow-duplicate-serial"});
    EXPECT_EQ(allowed.status, 0) << allowed.err;
    ASSERT_EQ(second.Ids().size(), 1u);
    // The allowed write records the id of the earlier write it duplicates.
    EXPECT_EQ(ReadJournal(second.Journal()).entries[0].before.duplicateOf, first.Ids()[0]);
}

// The plant's history across stations, with history's own filters and forms.
TEST_F(PlantTest, HistoryPlantFiltersEveryStationsEntries) {
    PlantStore store(PlantServer::Connection());
    store.CreateSchema();
    // By their times b2 comes first, then a1, then b1, which differs from the order they are sent.
    store.Send(EntryOf("line-1", "00000000000000a1", 1, 5, 7, journal_result::kPass,
                       "2026-12-17T08:00:00.000Z"));
    store.Send(EntryOf("line-2", "00000000000000b1", 3, 9, 7, journal_result::kFail,
                       "2026-12-17T09:00:00.000Z"));
    store.Send(EntryOf("line-2", "00000000000000b2", 3, 7, 8, journal_result::kPass,
                       "2026-12-17T07:00:00.000Z"));

    const CliResult all = RunCommandLine({"history", "--plant"});
    ASSERT_EQ(all.status, 0) << all.err;
    // Oldest first, whichever station.
    const auto b2 = all.out.find("00000000000000b2");
    const auto a1 = all.out.find("00000000000000a1");
    const auto b1 = all.out.find("00000000000000b1");
    // npos is the largest value, so b2 < a1 and a1 < b1 also prove that those entries were found;
    // only b1 needs its own check.
    EXPECT_TRUE(b2 < a1 && a1 < b1 && b1 != std::string::npos) << all.out;
    EXPECT_THAT(all.out, AllOf(HasSubstr("line-1"), HasSubstr("line-2"), HasSubstr("FAIL")));

    // --serial matches the serial written: a1 and b1 wrote 7, while b2 only held 7 before and
    // wrote 8.
    const CliResult serial = RunCommandLine({"history", "--plant", "--serial", "7", "--json"});
    ASSERT_EQ(serial.status, 0) << serial.err;
    const auto list = nlohmann::json::parse(serial.out).at("entries");
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0]["id"], "00000000000000a1");
    EXPECT_EQ(list[0]["station"], "line-1");
    EXPECT_EQ(list[1]["id"], "00000000000000b1");
    EXPECT_EQ(list[1]["result"], "FAIL");
    EXPECT_FALSE(list[0]["readBack"].is_null());

    const CliResult slot = RunCommandLine({"history", "--plant", "--slot", "3"});
    ASSERT_EQ(slot.status, 0) << slot.err;
    EXPECT_THAT(slot.out, AllOf(HasSubstr("00000000000000b1"), HasSubstr("00000000000000b2"),
                                Not(HasSubstr("00000000000000a1"))));

    // The global --slot, given before the subcommand, combines with --serial: only b2 is in slot 3
    // with 8 written.
    const CliResult both = RunCommandLine({"--slot", "3", "history", "--plant", "--serial", "8"});
    EXPECT_THAT(both.out, AllOf(HasSubstr("00000000000000b2"), Not(HasSubstr("00000000000000b1"))));
}

// What the duplicate-serial guard asks the store: where serial S went onto a board that did
// not hold it already.
TEST_F(PlantTest, PassWritesOfSerialAreTheBoardsThatGotIt) {
    PlantStore store(PlantServer::Connection());
    store.CreateSchema();
    store.Send(EntryOf("line-1", "0000000000000001", 1, 5, 4711));     // a board got 4711
    store.Send(EntryOf("line-1", "0000000000000002", 1, 4711, 4711));  // the same board again
    store.Send(EntryOf("line-2", "0000000000000003", 2, 6, 4711, journal_result::kFail));
    store.Send(EntryOf("line-2", "0000000000000004", 3, 6, 4712));  // another serial
    store.Send(EntryOf("line-2", "0000000000000005", 4, std::nullopt, 4711, journal_result::kPass,
                       "2026-12-17T05:00:00.000Z"));  // a board whose record was not read

    // Only entries 1 and 5 count. Entry 2's board already held 4711, entry 3 failed and entry 4
    // wrote 4712; entry 5's record was not read, so it counts as not holding the serial.
    const std::vector<JournalEntry> writes = store.PassWritesOfSerial(4711);
    ASSERT_EQ(writes.size(), 2u);
    EXPECT_EQ(writes[0].before.id, "0000000000000001");
    EXPECT_EQ(writes[0].before.station, "line-1");
    EXPECT_EQ(writes[1].before.id, "0000000000000005");
    EXPECT_EQ(writes[1].before.slot, 4);
    EXPECT_TRUE(store.PassWritesOfSerial(9999).empty());
}

// An entry sent before its end (a push while the write ran, or a program that ended mid-write)
// takes its end later; nothing else of a kept entry changes.
TEST_F(PlantTest, AnEntryKeptWithoutItsEndTakesItOnce) {
    PlantStore store(PlantServer::Connection());
    store.CreateSchema();
    const JournalEntry entry = EntryOf("line-1", "00000000000000c1", 1, 5, 77);
    JournalEntry open = entry;
    // Without its after line, the entry reads as interrupted until its end arrives.
    open.after.reset();
    EXPECT_TRUE(store.Send(open));
    EXPECT_EQ(Rows("result = 'interrupted' AND after_line IS NULL"), 1);
    // true means the row changed: the end is taken once, and after that sending the full entry or
    // the open one again changes nothing.
    EXPECT_TRUE(store.Send(entry));
    EXPECT_FALSE(store.Send(entry));
    EXPECT_FALSE(store.Send(open));
    EXPECT_EQ(Rows("result = 'PASS' AND after_line IS NOT NULL"), 1);
    EXPECT_EQ(Rows(), 1);
}

TEST_F(PlantTest, AWrongPasswordIsNamedWithoutThePassword) {
    ASSERT_EQ(RunCommandLine({"journal", "init-store"}).status, 0);
    const Station station;
    // Points libpq at the password file that holds the wrong password, for the three commands
    // below.
    const ScopedEnvironment wrong("PGPASSFILE", (PlantServer::Folder() / "wrong-pgpass").string());
    const CliResult push = RunCommandLine({"journal", "push"});
    const CliResult write = station.Program(31);
    const CliResult history = RunCommandLine({"history", "--plant"});

    EXPECT_EQ(push.status, kExitStore);
    // The error names the role and the database from the connection string but, as the loop below
    // checks, no password.
    EXPECT_THAT(push.err, AllOf(HasSubstr("password authentication failed"),
                                HasSubstr("telk_station"), HasSubstr("dbname=telk_plant")));
    EXPECT_EQ(write.status, 0);  // the board's write never waits on the store
    EXPECT_THAT(write.err, AllOf(HasSubstr("password authentication failed"), HasSubstr("waits")));
    EXPECT_EQ(history.status, kExitStore);
    // Neither password may appear in any output, the right one included.
    for (const CliResult* result : {&push, &write, &history}) {
        for (const std::string& password :
             {PlantServer::Password(), PlantServer::WrongPassword()}) {
            EXPECT_THAT(result->out + result->err, Not(HasSubstr(password)));
        }
    }
}

TEST_F(PlantTest, APasswordFromTheEnvironmentWorksAndIsNeverShown) {
    // With the password file pointed at "none", only PGPASSWORD can supply a password; the fixture
    // left it unset.
    const ScopedEnvironment noFile("PGPASSFILE", (PlantServer::Folder() / "none").string());
    {
        const ScopedEnvironment password("PGPASSWORD", PlantServer::Password());
        EXPECT_EQ(RunCommandLine({"journal", "init-store"}).status, 0);
    }
    // A wrong password from the environment must fail with kExitStore and stay out of the output.
    const ScopedEnvironment wrong("PGPASSWORD", PlantServer::WrongPassword());
    const CliResult init = RunCommandLine({"journal", "init-store"});
    EXPECT_EQ(init.status, kExitStore);
    EXPECT_THAT(init.err + init.out, Not(HasSubstr(PlantServer::WrongPassword())));
}

// Once, init-store and push refused --json; a script now reads what they did, and why not.
TEST_F(PlantTest, InitStoreAndPushSayWhatTheyDidAsJson) {
    // As JSON, init-store reports its status and the table it made.
    const CliResult init = RunCommandLine({"journal", "init-store", "--json"});
    ASSERT_EQ(init.status, 0) << init.err;
    const nlohmann::json made = nlohmann::json::parse(init.out);
    EXPECT_EQ(made.at("status"), 0);
    EXPECT_EQ(made.at("table"), "telk_nonvol_writes");

    const Station station;
    {
        const PlantStoreConfigured none(std::nullopt);
        ASSERT_EQ(station.Program(201).status, 0);
    }
    const CliResult push = station.Run({"journal", "push", "--json"});
    ASSERT_EQ(push.status, 0) << push.err;
    const nlohmann::json sent = nlohmann::json::parse(push.out);
    EXPECT_EQ(sent.at("status"), 0);
    EXPECT_EQ(sent.at("sent"), 1);
    EXPECT_EQ(sent.at("already"), 0);
    // sent counts the one local entry, already is 0, and refused is an empty array.
    EXPECT_EQ(sent.at("refused"), nlohmann::json::array());

    const ScopedEnvironment wrong("PGPASSWORD", PlantServer::WrongPassword());
    const ScopedEnvironment noFile("PGPASSFILE", (PlantServer::Folder() / "none").string());
    // With both password sources wrong, the output still parses as JSON and carries kExitStore and
    // the server's reason.
    const CliResult refused = station.Run({"journal", "push", "--json"});
    EXPECT_EQ(refused.status, kExitStore);
    const nlohmann::json failed = nlohmann::json::parse(refused.out);
    EXPECT_EQ(failed.at("status"), kExitStore);
    EXPECT_THAT(failed.at("message").get<std::string>(), HasSubstr("password authentication"));
    EXPECT_THAT(refused.out, Not(HasSubstr(PlantServer::WrongPassword())));
}

}  // namespace
}  // namespace telk
