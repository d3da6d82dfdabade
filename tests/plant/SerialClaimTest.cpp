#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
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
using testing::TempFolder;

/// A station of its own: bench, journal and station file (its name and [plant] settings; the
/// store itself comes from the tests' setting).
struct Station {
    explicit Station(const std::string& name, const std::string& plant = "") {
        testing::WriteBytes(Config(), "[station]\nname = " + name + "\n[plant]\n" + plant);
    }

    TempFolder folder;
    fs::path Journal() const { return folder / "journal.jsonl"; }
    fs::path Config() const { return folder / "station.ini"; }

    std::vector<std::string> Options() const {
        return {"--config",  Config().string(), "--bench", (folder / "bench.json").string(),
                "--journal", Journal().string()};
    }

    CliResult Run(std::vector<std::string> args) const {
        const std::vector<std::string> options = Options();
        args.insert(args.begin(), options.begin(), options.end());
        return RunCommandLine(std::move(args));
    }

    CliResult Program(const std::string& serial, int slot = 1,
                      const std::string& model = "LX520A") const {
        return Run({"--slot", std::to_string(slot), "program", model, "--serial", serial,
                    "--revision", "1"});
    }

    /// The command line of a program run in a process of its own.
    std::string ProgramLine(const std::string& serial, int slot) const {
        std::string line = TELK_CLI_PROGRAM;
        for (const std::string& option : Options()) line += " '" + option + "'";
        return line + " --slot " + std::to_string(slot) + " program LX520A --serial " + serial +
               " --revision 1";
    }

    std::vector<JournalEntry> Entries() const { return ReadJournal(Journal()).entries; }
};

/// Runs each command line in a process of its own, all at once; their exit statuses and
/// outputs (standard output and error together), in order.
struct AtOnce {
    std::vector<int> statuses;
    std::vector<std::string> outputs;
};

AtOnce RunAtOnce(const std::vector<std::string>& lines) {
    const TempFolder folder;
    std::string script;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string n = (folder / std::to_string(i)).string();
        script += "(" + lines[i] + " >" + n + ".out 2>&1; echo $? >" + n + ".status) &\n";
    }
    script += "wait\n";
    testing::WriteBytes(folder / "run.sh", script);
    EXPECT_EQ(std::system(("sh " + (folder / "run.sh").string()).c_str()), 0);
    AtOnce result;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string n = (folder / std::to_string(i)).string();
        result.statuses.push_back(std::stoi(testing::ReadBytes(n + ".status")));
        result.outputs.push_back(testing::ReadBytes(n + ".out"));
    }
    return result;
}

class SerialClaims : public PlantTest {
protected:
    void SetUp() override {
        PlantTest::SetUp();
        Admin().Exec("DROP TABLE IF EXISTS telk_nonvol_claims");
        const CliResult init = RunCommandLine({"journal", "init-store"});
        ASSERT_EQ(init.status, 0) << init.err;
    }

    long Claims(const std::string& where) {
        const PgRows rows = Admin().Exec("SELECT count(*) FROM telk_nonvol_claims WHERE " + where);
        return std::stol(rows.rows.at(0).at(0).value());
    }
};

