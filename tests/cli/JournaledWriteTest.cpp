#include <gmock/gmock.h>
#include <gtest/gtest.h>

#ifdef __unix__
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "CliRun.h"
#include "journal/BoardFileLocks.h"
#include "journal/Journal.h"
#include "json/RecordJson.h"
#include "nonvol/NonVolImage.h"
#include "platform/Utf8Path.h"
#include "simulator/BenchFile.h"
#include "support/ChildProcess.h"
#include "support/TempFolder.h"

namespace telk {
namespace {

namespace fs = std::filesystem;
using ::testing::AllOf;
using testing::CatalogueRecord;
using testing::CliResult;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using testing::RunCommandLine;

// A programmed three-relay board whose image keeps a padding byte of its own, as a board's
// memory may: a restore gives it back exactly.
NonVolImage BoardImage(std::int32_t serial = 4711) {
    NonVolImage image = ToImage(testing::ThreeRelayRecord(serial));
    image[59] = 0xAB;  // after the 39 characters of ID
    return image;
}

// Each test has its own bench and journal; slot 1 holds a programmed board.
class JournaledWrite : public ::testing::Test {
protected:
    void SetUp() override {
        Bench bench = DefaultBench();
        bench.slots[1]->image = BoardImage();
        bench.slots[1]->odometers = {12, 0, 7};
        SaveBench(BenchPath(), bench);
    }

    CliResult Run(std::vector<std::string> args, std::optional<fs::path> journal = {}) {
        args.insert(args.begin(), {"--bench", BenchPath().string(), "--journal",
                                   journal.value_or(JournalPath()).string()});
        return RunCommandLine(std::move(args));
    }

    fs::path BenchPath() const { return m_folder / "bench.json"; }
    fs::path JournalPath() const { return m_folder / "journal.jsonl"; }
    fs::path File(const std::string& name) const { return m_folder / name; }
    BoardState Board() const { return LoadBench(BenchPath()).slots[1].value(); }

    std::vector<JournalEntry> Entries() const {
        const JournalReading reading = ReadJournal(JournalPath());
        EXPECT_THAT(reading.warnings, ::testing::IsEmpty());
        return reading.entries;
    }

