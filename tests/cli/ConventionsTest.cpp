// What a newcomer expects of any command line: usage without arguments, a help command, errors
// that say whose they are, and lines ended as the system ends them.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "CliRun.h"
#include "cli/LineEnds.h"
#include "simulator/BenchFile.h"
#include "support/TempFolder.h"

namespace telk {
namespace {

using testing::CliResult;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using testing::RunCommandLine;
using ::testing::StartsWith;

// Once, no arguments said "A subcommand is required" and no more.
TEST(CliConventions, NoArgumentsPrintsTheUsageAsAnError) {
    const CliResult result = RunCommandLine({});
    EXPECT_EQ(result.status, kExitInput);
    EXPECT_THAT(result.out, IsEmpty());
    EXPECT_THAT(result.err, StartsWith("telk-nonvol-cli: a command is required\n"));
    EXPECT_THAT(result.err, HasSubstr("Subcommands:"));
    EXPECT_THAT(result.err, HasSubstr("program"));
}

TEST(CliConventions, HelpPrintsTheCommandsOrOneCommandsOptions) {
    const struct {
        std::vector<std::string> args;
        const char* shows;
    } cases[] = {
        {{"help"}, "Subcommands:"},
        {{"help", "program"}, "--serial"},
        {{"help", "journal"}, "init-store"},
        {{"help", "journal", "push"}, "--json"},
    };
    for (const auto& c : cases) {
        const CliResult result = RunCommandLine(c.args);
        const std::string name = ::testing::PrintToString(c.args);
        EXPECT_EQ(result.status, kExitDone) << name << "\n" << result.err;
        EXPECT_THAT(result.out, HasSubstr(c.shows)) << name;
    }
    const CliResult unknown = RunCommandLine({"help", "frobnicate"});
    EXPECT_EQ(unknown.status, kExitInput);
    EXPECT_EQ(unknown.err,
              "telk-nonvol-cli: help: 'frobnicate' is not a command; 'help' lists the commands\n");
}

// Once, errors began three ways: the program's name, the driver's caption, CLI11's text.
TEST(CliConventions, EveryErrorBeginsWithTheProgramsName) {
    const testing::TempFolder folder;
    Bench bench = DefaultBench();
    bench.slots[1]->faults.read = 0x0BAD;
    SaveBench(folder / "bench.json", bench);
    const std::string benchFile = (folder / "bench.json").string();
    const std::vector<std::vector<std::string>> cases = {
        {"program", "LX520A", "--serial", "5"},
        {"--slot", "9", "read"},
        {"frobnicate"},
        {"model", "LX999"},
        {"history", "--since", "yesterday"},
        {"--bench", benchFile, "read"},
        {"--bench", benchFile, "erase-odometers"},
        {"write", (folder / "none.json").string()},
        {"journal", "push"},
        {"journal"},
    };
    for (const auto& args : cases) {
        const CliResult result = RunCommandLine(args);
        const std::string name = ::testing::PrintToString(args);
        EXPECT_NE(result.status, kExitDone) << name;
        EXPECT_THAT(result.err, StartsWith("telk-nonvol-cli: ")) << name;
        EXPECT_THAT(result.err, ::testing::Not(HasSubstr("telk-nonvol-cli: telk-nonvol-cli:")))
            << name;
    }
}

// On Windows standard output ends its lines with CR LF; text that has its own (the CSV of
// history) keeps them as they are, however the writes are cut.
TEST(CliConventions, WindowsLineEndsAreAddedOnceWhereverTheTextIsCut) {
    const struct {
        std::vector<std::string> writes;
        const char* shown;
    } cases[] = {
        {{"a\nb\n"}, "a\r\nb\r\n"},   {{"a\r\nb\r\n"}, "a\r\nb\r\n"},
        {{"a\r", "\nb"}, "a\r\nb"},   {{"a", "\n", "\n"}, "a\r\n\r\n"},
        {{"\r\r\n\n"}, "\r\r\n\r\n"}, {{""}, ""},
    };
    for (const auto& c : cases) {
        std::ostringstream shown;
        CrLfBuffer lines(shown.rdbuf());
        std::ostream out(&lines);
        for (const std::string& text : c.writes) {
            if (text.size() == 1)
                out.put(text[0]);
            else
                out << text;
        }
        out.flush();
        EXPECT_EQ(shown.str(), c.shown) << ::testing::PrintToString(c.writes);
    }
}

}  // namespace
}  // namespace telk