// The same serial typed at two slots of one station, or at two stations, at the same moment:
// one board gets it, the other write is refused naming who holds it, every round.
TEST_F(SerialClaims, TheSameSerialAtOnceGoesToOneBoard) {
    struct Case {
        const char* what;
        bool twoStations;
        bool store;  // without a store, the station's own journal decides
    };
    for (const Case& with : {Case{"one station, two slots, a store", false, true},
                             Case{"one station, two slots, no store", false, false},
                             Case{"two stations, one store", true, true}}) {
        SCOPED_TRACE(with.what);
        std::optional<PlantStoreConfigured> none;
        if (!with.store) none.emplace(std::nullopt);
        const Station first("line-1");
        const Station second("line-2");
        const Station& other = with.twoStations ? second : first;
        for (int round = 0; round < 20; ++round) {
            const std::string serial = std::to_string(7000 + round);
            const AtOnce run =
                RunAtOnce({first.ProgramLine(serial, 1), other.ProgramLine(serial, 2)});
            const int passed = (run.statuses[0] == 0) + (run.statuses[1] == 0);
            ASSERT_EQ(passed, 1) << "round " << round << ":\n"
                                 << run.outputs[0] << "\n"
                                 << run.outputs[1];
            const std::string& refused = run.outputs[run.statuses[0] == 0 ? 1 : 0];
            EXPECT_EQ(run.statuses[run.statuses[0] == 0 ? 1 : 0], 2) << refused;
            EXPECT_THAT(refused, AllOf(HasSubstr("serial " + serial), HasSubstr("line-"),
                                       HasSubstr("--allow-duplicate-serial")));
        }
        if (with.store) {
            EXPECT_EQ(Claims("state = 'given' AND serial BETWEEN 7000 AND 7019"), 20);
            EXPECT_EQ(Rows("result = 'PASS' AND serial_written BETWEEN 7000 AND 7019"), 20);
            Admin().Exec("DELETE FROM telk_nonvol_claims");
            Admin().Exec("DELETE FROM telk_nonvol_writes");
        }
    }
}

// A check that passed gave the serial whatever failed after it; a write still open or
// interrupted holds its serial; a download that failed gave nothing.
TEST_F(SerialClaims, WhatCountsAsGiven) {
    const Station first("line-1");
    const Station second("line-2");
    testing::WriteBytes(first.folder / "bench.json", R"({"address": "17", "slots": [
        {"slot": 1, "board": {"image": ")" + std::string(264, 'F') +
                                                         R"(", "odometers": [3],
            "faults": {"resetOdometers": -5}}},
        {"slot": 2, "board": {"image": ")" + std::string(264, 'F') +
                                                         R"(", "faults": {"download": -7}}},
        {"slot": 3, "board": {"image": ")" + std::string(264, 'F') +
                                                         R"("}}]})");

    const CliResult erased = first.Run({"--slot", "1", "program", "LX520A", "--serial", "100",
                                        "--revision", "1", "--erase-odometers"});
    ASSERT_EQ(erased.status, kExitPassThenDriver) << erased.err;
    const JournalEntry pass = first.Entries().back();
    EXPECT_EQ(pass.Result(), journal_result::kPass);
    ASSERT_TRUE(pass.after->laterFailure.has_value());
    EXPECT_THAT(*pass.after->laterFailure, HasSubstr("ResetOdometers"));
    EXPECT_EQ(first.Program("100", 3).status, 2);   // this station's journal
    EXPECT_EQ(second.Program("100", 1).status, 2);  // the plant store

    // A download the board refused leaves the serial free, at once, for any station.
    EXPECT_EQ(first.Program("200", 2).status, kExitDriver);
    EXPECT_EQ(Claims("serial = 200"), 0);
    EXPECT_EQ(second.Program("200", 2).status, 0);

    // An entry begun and never ended (a program killed mid-write), written as the journal
    // would have it: refused at this station, and claimed for it by the next push.
    JournalBefore open = testing::BeforeLine("00000000000000e1", 4, 7, 300);
    open.action = journal_action::kProgram;
    open.station = "line-1";
    AppendBefore(first.Journal(), open);
    const CliResult held = first.Program("300", 3);
    EXPECT_EQ(held.status, 2);
    EXPECT_THAT(held.err, AllOf(HasSubstr("open or interrupted"), HasSubstr("00000000000000e1")));
    const CliResult push = first.Run({"journal", "push"});
    EXPECT_EQ(push.status, 0) << push.err;
    EXPECT_EQ(Claims("serial = 300 AND entry = '00000000000000e1'"), 1);
    EXPECT_EQ(second.Program("300", 3).status, 2);
}