    void WriteRecord(const std::string& name, const NonVolRecord& record) {
        testing::WriteBytes(File(name), FormatJson(RecordToJson(record)));
    }

private:
    testing::TempFolder m_folder;
};

std::vector<std::string> CallNames(const JournalAfter& after) {
    std::vector<std::string> names;
    for (const JournalCall& call : after.calls) names.push_back(call.call);
    return names;
}

TEST_F(JournaledWrite, ProgramThenRestoreGivesBackTheExactEarlierImage) {
    ASSERT_EQ(Run({"program", "LX520A", "--serial", "300", "--revision", "1"}).status, 0);
    ASSERT_EQ(FromImage(Board().image).SerialNumber, 300);

    std::vector<JournalEntry> entries = Entries();
    ASSERT_EQ(entries.size(), 1u);
    const JournalEntry& program = entries[0];
    EXPECT_EQ(program.before.action, "program");
    EXPECT_EQ(program.before.model, "LX520A");
    EXPECT_EQ(program.before.slot, 1);
    EXPECT_EQ(program.before.resource, "VXI0::17::INSTR");
    EXPECT_EQ(program.before.before, BoardImage()) << "the board as it was, padding and all";
    EXPECT_EQ(program.SerialWritten(), 300);
    EXPECT_FALSE(program.before.odometersBefore) << "no erase follows";
    ASSERT_TRUE(program.after);
    EXPECT_EQ(program.after->result, "PASS");
    EXPECT_EQ(program.after->readBack, program.before.written);
    EXPECT_THAT(CallNames(*program.after),
                ElementsAre("ReadNonvol", "DownloadNonvol", "ReadNonvol", "GetOdometers"));

    const CliResult restore = Run({"restore", program.before.id});
    ASSERT_EQ(restore.status, 0) << restore.err;
    EXPECT_EQ(restore.out, "NonVol Load/Check Complete-PASS\n");
    EXPECT_EQ(Board().image, BoardImage());
    EXPECT_EQ(Board().odometers, (std::vector<std::int32_t>{12, 0, 7}));

    entries = Entries();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[1].before.action, "restore");
    EXPECT_EQ(entries[1].before.written, BoardImage());
    EXPECT_EQ(entries[1].Result(), "PASS");
}

TEST_F(JournaledWrite, RestoreRefusesABoardWithAnotherSerialUnlessForced) {
    ASSERT_EQ(Run({"program", "LX520A", "--serial", "300", "--revision", "1"}).status, 0);
    const std::string first = Entries().at(0).before.id;
    // Another board in the slot since, programmed with its own serial number.
    ASSERT_EQ(Run({"program", "LX520A", "--serial", "301", "--revision", "1"}).status, 0);
    const NonVolImage now = Board().image;

    const CliResult refused = Run({"restore", first});
    EXPECT_EQ(refused.status, 2);
    EXPECT_THAT(refused.err, AllOf(HasSubstr("301"), HasSubstr("300"), HasSubstr("--force")));
    EXPECT_EQ(Board().image, now);
    EXPECT_EQ(Entries().size(), 2u) << "a refused restore writes nothing";

    const CliResult unknown = Run({"restore", "0123456789abcdef"});
    EXPECT_EQ(unknown.status, 2);
    EXPECT_THAT(unknown.err, HasSubstr("0123456789abcdef"));

    const CliResult forced = Run({"restore", first, "--force"});
    ASSERT_EQ(forced.status, 0) << forced.err;
    EXPECT_EQ(Board().image, BoardImage());
}

// Each command that writes the board leaves one whole entry, whatever its verdict.
TEST_F(JournaledWrite, EveryWriteIsOneEntryWithItsResultAndCalls) {
    WriteRecord("record.json", CatalogueRecord("LX520A"));
    // The counts kept are those the erase clears: of the relays of the record it follows.
    std::vector<std::int32_t> programCounts(CatalogueRecord("LX520A").MaxRelays, 0);
    programCounts[0] = 12;
    programCounts[2] = 7;
    const struct {
        std::vector<std::string> args;
        bool downloadFails;
        int exit;
        const char* action;
        const char* result;
        bool writes;
        std::optional<std::vector<std::int32_t>> odometersBefore;
        std::vector<std::string> calls;
    } cases[] = {
        {{"write", File("record.json").string()},
         false,
         0,
         "write",
         "PASS",
         true,
         std::nullopt,
         {"ReadNonvol", "DownloadNonvol", "ReadNonvol", "GetOdometers"}},
        {{"program", "LX520A", "--serial", "5", "--revision", "1", "--erase-odometers"},
         false,
         0,
         "program",
         "PASS",
         true,
         programCounts,
         {"ReadNonvol", "GetOdometers", "DownloadNonvol", "ResetOdometers", "ReadNonvol",
          "GetOdometers", "GetOdometers"}},
        {{"erase-odometers"},
         false,
         0,
         "erase-odometers",
         "done",
         false,
         std::vector<std::int32_t>{12, 0, 7},
         {"ReadNonvol", "GetOdometers", "ResetOdometers", "GetOdometers"}},
        {{"program", "LX520A", "--serial", "5", "--revision", "1"},
         true,
         3,
         "program",
         "driver failure",
         true,
         std::nullopt,
         {"ReadNonvol", "DownloadNonvol", "ReadNonvol", "GetOdometers"}},
    };
    for (const auto& write : cases) {
        SCOPED_TRACE(write.args.front());
        SetUp();
        fs::remove(JournalPath());
        if (write.downloadFails) {
            Bench bench = LoadBench(BenchPath());
            bench.slots[1]->faults.download = -1073807339;
            SaveBench(BenchPath(), bench);
        }
        const CliResult result = Run(write.args);
        EXPECT_EQ(result.status, write.exit) << result.err;
        const std::vector<JournalEntry> entries = Entries();
        ASSERT_EQ(entries.size(), 1u);
        const JournalEntry& entry = entries[0];
        EXPECT_EQ(entry.before.action, write.action);
        EXPECT_EQ(entry.before.before, BoardImage());
        EXPECT_EQ(entry.before.written.has_value(), write.writes);
        EXPECT_EQ(entry.before.odometersBefore, write.odometersBefore);
        EXPECT_TRUE(entry.before.driver.simulator);
        EXPECT_EQ(entry.before.driver.path, PathToUtf8(BenchPath()));
        ASSERT_TRUE(entry.after);
        EXPECT_EQ(entry.after->result, write.result);
        EXPECT_EQ(CallNames(*entry.after), write.calls);
    }
}

TEST_F(JournaledWrite, AJournalThatCannotBeWrittenLeavesTheBoardUntouched) {
    // The journal's path is said as it is named, in UTF-8, whatever the boxes' code page.
    const fs::path folderJournal = BenchPath().parent_path() / fs::path(u8"j\u00F6urnal.jsonl");
    fs::create_directory(folderJournal);
    testing::WriteBytes(File("plain"), "a file, not a folder");
    const fs::path journals[] = {folderJournal, File("plain") / "journal.jsonl"};
    const std::vector<std::string> commands[] = {
        {"program", "LX520A", "--serial", "300", "--revision", "1", "--erase-odometers"},
        {"erase-odometers"},
    };
    const std::string bench = testing::ReadBytes(BenchPath());
    for (const fs::path& journal : journals) {
        for (const auto& command : commands) {
            SCOPED_TRACE(PathToUtf8(journal) + " " + command.front());
            const CliResult result = Run(command, journal);
            EXPECT_EQ(result.status, 2);
            // A journal whose folder is a file has no room for the board's lock either.
            EXPECT_THAT(result.err, AllOf(HasSubstr("Nothing was written to the board"),
                                          HasSubstr(PathToUtf8(journal.parent_path()))));
            EXPECT_EQ(testing::ReadBytes(BenchPath()), bench);
        }
    }
}

// Every field is checked, --verify-all or not: the three fields the check names keep their
// lines, and any other field the board did not keep makes the verdict FAIL with both values.
TEST_F(JournaledWrite, AFieldTheBoardAlteredOnWriteFailsTheCheck) {
    Bench bench = LoadBench(BenchPath());
    bench.slots[1]->faults.alterOnWrite = {{"HwRev", 9}, {"MaxVolts", 77}, {"SerialNumber", 99}};
    SaveBench(BenchPath(), bench);
    const NonVolRecord written = CatalogueRecord("LX520A");
    const std::string maxVolts = "MaxVolts: " + std::to_string(written.MaxVolts) + " -> 77";
    for (const bool verifyAll : {false, true}) {
        SCOPED_TRACE(verifyAll ? "--verify-all" : "no option");
        fs::remove(JournalPath());
        std::vector<std::string> program{"program", "LX520A", "--serial", "300", "--revision", "1"};
        if (verifyAll) program.push_back("--verify-all");
        const CliResult result = Run(program);
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.out,
                  "NonVol Load/Check Complete-FAIL\n"
                  "Serial No Loaded: 300, Serial No Read: 99\n" +
                      maxVolts + "\nHwRev: 1 -> 9\n");
        const std::vector<JournalEntry> entries = Entries();
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_EQ(entries[0].Result(), "FAIL");
        EXPECT_THAT(
            entries[0].after->differences,
            ElementsAre("Serial No Loaded: 300, Serial No Read: 99", maxVolts, "HwRev: 1 -> 9"));
    }
}

