#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "CliRun.h"
#include "journal/Journal.h"
#include "support/TempFolder.h"

namespace telk {
namespace {

using testing::CliResult;
using ::testing::HasSubstr;
using testing::RunCommandLine;

class StationFile : public ::testing::Test {
protected:
    void Station(const std::string& text) { testing::WriteBytes(file, text); }

    // A run with the station file and nothing else: no --journal of the tests' own.
    CliResult Run(std::vector<std::string> args) {
        args.insert(args.begin(), {"--config", file.string(), "--bench", bench.string()});
        std::ostringstream out;
        std::ostringstream err;
        testing::FixedClock clock;
        testing::CountingWaiter waiter;
        CliResult result;
        result.status = RunCli(std::move(args), out, err, CliPorts{&clock, &waiter});
        result.out = out.str();
        result.err = err.str();
        return result;
    }

    testing::TempFolder folder;
    std::filesystem::path file = folder / "station.ini";
    std::filesystem::path bench = folder / "bench.json";
};

TEST_F(StationFile, ConfigSaysWhereEachSettingCameFrom) {
    Station(
        "[carrier]\nslot = 3\n[station]\nname = line-3\n"
        "[plant]\nstore = host=db password=s3cret\n");
    const CliResult result = Run({"--address", "18", "config"});
    ASSERT_EQ(result.status, 0) << result.err;
    // Paths hold backslashes on Windows, which the regular expressions there cannot take.
    EXPECT_THAT(result.out, ::testing::ContainsRegex("^station file +"));
    EXPECT_THAT(result.out, HasSubstr(file.string() + "\n"));
    EXPECT_THAT(result.out, ::testing::ContainsRegex("carrier.address +18 +option --address\n"));
    EXPECT_THAT(result.out, ::testing::ContainsRegex("carrier.slot +3 +"));
    EXPECT_THAT(result.out, HasSubstr(file.string() + ":2\n"));
    EXPECT_THAT(result.out, ::testing::ContainsRegex("driver.timeout +30 +default\n"));
    EXPECT_THAT(result.out, ::testing::ContainsRegex("station.name +line-3 +"));
    EXPECT_THAT(result.out, HasSubstr("password=*****"));
    EXPECT_THAT(result.out + result.err, ::testing::Not(HasSubstr("s3cret")));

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
    EXPECT_FALSE(std::filesystem::exists(bench));

    const CliResult missing =
        RunCommandLine({"--config", (folder / "none.ini").string(), "models"});
    EXPECT_EQ(missing.status, 2);
    EXPECT_THAT(missing.err, HasSubstr("none.ini cannot be read"));
}

TEST_F(StationFile, ItsJournalAndStationNameAreUsedAndOptionsWin) {
    Station("[carrier]\nslot = 3\n[station]\nname = line-3\njournal = logs/journal.jsonl\n");
    const CliResult program =
        Run({"program", "LXP210-S-20340-1", "--serial", "5", "--revision", "1"});
    ASSERT_EQ(program.status, 0) << program.err;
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
    const CliResult result = Run({"--driver-timeout", "5", "config"});
    EXPECT_EQ(result.status, 2);
    EXPECT_THAT(result.err, HasSubstr("--driver-timeout needs a driver library"));
}

}  // namespace
}  // namespace telk