TEST_F(SerialClaims, ScopeModelGivesASerialOnceForEachModel) {
    const Station first("line-1", "serial_scope = model\n");
    const Station second("line-2", "serial_scope = model\n");
    EXPECT_EQ(first.Program("400", 1).status, 0);
    const CliResult otherModel = second.Program("400", 2, "LXP210-S-20340-1");
    EXPECT_EQ(otherModel.status, 0) << otherModel.err;
    EXPECT_EQ(second.Program("400", 3).status, 2);
    EXPECT_EQ(first.Program("400", 4, "LXP210-S-20340-1").status, 2);
    EXPECT_EQ(Claims("serial = 400 AND state = 'given'"), 2);
}

// --serial next from two stations at once never gives one serial twice; the scope starts at
// first_serial.
TEST_F(SerialClaims, NextFromTwoStationsAtOnceIsNeverTheSameSerial) {
    const Station first("line-1", "first_serial = 5000\n");
    const Station second("line-2", "first_serial = 5000\n");
    const auto loop = [](const Station& station) {
        std::string line = "for i in 1 2 3 4 5 6 7 8 9 10; do ";
        line += station.ProgramLine("next", 1) + " || exit 1; done";
        return "(" + line + ")";
    };
    const AtOnce run = RunAtOnce({loop(first), loop(second)});
    ASSERT_EQ(run.statuses, (std::vector<int>{0, 0})) << run.outputs[0] << run.outputs[1];
    std::set<std::int32_t> serials;
    for (const Station* station : {&first, &second})
        for (const JournalEntry& entry : station->Entries()) {
            EXPECT_EQ(entry.Result(), journal_result::kPass);
            serials.insert(entry.SerialWritten().value());
        }
    EXPECT_EQ(serials.size(), 20u);
    EXPECT_GE(*serials.begin(), 5000);
    EXPECT_THAT(run.outputs[0], HasSubstr("Serial 50"));
    EXPECT_EQ(Claims("state = 'given' AND serial >= 5000"), 20);
}

// With the store out of reach a typed serial is checked against the station's journal alone
// and marked unclaimed; the push claims it and names the board that got it meanwhile.
TEST_F(SerialClaims, AStoreOutOfReachLeavesTheClaimToThePush) {
    const Station first("line-1");
    const Station second("line-2");
    const Station strict("line-3", "offline = refuse\n");
    PlantServer::Pause();
    const CliResult offline = first.Program("600");
    const CliResult next = first.Program("next", 2);
    const CliResult refused = strict.Program("601");
    PlantServer::Resume();
    m_admin.reset();

    EXPECT_EQ(offline.status, 0) << offline.err;
    EXPECT_THAT(offline.err, AllOf(HasSubstr("cannot be reached"),
                                   HasSubstr("checked against this station's journal alone")));
    ASSERT_EQ(first.Entries().size(), 1u);
    EXPECT_TRUE(first.Entries()[0].before.unclaimed);
    EXPECT_EQ(next.status, kExitStore);
    EXPECT_THAT(next.err, HasSubstr("--serial next"));
    EXPECT_EQ(refused.status, kExitStore);
    EXPECT_THAT(refused.err, HasSubstr("offline = refuse"));
    EXPECT_TRUE(strict.Entries().empty());

    ASSERT_EQ(second.Program("600", 2).status, 0);
    const CliResult push = first.Run({"journal", "push"});
    EXPECT_EQ(push.status, kExitFail);
    EXPECT_THAT(push.err, AllOf(HasSubstr("serial 600"), HasSubstr(first.Entries()[0].before.id),
                                HasSubstr(second.Entries()[0].before.id)));
    EXPECT_EQ(Rows("serial_written = 600"), 2);  // both boards are in the store, for the record
}