// A board whose record cannot be read first is not written: its earlier record could not be
// kept, so the write could never be undone. --force writes it all the same, and the journal
// says the earlier record is unknown and that the write was forced.
TEST_F(JournaledWrite, ABoardThatCannotBeReadFirstIsNotWrittenUnlessForced) {
    Bench bench = LoadBench(BenchPath());
    bench.slots[1]->faults.read = -1073807339;
    SaveBench(BenchPath(), bench);
    WriteRecord("record.json", CatalogueRecord("LX520A"));
    const std::string before = testing::ReadBytes(BenchPath());
    const std::vector<std::string> commands[] = {
        {"program", "LX520A", "--serial", "300", "--revision", "1"},
        {"write", File("record.json").string()},
    };
    for (const auto& command : commands) {
        SCOPED_TRACE(command.front());
        const CliResult refused = Run(command);
        EXPECT_EQ(refused.status, 3);
        EXPECT_THAT(refused.err,
                    AllOf(HasSubstr("Nothing was written to the board: the board's present "
                                    "record could not be read, so it could not be kept in the "
                                    "journal"),
                          HasSubstr("BFFF0015"), HasSubstr("--force")));
        EXPECT_EQ(testing::ReadBytes(BenchPath()), before);
    }
    EXPECT_FALSE(fs::exists(JournalPath())) << "nothing was begun";

    std::vector<std::string> forced = commands[0];
    forced.push_back("--force");
    const CliResult result = Run(forced);
    EXPECT_EQ(result.status, 3) << "the read-back fails as the read before did";
    EXPECT_EQ(FromImage(Board().image).SerialNumber, 300);
    const std::vector<JournalEntry> entries = Entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_FALSE(entries[0].before.before);
    EXPECT_EQ(entries[0].before.beforeStatus, -1073807339);
    EXPECT_THAT(entries[0].before.forced,
                ElementsAre(HasSubstr("the board's present record could not be read")));
}

