/*
 * Tests the station file given by --config together with the machine's own file, which the fixture
 * puts at system.ini in the same temporary folder and passes through CliPorts. Run calls RunCli
 * directly with a fixed clock and a counting waiter, and it captures standard output and error. It
 * adds only --config and --bench, so the journal location comes from the files. The tests check
 * the config command's report of each setting's value and source. They also check that refusals
 * come with status 2 and name file, line and key while the bench file stays uncreated. Keys that
 * the machine's file fixes may not be moved by the user's file or by the options.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "CliRun.h"
#include "journal/Journal.h"
#include "support/ScopedProcess.h"
#include "support/TempFolder.h"

namespace telk {
namespace {

using testing::CliResult;
using ::testing::HasSubstr;
using testing::RunCommandLine;

class StationFile : public ::testing::Test {
protected:
    // Overwrites the station file with the given bytes as they stand, so a test can write any
    // encoding, including UTF-16 or a stray byte that is not UTF-8.
    void Station(const std::string& text) { testing::WriteBytes(file, text); }

    // A run with the station file and nothing else: no --journal of the tests' own.
    CliResult Run(std::vector<std::string> args) {
        // No --journal is added, so where entries go depends only on the files' [station] journal
        // key.
        args.insert(args.begin(), {"--config", file.string(), "--bench", bench.string()});
        std::ostringstream out;
        std::ostringstream err;
        // A new clock and waiter are made for each run, and they live only for the call to RunCli.
        testing::FixedClock clock;
        testing::CountingWaiter waiter;
        CliResult result;
        result.status = RunCli(std::move(args), out, err, CliPorts{&clock, &waiter, system});
        result.out = out.str();
        result.err = err.str();
        return result;
    }

    testing::TempFolder folder;
    std::filesystem::path file = folder / "station.ini";
    std::filesystem::path bench = folder / "bench.json";
    // The machine's own file, absent unless a test writes it.
    std::filesystem::path system = folder / "system.ini";
};

TEST_F(StationFile, ConfigSaysWhereEachSettingCameFrom) {
    Station(
        "[carrier]\nslot = 3\n[station]\nname = line-3\n"
        "[plant]\nstore = host=db password=s3cret\n");
    // --address 18 is given as an option, so config must report its source as "option --address"
    // rather than a file line.
    const CliResult result = Run({"--address", "18", "config"});
    ASSERT_EQ(result.status, 0) << result.err;
    // Paths hold backslashes on Windows, which the regular expressions there cannot take.
    EXPECT_THAT(result.out, ::testing::ContainsRegex("^station files +"));
    EXPECT_THAT(result.out, HasSubstr(file.string() + "\n"));
    EXPECT_THAT(result.out, ::testing::ContainsRegex("carrier.address +18 +option --address\n"));
    EXPECT_THAT(result.out, ::testing::ContainsRegex("carrier.slot +3 +"));
    EXPECT_THAT(result.out, HasSubstr(file.string() + ":2\n"));
    // timeout is set nowhere, so it is reported with the value 30 and the source "default".
    EXPECT_THAT(result.out, ::testing::ContainsRegex("driver.timeout +30 +default\n"));
    EXPECT_THAT(result.out, ::testing::ContainsRegex("station.name +line-3 +"));
    // The store's password is masked in the report, and neither output nor error may contain it.
    EXPECT_THAT(result.out, HasSubstr("password=*****"));
    EXPECT_THAT(result.out + result.err, ::testing::Not(HasSubstr("s3cret")));

    // In the JSON form, settings is an ordered array. Index 1 is carrier.slot, and its value comes
    // out as the number 3 rather than the text "3".
    const CliResult json = Run({"config", "--json"});
    ASSERT_EQ(json.status, 0) << json.err;
    const auto printed = nlohmann::json::parse(json.out);
    EXPECT_EQ(printed["file"], file.string());
    EXPECT_EQ(printed["settings"][1]["key"], "carrier.slot");
    EXPECT_EQ(printed["settings"][1]["value"], 3);
}

TEST_F(StationFile, ABadFileStopsEveryCommandNamingTheLineAndTheKey) {
    Station("[carrier]\nslot = 1\n[driver]\ntimeout = never\n");
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"config"},
          {"read"},
          {"program", "LXP210-S-20340-1", "--serial", "5", "--revision", "1"}}) {
        const CliResult result = Run(args);
        EXPECT_EQ(result.status, 2) << args.front();
        EXPECT_THAT(result.err, HasSubstr(file.string() + ":4: [driver] timeout: 'never'"));
    }
    // The program command among them never created the bench file, so the bad value was found
    // before the board was touched.
    EXPECT_FALSE(std::filesystem::exists(bench));

    // RunCommandLine is called without the fixture's options. A --config that names an absent file
    // is itself an error with status 2, even for models.
    const CliResult missing =
        RunCommandLine({"--config", (folder / "none.ini").string(), "models"});
    EXPECT_EQ(missing.status, 2);
    EXPECT_THAT(missing.err, HasSubstr("none.ini cannot be read"));
}

TEST_F(StationFile, ItsJournalAndStationNameAreUsedAndOptionsWin) {
    // The journal path is relative, and ReadJournal below finds the entries under
    // logs/journal.jsonl in the folder that holds the station file.
    Station("[carrier]\nslot = 3\n[station]\nname = line-3\njournal = logs/journal.jsonl\n");
    const CliResult program =
        Run({"program", "LXP210-S-20340-1", "--serial", "5", "--revision", "1"});
    ASSERT_EQ(program.status, 0) << program.err;
    // --slot 2 overrides the file's slot 3 for this run only. The second entry therefore holds
    // slot 2, while the first holds 3.
    const CliResult otherSlot =
        Run({"--slot", "2", "program", "LXP210-S-20340-1", "--serial", "6", "--revision", "1"});
    ASSERT_EQ(otherSlot.status, 0) << otherSlot.err;

    const JournalReading reading = ReadJournal(folder / "logs" / "journal.jsonl");
    ASSERT_EQ(reading.entries.size(), 2u);
    EXPECT_EQ(reading.entries[0].before.slot, 3);
    EXPECT_EQ(reading.entries[0].before.station, "line-3");
    EXPECT_EQ(reading.entries[1].before.slot, 2);
}

TEST_F(StationFile, ADriverTimeoutNeedsALibraryFromTheOptionsOrTheFile) {
    Station("[carrier]\nslot = 1\n");
    // Neither the file nor the options name a driver library, so --driver-timeout alone is
    // refused, even for config.
    const CliResult result = Run({"--driver-timeout", "5", "config"});
    EXPECT_EQ(result.status, 2);
    EXPECT_THAT(result.err, HasSubstr("--driver-timeout needs a driver library"));
}

// The README's station lines as they were written, comments after the values: the address once
// reached the driver as "17 ; the resource...", and the slot stopped the program.
TEST_F(StationFile, CommentsAfterValuesAreNotPartOfThem) {
    Station(
        "[carrier]\n"
        "address = 17          ; the resource opened is VXI0::17::INSTR\n"
        "slot = 1              ; 0 to 5\n"
        "[station]\n"
        "name = line-3-station-2                   ; in the journal; default: the computer's "
        "name\n"
        "journal = journal.jsonl # beside this file\n");
    // The read succeeding shows that address and slot were taken without their trailing comments.
    // The journal entry then shows the resource built from address 17.
    const CliResult read = Run({"read"});
    EXPECT_EQ(read.status, 0) << read.err;
    const CliResult program =
        Run({"program", "LXP210-S-20340-1", "--serial", "5", "--revision", "1"});
    ASSERT_EQ(program.status, 0) << program.err;
    const JournalReading reading = ReadJournal(folder / "journal.jsonl");
    ASSERT_EQ(reading.entries.size(), 1u);
    EXPECT_EQ(reading.entries[0].before.station, "line-3-station-2");
    EXPECT_EQ(reading.entries[0].before.resource, "VXI0::17::INSTR");
}

// Notepad's "Unicode" and PowerShell's Out-File write UTF-16 with a byte order mark; a byte of
// Windows-1252 is refused naming its line, before anything reaches the board or the journal.
TEST_F(StationFile, AUtf16FileIsReadAndAByteThatIsNotUtf8IsRefused) {
    // Builds UTF-16LE by hand: the FF FE byte order mark, then each ASCII byte followed by a zero
    // byte, with CR LF line ends.
    std::string utf16 = "\xFF\xFE";
    for (const char c : std::string("[station]\r\nname = bay-2\r\n")) {
        utf16 += c;
        utf16 += '\0';
    }
    Station(utf16);
    const CliResult config = Run({"config", "--json"});
    ASSERT_EQ(config.status, 0) << config.err;
    // With only the name set, index 4 of settings holds station.name. It arrives as plain bay-2
    // once the UTF-16 is decoded.
    EXPECT_EQ(nlohmann::json::parse(config.out)["settings"][4]["value"], "bay-2");

    // The literal is split after \xFC because a C++ hex escape takes every hex digit that follows
    // it, and the "f" would otherwise join the escape. "name = Pr" is 9 characters long, so the
    // stray byte is at column 10.
    Station(
        "[station]\nname = Pr\xFC"
        "fplatz 3\n");
    const CliResult program =
        Run({"program", "LXP210-S-20340-1", "--serial", "5", "--revision", "1"});
    EXPECT_EQ(program.status, 2);
    EXPECT_THAT(program.err, HasSubstr(file.string() + ":2: the byte \\xFC at column 10 is not "
                                                       "UTF-8 text"));
    EXPECT_FALSE(std::filesystem::exists(bench));
}

// A name that would make every journal entry too long to read is refused, and nothing written.
TEST_F(StationFile, AStationNameLongerThanSixtyFourCharactersIsRefused) {
    // The name has a million characters. The error must give the length as a number rather than
    // repeat the name, which is why the message is checked to stay under 1000 bytes.
    Station("[station]\nname = " + std::string(1000000, 'n') + "\njournal = journal.jsonl\n");
    const CliResult program =
        Run({"program", "LXP210-S-20340-1", "--serial", "5", "--revision", "1"});
    EXPECT_EQ(program.status, 2);
    EXPECT_THAT(program.err, HasSubstr(":2: [station] name: the value is 1000000 characters long; "
                                       "at most 64 are allowed"));
    EXPECT_LT(program.err.size(), 1000u);
    // The refusal comes before any journal entry, so the journal file is never made.
    EXPECT_FALSE(std::filesystem::exists(folder / "journal.jsonl"));
}

// The store used is the one shown: the environment's lies over the file's, and says so.
TEST_F(StationFile, ConfigShowsTheStoreFromTheEnvironmentThatIsUsed) {
    Station("[plant]\nstore = host=file-db dbname=telk\n");
    // ScopedEnvironment sets TELK_PLANT_STORE for this test only. The file's store is then
    // ignored, and config must show the environment's value with the environment as its source.
    const testing::ScopedEnvironment store("TELK_PLANT_STORE", "host=env-db dbname=telk");
    const CliResult result = Run({"config"});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_THAT(result.out,
                ::testing::ContainsRegex(
                    "plant.store +host=env-db dbname=telk +environment TELK_PLANT_STORE"));
}

// The machine's file fixes the journal and the store: the user's file (--config) and the options
// may not move them, and config says which keys are fixed and from where each value comes.
TEST_F(StationFile, KeysTheSystemsFileFixesCannotBeChanged) {
    testing::WriteBytes(system,
                        "[station]\njournal = station-journal.jsonl\n"
                        "fixed = station.journal, plant.store\n");
    Station("[carrier]\nslot = 3\n");
    const CliResult config = Run({"config", "--json"});
    ASSERT_EQ(config.status, 0) << config.err;
    const auto printed = nlohmann::json::parse(config.out);
    EXPECT_EQ(printed["files"], nlohmann::json::array({system.string(), file.string()}));
    EXPECT_EQ(printed["settings"][1]["source"], file.string() + ":2");
    EXPECT_EQ(printed["settings"][1]["fixed"], false);
    EXPECT_EQ(printed["settings"][5]["key"], "station.journal");
    EXPECT_EQ(printed["settings"][5]["source"], system.string() + ":2");
    EXPECT_EQ(printed["settings"][5]["fixed"], true);

    const CliResult moved = Run({"--journal", (folder / "mine.jsonl").string(), "program",
                                 "LXP210-S-20340-1", "--serial", "5", "--revision", "1"});
    EXPECT_EQ(moved.status, 2);
    EXPECT_THAT(moved.err, HasSubstr("--journal: station.journal is fixed by " + system.string() +
                                     ":3; only that file may change it"));
    Station("[plant]\nstore = host=my-laptop\n");
    const CliResult store = Run({"config"});
    EXPECT_EQ(store.status, 2);
    EXPECT_THAT(store.err,
                HasSubstr(file.string() + ":2: [plant] store: fixed by " + system.string() + ":3"));
    // None of the runs above created the bench file.
    EXPECT_FALSE(std::filesystem::exists(bench));
}

}  // namespace
}  // namespace telk