// A station holding a block of serials goes on with --serial next while the store is out of
// reach, and never takes a serial of the block it already gave.
TEST_F(SerialClaims, ABlockOfSerialsCarriesNextThroughAnOutage) {
    const Station station("line-1", "first_serial = 900\nserial_block = 3\n");
    const Station other("line-2", "first_serial = 900\n");
    const CliResult online = station.Program("next", 1);
    ASSERT_EQ(online.status, 0) << online.err;
    EXPECT_THAT(online.out, HasSubstr("Serial 900"));
    EXPECT_THAT(other.Program("next", 1).out, HasSubstr("Serial 903"));  // past the block

    PlantServer::Pause();
    const CliResult first = station.Program("next", 2);
    const CliResult second = station.Program("next", 3);
    const CliResult none = station.Program("next", 4);
    PlantServer::Resume();
    m_admin.reset();
    EXPECT_EQ(first.status, 0) << first.err;
    EXPECT_THAT(first.out, HasSubstr("Serial 901"));
    EXPECT_THAT(first.err, HasSubstr("block"));
    EXPECT_THAT(second.out, HasSubstr("Serial 902"));
    EXPECT_EQ(none.status, kExitStore);
    EXPECT_THAT(none.err, HasSubstr("block has none left"));

    const CliResult push = station.Run({"journal", "push"});
    EXPECT_EQ(push.status, 0) << push.err;
    EXPECT_EQ(Claims("serial BETWEEN 900 AND 903 AND state = 'given'"), 4);
}

// Entries are numbered per station across rotations; the audit finds a row removed from the
// store, the entries the store never got, and a serial given to two boards.
TEST_F(SerialClaims, TheAuditFindsWhatTheStoreLacks) {
    const Station first("line-1", "");
    testing::WriteBytes(first.Config(), "[station]\nname = line-1\n[journal]\nrotate_mb = 0\n");
    for (int serial = 1000; serial < 1004; ++serial)
        ASSERT_EQ(first.Program(std::to_string(serial), 1 + serial % 4).status, 0);
    std::vector<std::int64_t> numbers;
    for (const JournalEntry& entry : first.Entries()) numbers.push_back(entry.before.seq.value());
    EXPECT_EQ(numbers, (std::vector<std::int64_t>{1, 2, 3, 4}));
    // A journal rotated away keeps the count going.
    fs::rename(first.Journal(), first.folder / "journal-20261217T080102Z.jsonl");
    ASSERT_EQ(first.Program("1004", 5).status, 0);
    EXPECT_EQ(first.Entries().back().before.seq, 5);

    const CliResult complete = first.Run({"journal", "audit"});
    EXPECT_EQ(complete.status, 0) << complete.out << complete.err;

    Admin().Exec("DELETE FROM telk_nonvol_writes WHERE seq IN (2, 5)");
    {
        const Station second("line-2");
        const PlantStoreConfigured none(std::nullopt);
        ASSERT_EQ(second.Program("1000", 1).status, 0);  // never claimed in the store
        JournalEntry entry = second.Entries().at(0);
        PlantStore store(PlantServer::Connection());
        store.Send(entry);
    }
    const CliResult audit = first.Run({"journal", "audit"});
    EXPECT_EQ(audit.status, kExitFail);
    EXPECT_THAT(audit.out, AllOf(HasSubstr("line-1: entry 2\n"), HasSubstr("line-1: entry 5,"),
                                 HasSubstr("serial 1000"), HasSubstr("line-2")));
}