// A restore goes back onto its own board only: an entry made on carrier 17 is refused on
// another carrier's board that happens to hold the same serial number, each mismatch named
// with both values, and nothing is written; --force overrides it and is journaled.
TEST_F(JournaledWrite, RestoreRefusesAnotherCarriersBoardNamingEachMismatch) {
    ASSERT_EQ(Run({"program", "LX520A", "--serial", "300", "--revision", "1"}).status, 0);
    const std::string id = Entries().at(0).before.id;

    Bench other = DefaultBench();
    other.address = "18";
    NonVolRecord lx412 = CatalogueRecord("LX412L");
    lx412.SerialNumber = 300;
    other.slots[1]->image = ToImage(lx412);
    SaveBench(File("other.json"), other);
    const std::vector<std::string> restore{
        "--bench",   File("other.json").string(), "--address", "18",
        "--journal", JournalPath().string(),      "restore",   id};
    const CliResult refused = RunCommandLine(restore);
    EXPECT_EQ(refused.status, 2);
    EXPECT_THAT(refused.err,
                AllOf(HasSubstr("Nothing was written to the board"),
                      HasSubstr("carrier resource: VXI0::18::INSTR now, VXI0::17::INSTR in the "
                                "entry"),
                      HasSubstr("bench file: " + PathToUtf8(File("other.json")) + " now, " +
                                PathToUtf8(BenchPath()) + " in the entry"),
                      HasSubstr("model: " + std::to_string(lx412.Model) + " now, " +
                                std::to_string(CatalogueRecord("LX520A").Model) + " in the entry"),
                      ::testing::Not(HasSubstr("serial number:")), HasSubstr("--force")));
    EXPECT_EQ(LoadBench(File("other.json")).slots[1]->image, ToImage(lx412));
    EXPECT_EQ(Entries().size(), 1u);

    std::vector<std::string> forced = restore;
    forced.push_back("--force");
    const CliResult result = RunCommandLine(forced);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(LoadBench(File("other.json")).slots[1]->image, BoardImage());
    const std::vector<JournalEntry> entries = Entries();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[1].before.forced.size(), 3u);
    EXPECT_THAT(entries[1].before.forced,
                ::testing::Each(HasSubstr("restored onto another board")));
}

// A reset clears every counter the board has, whatever its record says of its relays: all of
// them are journaled, before and after.
TEST_F(JournaledWrite, AnOdometerResetIsJournaledWhole) {
    const struct {
        std::int16_t relays;
        std::vector<std::int32_t> odometers;
        std::vector<std::int32_t> kept;
    } boards[] = {
        {-1, {12, 0, 7}, {12, 0, 7}},
        {2, {12, 0, 7, 0, 5}, {12, 0, 7, 0, 5}},
        {4, {12}, {12, 0, 0, 0}},
    };
    for (const auto& board : boards) {
        SCOPED_TRACE(board.relays);
        fs::remove(JournalPath());
        Bench bench = LoadBench(BenchPath());
        NonVolRecord record = FromImage(BoardImage());
        record.MaxRelays = board.relays;
        bench.slots[1]->image = ToImage(record);
        bench.slots[1]->odometers = board.odometers;
        SaveBench(BenchPath(), bench);

        const CliResult result = Run({"erase-odometers"});
        EXPECT_EQ(result.status, 0) << result.err;
        const std::vector<JournalEntry> entries = Entries();
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_EQ(entries[0].before.odometersBefore, board.kept);
        ASSERT_TRUE(entries[0].after);
        EXPECT_EQ(entries[0].after->odometersAfter,
                  std::vector<std::int32_t>(board.kept.size(), 0));
    }
}

