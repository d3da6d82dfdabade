// A driver library that crashes, exits or hangs, run through the command line: exit status 3
// and a message that names the call, whichever call it was.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#ifdef __linux__
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "CliRun.h"
#include "journal/Journal.h"
#include "journal/Sha256.h"
#include "support/ScopedProcess.h"

namespace telk {
namespace {

using testing::CliResult;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using testing::RunCommandLine;
using testing::ScopedEnvironment;
using testing::TempFolder;

// How the host's end reads: a crash and exit(0).
#ifdef _WIN32
#define TELK_SEGV "(exit code 0xC0000005)"
// On Windows both a crash and an exit(0) are reported as exit codes.
#define TELK_EXIT0 "(exit code 0)"
#else
// On other systems a crash is reported as the signal number and an exit(0) as the exit status;
// these texts close the expected messages.
#define TELK_SEGV "(signal 11)"
#define TELK_EXIT0 "(exit status 0)"
#endif

/// The processes this test program started and has not waited for (Linux; elsewhere nothing).
std::string Children() {
#ifdef __linux__
    // /proc lists child processes per thread. The task whose id equals the process id is the main
    // thread, and each test checks that its children were all waited for.
    const std::string list = "/proc/self/task/" + std::to_string(getpid()) + "/children";
    std::ifstream file(list);
    // An unreadable list returns non-empty text, so an IsEmpty check fails instead of passing
    // unseen.
    if (!file) return "(" + list + " cannot be read)";
    std::ostringstream children;
    children << file.rdbuf();
    return children.str();
#else
    // Elsewhere the result is empty, so the checks on children always pass there.
    return {};
#endif
}

// This holds one fault to inject, the command to run under it, and text that standard error must
// contain.
struct HostedCase {
    const char* fault;  // TELK_STANDIN_FAULT
    std::vector<std::string> command;
    const char* message;
};

// The cases cover a stop in init, in the read, in the download by exit or by hang, and in the
// odometer reset.
TEST(HostedCli, ALibraryThatStopsOrHangsIsADriverFailureNamingTheCall) {
    const std::vector<std::string> program{"program", "LX520A", "--serial", "5", "--revision", "1"};
    const HostedCase cases[] = {
        {"qdswTelk_init:segv",
         {"read"},
         "The driver library stopped during qdswTelk_init " TELK_SEGV},
        {"qdswTelk_ReadNonvol:segv",
         {"read"},
         "The driver library stopped during qdswTelk_ReadNonvol " TELK_SEGV},
        {"qdswTelk_DownloadNonvol:exit", program,
         "The driver library stopped during qdswTelk_DownloadNonvol " TELK_EXIT0},
        {"qdswTelk_DownloadNonvol:hang", program,
         "The driver library did not answer qdswTelk_DownloadNonvol within 3 s"},
        {"qdswTelk_resetOdometers:exit",
         {"erase-odometers"},
         "The driver library stopped during qdswTelk_resetOdometers " TELK_EXIT0},
    };
    for (const HostedCase& c : cases) {
        // The variable is held for this iteration's scope, so each case runs with its own fault
        // only.
        ScopedEnvironment fault("TELK_STANDIN_FAULT", std::string(c.fault));
        std::vector<std::string> args{"--driver-library", TELK_STANDIN_LIBRARY};
        // The library that hangs hangs for sure; every other call has the default's room.
        if (std::string(c.fault).ends_with(":hang"))
            args.insert(args.end(), {"--driver-timeout", "3"});
        args.insert(args.end(), c.command.begin(), c.command.end());
        const auto [status, out, err] = RunCommandLine(args);
        // Status 3 is the driver-failure verdict for every one of these faults, and nothing is
        // printed to standard output.
        EXPECT_EQ(status, 3) << c.fault << "\nstderr: " << err;
        EXPECT_THAT(err, HasSubstr(c.message)) << c.fault;
        EXPECT_THAT(out, IsEmpty()) << c.fault;
        // Even after a crash or a hang, the host process the command started must have been waited
        // for by the time it returns.
        EXPECT_THAT(Children(), IsEmpty()) << c.fault << ": a host is left behind";
    }
}

// Every command that opened a session closes it; a close that fails changes no verdict, but
// is said, naming the call.
TEST(HostedCli, AFailedCloseIsAWarningAndTheVerdictStands) {
    const std::vector<std::string> program{"program", "LX520A", "--serial", "5", "--revision", "1"};
    // Each warning carries the code the close returned and, after it, the host's own message for
    // the stop.
    const HostedCase cases[] = {
        {"qdswTelk_close:segv",
         {"read"},
         "Warning: the driver session could not be closed (qdswTelk_close returned BFFC0F01): The "
         "driver library stopped during qdswTelk_close " TELK_SEGV},
        {"qdswTelk_close:hang", program,
         "Warning: the driver session could not be closed (qdswTelk_close returned BFFC0F02): The "
         "driver library did not answer qdswTelk_close within 1 s"},
    };
    for (const HostedCase& c : cases) {
        ScopedEnvironment fault("TELK_STANDIN_FAULT", std::string(c.fault));
        // A 1 s timeout for every case keeps the hanging close short, and it is the figure the
        // hang message names.
        std::vector<std::string> args{"--driver-library", TELK_STANDIN_LIBRARY, "--driver-timeout",
                                      "1"};
        args.insert(args.end(), c.command.begin(), c.command.end());
        const auto [status, out, err] = RunCommandLine(args);
        // A failed close only warns: the status stays 0 and the command's normal output is still
        // printed.
        EXPECT_EQ(status, 0) << c.fault << "\nstderr: " << err;
        EXPECT_THAT(out, Not(IsEmpty())) << c.fault;
        EXPECT_THAT(err, HasSubstr(c.message)) << c.fault;
        EXPECT_THAT(Children(), IsEmpty()) << c.fault << ": a host is left behind";
    }
}

// Once, a library that died in the odometer read after a passing read-back gave exit status 3
// and never said that the board was written and checked.
TEST(HostedCli, AStopAfterAPassingReadBackIsSaidAfterTheVerdict) {
    const std::vector<std::string> program{"--driver-library", TELK_STANDIN_LIBRARY,
                                           "program",          "LX520A",
                                           "--serial",         "5",
                                           "--revision",       "1"};
    const struct {
        const char* fault;
        const char* message;
    } cases[] = {
        {"qdswTelk_getOdometers:segv",
         "The driver library stopped during qdswTelk_getOdometers " TELK_SEGV},
        {"qdswTelk_error_message:segv",
         "The driver library stopped during qdswTelk_error_message " TELK_SEGV},
    };
    for (const auto& c : cases) {
        ScopedEnvironment fault("TELK_STANDIN_FAULT", std::string(c.fault));
        // The write and its read-back pass before the injected stop, so the PASS line is printed
        // and the status is kExitPassThenDriver.
        const auto [status, out, err] = RunCommandLine(program);
        EXPECT_EQ(status, kExitPassThenDriver) << c.fault << "\n" << err;
        EXPECT_EQ(out, "NonVol Load/Check Complete-PASS\n") << c.fault;
        EXPECT_THAT(err, HasSubstr(c.message)) << c.fault;

        // The same run with --json must carry the same status, the PASS result and the driver
        // message in one document.
        std::vector<std::string> json = program;
        json.push_back("--json");
        const CliResult asJson = RunCommandLine(json);
        EXPECT_EQ(asJson.status, kExitPassThenDriver) << c.fault << "\n" << asJson.err;
        const auto document = nlohmann::json::parse(asJson.out);
        EXPECT_EQ(document.at("status"), kExitPassThenDriver) << c.fault;
        EXPECT_EQ(document.at("result"), "PASS") << c.fault;
        EXPECT_THAT(document.at("message").get<std::string>(), HasSubstr(c.message)) << c.fault;
        EXPECT_THAT(Children(), IsEmpty()) << c.fault << ": a host is left behind";
    }
}

#ifdef __linux__
TEST(HostedCli, ADriverLibraryThatIsNoRegularFileIsRefusedWithoutWaiting) {
    TempFolder folder;
    // Opened, the FIFO would block the program until something writes to it.
    ASSERT_EQ(mkfifo((folder / "fifo").c_str(), 0600), 0);
    // A write names the library in its journal by the digest of its file: that is no read of
    // the FIFO either.
    for (const std::vector<std::string>& command :
         {std::vector<std::string>{"read"},
          std::vector<std::string>{"program", "LX520A", "--serial", "5", "--revision", "1"}}) {
        // The FIFO stands where the library should be. Both a read and a program, which also takes
        // the library's digest for its journal, must refuse it with status 3.
        std::vector<std::string> args{"--driver-library", (folder / "fifo").string()};
        args.insert(args.end(), command.begin(), command.end());
        const auto [status, out, err] = RunCommandLine(args);
        EXPECT_EQ(status, 3) << command[0];
        EXPECT_THAT(err, HasSubstr("Driver library " + (folder / "fifo").string() +
                                   " is a FIFO, not a regular file"))
            << command[0];
        EXPECT_THAT(out, IsEmpty()) << command[0];
    }
}
#endif

TEST(HostedCli, TheStandInServesEveryCommandWhenNothingFails) {
    TempFolder folder;
    const std::string journal = (folder / "journal.jsonl").string();
    const auto [status, out, err] =
        RunCommandLine({"--journal", journal, "--driver-library", TELK_STANDIN_LIBRARY, "program",
                        "LX520A", "--serial", "5", "--revision", "1", "--erase-odometers"});
    EXPECT_EQ(status, 0) << err;
    EXPECT_THAT(out, HasSubstr("NonVol Load/Check Complete-PASS"));
    // The journal names the library by the digest of its file.
    const JournalReading reading = ReadJournal(journal);
    ASSERT_EQ(reading.entries.size(), 1u);
    // With a driver library the entry is not marked as the simulator, and its digest must match
    // the library file on disk.
    EXPECT_FALSE(reading.entries[0].before.driver.simulator);
    EXPECT_EQ(reading.entries[0].before.driver.sha256, Sha256FileHex(TELK_STANDIN_LIBRARY));
}

TEST(HostedCli, DriverTimeoutIsWholeSecondsForADriverLibraryOnly) {
    // Zero, a fraction and a non-number are each refused, and so is any timeout given without
    // --driver-library.
    const std::vector<std::vector<std::string>> refused{
        {"--driver-library", TELK_STANDIN_LIBRARY, "--driver-timeout", "0", "read"},
        {"--driver-library", TELK_STANDIN_LIBRARY, "--driver-timeout", "1.5", "read"},
        {"--driver-library", TELK_STANDIN_LIBRARY, "--driver-timeout", "x", "read"},
        {"--driver-timeout", "5", "read"},
    };
    for (const auto& args : refused) {
        const auto result = RunCommandLine(args);
        // Each of these is a usage error with status 2, and the message names the option.
        EXPECT_EQ(result.status, 2) << ::testing::PrintToString(args);
        EXPECT_THAT(result.err, HasSubstr("--driver-timeout")) << ::testing::PrintToString(args);
    }
}

}  // namespace
}  // namespace telk