// A store that does not answer (its tables locked by another session) holds a write no
// longer than its time limit, says so once, and the entry waits for the push.
TEST_F(SerialClaims, AStalledStoreHoldsAWriteOnlyForItsTimeLimit) {
    const Station station("line-1", "timeout = 1\n");
    for (const char* table : {"telk_nonvol_claims", "telk_nonvol_writes"}) {
        SCOPED_TRACE(table);
        PgConnection locker(Libpq::Load(), PlantServer::Connection());
        locker.Exec("BEGIN");
        locker.Exec(std::string("LOCK TABLE ") + table + " IN ACCESS EXCLUSIVE MODE");
        const auto start = std::chrono::steady_clock::now();
        const CliResult write = station.Program(table[12] == 'c' ? "700" : "701");
        const auto took = std::chrono::steady_clock::now() - start;
        locker.Exec("ROLLBACK");

        EXPECT_EQ(write.status, 0) << write.err;
        EXPECT_THAT(write.out, HasSubstr("PASS"));
        EXPECT_THAT(write.err, AllOf(HasSubstr("time limit is 1 s"), HasSubstr("journal push")));
        EXPECT_EQ(write.err.find("plant store"), write.err.rfind("plant store")) << write.err;
        // Unbounded before: the write waited as long as the lock was held.
        EXPECT_LT(took, std::chrono::seconds(20));
    }
    const CliResult push = station.Run({"journal", "push"});
    EXPECT_EQ(push.status, 0) << push.err;
    EXPECT_EQ(Rows("serial_written IN (700, 701)"), 2);
    EXPECT_EQ(Claims("serial IN (700, 701) AND state = 'given'"), 2);
}

// Every byte of a board's text reaches the store, and one entry the store refuses stops
// nothing after it.
TEST_F(SerialClaims, APushSendsEveryEntryItCanAndNamesTheOneRefused) {
    const Station station("line-1");
    JournalBefore bad = testing::BeforeLine("00000000000000f1", 1, 7, 801);
    bad.time = "2026-13-45T99:00:00.000Z";  // no time the server takes
    JournalBefore nul = testing::BeforeLine("00000000000000f2", 2, 7, 802);
    JournalAfter nulEnd = testing::PassLine(nul);
    nulEnd.result = journal_result::kFail;
    nulEnd.differences = {std::string("ID Loaded: 'A\0B', ID Read: ''", 30)};
    const JournalBefore good = testing::BeforeLine("00000000000000f3", 3, 7, 803);
    {
        std::ofstream journal(station.Journal(), std::ios::binary);
        journal << BeforeLineJson(bad).dump() << '\n'
                << AfterLineJson(testing::PassLine(bad)).dump() << '\n'
                << BeforeLineJson(nul).dump() << '\n'
                << AfterLineJson(nulEnd).dump() << '\n'
                << BeforeLineJson(good).dump() << '\n'
                << AfterLineJson(testing::PassLine(good)).dump() << '\n';
    }
    const CliResult push = station.Run({"journal", "push"});
    EXPECT_EQ(push.status, kExitStore);
    EXPECT_THAT(push.out, HasSubstr("Sent 2 entries"));
    EXPECT_THAT(push.err, HasSubstr("00000000000000f1"));
    EXPECT_THAT(push.err, Not(HasSubstr("00000000000000f2")));
    EXPECT_EQ(Rows("id IN ('00000000000000f2', '00000000000000f3')"), 2);

    const CliResult plant = RunCommandLine({"history", "--plant", "--serial", "802", "--json"});
    ASSERT_EQ(plant.status, 0) << plant.err;
    EXPECT_EQ(
        nlohmann::json::parse(plant.out).at("entries")[0]["differences"][0].get<std::string>(),
        nulEnd.differences[0]);
}

TEST_F(SerialClaims, PlantHistoryWithTheStoreOutOfReachIsAJsonFailure) {
    PlantServer::Pause();
    const CliResult history = RunCommandLine({"history", "--plant", "--json"});
    PlantServer::Resume();
    m_admin.reset();
    EXPECT_EQ(history.status, kExitStore);
    const auto document = nlohmann::json::parse(history.out);
    EXPECT_EQ(document["status"], kExitStore);
    EXPECT_THAT(document["message"].get<std::string>(), HasSubstr("cannot be reached"));
}

}  // namespace
}  // namespace telk