// Counts the library cannot read are never journaled as zeros: an erase that cannot read them
// first erases nothing and names the call; forced, it journals them as unknown.
TEST_F(JournaledWrite, AnEraseWhoseCountsCannotBeReadErasesNothingUnlessForced) {
    Bench bench = LoadBench(BenchPath());
    bench.slots[1]->faults.getOdometers = -1073807339;
    SaveBench(BenchPath(), bench);
    const std::string before = testing::ReadBytes(BenchPath());
    const std::vector<std::string> commands[] = {
        {"erase-odometers"},
        {"program", "LX520A", "--serial", "300", "--revision", "1", "--erase-odometers"},
    };
    for (const auto& command : commands) {
        SCOPED_TRACE(command.back());
        const CliResult refused = Run(command);
        EXPECT_EQ(refused.status, 3);
        EXPECT_THAT(refused.err,
                    AllOf(HasSubstr("Nothing was written to the board: the board's relay "
                                    "odometers could not be read"),
                          HasSubstr("Failed reading the relay odometers, Error = BFFF0015"),
                          HasSubstr("--force")));
        EXPECT_EQ(testing::ReadBytes(BenchPath()), before);
    }
    EXPECT_FALSE(fs::exists(JournalPath())) << "nothing was begun";

    const CliResult forced = Run({"erase-odometers", "--force", "--json"});
    EXPECT_EQ(forced.status, 0) << forced.err;
    EXPECT_TRUE(nlohmann::json::parse(forced.out).at("odometersBefore").is_null());
    EXPECT_THAT(Board().odometers, ::testing::Each(0));
    const std::vector<JournalEntry> entries = Entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_FALSE(entries[0].before.odometersBefore) << "unknown, not zeros";
    EXPECT_THAT(entries[0].before.forced,
                ElementsAre(HasSubstr("relay odometers could not be read")));
}

TEST_F(JournaledWrite, DryRunPrintsWhatWouldChangeAndWritesNothing) {
    NonVolRecord record = FromImage(BoardImage());
    record.SerialNumber = 300;
    record.RelayMap[3] = 5;
    WriteRecord("record.json", record);
    const std::string bench = testing::ReadBytes(BenchPath());

    const int relayWas = FromImage(BoardImage()).RelayMap[3];
    ASSERT_NE(relayWas, 5);

    // As diff does: 1 when something would change, 0 when nothing would.
    const CliResult write = Run({"write", File("record.json").string(), "--dry-run"});
    EXPECT_EQ(write.status, 1) << write.err;
    EXPECT_EQ(write.out,
              "SerialNumber: 4711 -> 300\nRelayMap[3]: " + std::to_string(relayWas) + " -> 5\n");

    const CliResult program =
        Run({"program", "LX520A", "--serial", "4711", "--revision", "1", "--dry-run"});
    EXPECT_EQ(program.status, 1) << program.err;
    EXPECT_THAT(program.out, HasSubstr("MaxRelays: 3 -> "));
    EXPECT_THAT(program.out, ::testing::Not(HasSubstr("SerialNumber")));

    WriteRecord("board.json", FromImage(BoardImage()));
    const CliResult same = Run({"write", File("board.json").string(), "--dry-run"});
    EXPECT_EQ(same.status, 0) << same.err;
    EXPECT_EQ(same.out, "No field would change.\n");

    const CliResult json = Run({"write", File("record.json").string(), "--dry-run", "--json"});
    EXPECT_EQ(json.status, 1) << json.err;
    EXPECT_EQ(nlohmann::json::parse(json.out).at("changes").at(0),
              nlohmann::json({{"field", "SerialNumber"}, {"board", 4711}, {"written", 300}}));

    EXPECT_EQ(testing::ReadBytes(BenchPath()), bench);
    EXPECT_FALSE(fs::exists(JournalPath()));
}

#ifdef __unix__

// The real program started as a shell starts it, on the fixture's bench and (unless `args`
// name another) journal, its standard error kept in `err` as it is written.
pid_t StartProgram(const fs::path& bench, const fs::path& journal, std::vector<std::string> args,
                   const fs::path& err) {
    args.insert(args.begin(),
                {TELK_CLI_PROGRAM, "--bench", bench.string(), "--journal", journal.string()});
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        const int errFile = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int nothing = open("/dev/null", O_WRONLY);
        if (errFile < 0 || nothing < 0 || dup2(errFile, STDERR_FILENO) < 0 ||
            dup2(nothing, STDOUT_FILENO) < 0)
            _exit(99);
        execv(TELK_CLI_PROGRAM, argv.data());
        _exit(98);
    }
    return child;
}

// Whether `file` came to hold `text` before `child` ended (it is not reaped) or a minute
// passed.
bool Said(const fs::path& file, const std::string& text, pid_t child) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (std::chrono::steady_clock::now() < deadline) {
        if (testing::ReadBytes(file).find(text) != std::string::npos) return true;
        siginfo_t info{};
        if (waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
            info.si_pid == child)
            return testing::ReadBytes(file).find(text) != std::string::npos;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

constexpr const char* kWaitNotice = "Waiting for the board in slot 1 of VXI0::17::INSTR";

// One board is one program's at a time on the whole machine, whatever journal each keeps: a
// program writing through another journal waits for the board as well.
TEST_F(JournaledWrite, ProgramsWithOtherJournalsWaitForTheSameBoard) {
    auto held = BoardFileLocks(nullptr).Lock("VXI0::17::INSTR", 1);
    fs::create_directory(File("elsewhere"));
    const pid_t program =
        StartProgram(BenchPath(), File("elsewhere") / "journal.jsonl",
                     {"program", "LX520A", "--serial", "300", "--revision", "1"}, File("err"));
    EXPECT_TRUE(Said(File("err"), kWaitNotice, program)) << testing::ReadBytes(File("err"));
    EXPECT_EQ(FromImage(Board().image).SerialNumber, 4711) << "nothing written while it waits";
    held.reset();
    EXPECT_EQ(testing::WaitChild(program), 0) << testing::ReadBytes(File("err"));
    EXPECT_EQ(FromImage(Board().image).SerialNumber, 300);
}

// A restore decides whether the board is the entry's from the read it makes under the board's
// lock: another program that holds the board meanwhile and puts another board's record on it
// is found, and the restore writes nothing over it.
TEST_F(JournaledWrite, RestoreDecidesUnderTheBoardsLock) {
    ASSERT_EQ(Run({"program", "LX520A", "--serial", "300", "--revision", "1"}).status, 0);
    const std::string id = Entries().at(0).before.id;
    auto held = BoardFileLocks(nullptr).Lock("VXI0::17::INSTR", 1);
    const pid_t restore = StartProgram(BenchPath(), JournalPath(), {"restore", id}, File("err"));
    EXPECT_TRUE(Said(File("err"), kWaitNotice, restore)) << testing::ReadBytes(File("err"));
    // The other program's write, while it holds the board.
    Bench bench = LoadBench(BenchPath());
    NonVolRecord other = FromImage(bench.slots[1]->image);
    other.SerialNumber = 301;
    bench.slots[1]->image = ToImage(other);
    SaveBench(BenchPath(), bench);
    held.reset();

    EXPECT_EQ(testing::WaitChild(restore), 2) << testing::ReadBytes(File("err"));
    EXPECT_THAT(testing::ReadBytes(File("err")),
                HasSubstr("serial number: 301 now, 300 in the entry"));
    EXPECT_EQ(FromImage(Board().image).SerialNumber, 301);
    EXPECT_EQ(Entries().size(), 1u);
}

// A file-size limit (ulimit -f) that the journal's end line would pass once ended the program
// between the board's write and its verdict, with half a line in the journal. The verdict is
// printed, the journal keeps whole lines only, and what could not be journaled is said.
TEST_F(JournaledWrite, AFileSizeLimitNeitherEndsTheProgramNorTearsALine) {
    // A journal of a few writes, larger than the bench file (under the same limit), and the
    // sizes of the two lines of one more write, taken back.
    for (const char* serial : {"300", "301", "302", "303"})
        ASSERT_EQ(Run({"program", "LX520A", "--serial", serial, "--revision", "1"}).status, 0);
    const std::string lines = testing::ReadBytes(JournalPath());
    std::size_t endOfThird = 0;
    for (int line = 0; line < 6; ++line) endOfThird = lines.find('\n', endOfThird) + 1;
    const std::size_t lastBegin = lines.find('\n', endOfThird) + 1 - endOfThird;
    const std::size_t lastEnd = lines.size() - endOfThird - lastBegin;
    testing::WriteBytes(JournalPath(), lines.substr(0, endOfThird));
    const std::size_t beginLine = endOfThird + lastBegin;
    const rlim_t limit = beginLine + lastEnd / 2;  // the begin line and half the end line
    ASSERT_LT(fs::file_size(BenchPath()), limit) << "the bench itself must fit";

    std::string journal = JournalPath().string();
    std::string bench = BenchPath().string();
    std::string out = File("out").string();
    std::string err = File("err").string();
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        const rlimit fileSize{limit, limit};
        const int outFile = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int errFile = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (outFile < 0 || errFile < 0 || dup2(outFile, STDOUT_FILENO) < 0 ||
            dup2(errFile, STDERR_FILENO) < 0 || setrlimit(RLIMIT_FSIZE, &fileSize) != 0)
            _exit(99);
        std::signal(SIGXFSZ, SIG_DFL);  // as a shell starts it
        execl(TELK_CLI_PROGRAM, TELK_CLI_PROGRAM, "--bench", bench.c_str(), "--journal",
              journal.c_str(), "program", "LX520A", "--serial", "304", "--revision", "1",
              static_cast<char*>(nullptr));
        _exit(98);
    }
    const int status = testing::WaitChild(child);
    EXPECT_LT(status, 128) << "128 + n is signal n; " << testing::ReadBytes(File("err"));
    EXPECT_EQ(testing::ReadBytes(File("out")), "NonVol Load/Check Complete-PASS\n");
    EXPECT_THAT(testing::ReadBytes(File("err")),
                HasSubstr("The board was written, but its journal entry could not be ended"));
    EXPECT_EQ(FromImage(Board().image).SerialNumber, 304);
    const std::string kept = testing::ReadBytes(JournalPath());
    EXPECT_EQ(kept.size(), beginLine) << "the begin line whole, nothing of the end line";
    const std::vector<JournalEntry> entries = Entries();
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_FALSE(entries[3].after);
}

// Six command lines, one a slot, programming at once through one bench and one journal.
TEST_F(JournaledWrite, SixProgramsInParallelLeaveSixWholeEntries) {
    std::vector<pid_t> children;
    for (int slot = 0; slot < 6; ++slot) {
        children.push_back(testing::StartChild([this, slot] {
            return Run({"--slot", std::to_string(slot), "program", "LX520A", "--serial",
                        std::to_string(100 + slot), "--revision", "1"})
                .status;
        }));
    }
    for (const pid_t child : children) EXPECT_EQ(testing::WaitChild(child), 0);

    std::set<int> slots;
    std::set<std::int32_t> serials;
    for (const JournalEntry& entry : Entries()) {
        ASSERT_TRUE(entry.after) << entry.before.id;
        EXPECT_EQ(entry.after->result, "PASS");
        EXPECT_EQ(entry.SerialWritten(), 100 + entry.before.slot);
        slots.insert(entry.before.slot);
        serials.insert(*entry.SerialWritten());
    }
    EXPECT_EQ(slots, (std::set<int>{0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(serials.size(), 6u);
}

// Sixteen command lines on two slots: each write holds its board from the read before it to
// its journal's end, so every entry's earlier record is what the one before it wrote, and no
// two entries claim the same earlier record.
TEST_F(JournaledWrite, SixteenWritersOnTwoSlotsEachFindWhatTheOneBeforeWrote) {
    Bench bench = LoadBench(BenchPath());
    bench.slots[2] = bench.slots[1];
    SaveBench(BenchPath(), bench);
    std::vector<pid_t> children;
    for (int writer = 0; writer < 16; ++writer) {
        children.push_back(testing::StartChild([this, writer] {
            return Run({"--slot", std::to_string(1 + writer % 2), "program", "LX520A", "--serial",
                        std::to_string(1000 + writer), "--revision", "1"})
                .status;
        }));
    }
    for (const pid_t child : children) EXPECT_EQ(testing::WaitChild(child), 0);

    std::map<int, NonVolImage> last{{1, BoardImage()}, {2, BoardImage()}};
    std::set<std::string> claimed;
    const std::vector<JournalEntry> entries = Entries();
    ASSERT_EQ(entries.size(), 16u);
    for (const JournalEntry& entry : entries) {
        SCOPED_TRACE(entry.before.id);
        ASSERT_TRUE(entry.before.before);
        EXPECT_EQ(*entry.before.before, last[entry.before.slot]);
        EXPECT_TRUE(
            claimed.insert(std::to_string(entry.before.slot) + ImageHex(*entry.before.before))
                .second);
        last[entry.before.slot] = entry.before.written.value();
        EXPECT_EQ(entry.Result(), "PASS");
    }
    EXPECT_EQ(Board().image, last[1]);
}

#endif  // __unix__

}  // namespace
}  // namespace telk
