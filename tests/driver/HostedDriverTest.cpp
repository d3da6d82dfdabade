// A driver library that crashes, exits or hangs in any of the seven calls, held in a driver
// host: the call fails with a status and a message of our own, the program goes on, the next
// Init starts a fresh host, and no host is left running.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#endif

#include "driver/HostedDriver.h"
#include "driver/LibraryDriver.h"
#include "host/DriverHost.h"
#include "support/ScopedProcess.h"
#include "support/TempFolder.h"

#ifndef _WIN32
extern char** environ;
#endif

namespace telk {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using testing::ScopedEnvironment;
using testing::TempFolder;

const std::filesystem::path kHost = TELK_DRIVER_HOST;
const std::filesystem::path kStandIn = TELK_STANDIN_LIBRARY;

// Time budgets. A library that hangs, hangs for sure: the timeout is waited out in full, so
// it is short; yet every call that does not hang must fit in it on a busy machine, and the
// loading of the library (a process started) has a budget of its own.
constexpr auto kCallTimeout = 3s;
constexpr auto kLoadTimeout = 60s;

#ifdef _WIN32
/// Whether the process with this id ends within `limit`, or has ended already.
bool EndsWithin(unsigned long id, std::chrono::milliseconds limit) {
    const HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(id));
    if (process == nullptr) return GetLastError() == ERROR_INVALID_PARAMETER;
    const bool ended =
        WaitForSingleObject(process, static_cast<DWORD>(limit.count())) == WAIT_OBJECT_0;
    CloseHandle(process);
    return ended;
}
#else
/// Whether a process of ours with this id has ended and been waited for: it is neither running
/// nor a zombie.
bool Gone(long pid) {
    int status = 0;
    return waitpid(static_cast<pid_t>(pid), &status, WNOHANG) < 0 && errno == ECHILD &&
           kill(static_cast<pid_t>(pid), 0) < 0 && errno == ESRCH;
}
#endif

/// One call of the seven, made on a driver with an open session.
struct CallCase {
    const char* name;
    std::function<Status(Driver&)> call;
};

const std::vector<CallCase>& Calls() {
    static const std::vector<CallCase> calls{
        {"qdswTelk_init",
         [](Driver& driver) {
             std::uint32_t session = 0;
             return driver.Init("VXI0::17::INSTR", 0, 0, session);
         }},
        {"qdswTelk_close", [](Driver& driver) { return driver.Close(7); }},
        {"qdswTelk_ReadNonvol",
         [](Driver& driver) {
             NonVolImage image{};
             image.fill(0x42);
             const Status status = driver.ReadNonvol(7, 1, image);
             // A failed host leaves the caller's image as it was.
             EXPECT_EQ(image[0], 0x42);
             return status;
         }},
        {"qdswTelk_DownloadNonvol",
         [](Driver& driver) {
             NonVolImage image{};
             return driver.DownloadNonvol(7, 1, image);
         }},
        {"qdswTelk_getOdometers",
         [](Driver& driver) {
             std::array<std::int32_t, 4> counts{-1, -1, -1, -1};
             std::int32_t countRef = 3;
             const Status status = driver.GetOdometers(7, 1, 3, counts.data(), countRef);
             EXPECT_EQ(counts, (std::array<std::int32_t, 4>{-1, -1, -1, -1}));
             return status;
         }},
        {"qdswTelk_resetOdometers",
         [](Driver& driver) {
             std::int32_t count = 3;
             return driver.ResetOdometers(7, 1, count);
         }},
        {"qdswTelk_error_message",
         [](Driver& driver) {
             // The message call has no status to give: its text is the failure's.
             const std::string text = driver.ErrorMessage(7, 0);
             return text.find("qdswTelk_error_message") != std::string::npos ? kStatusDriverStopped
                                                                             : Status{0};
         }},
    };
    return calls;
}

struct Fault {
    const char* how;
    Status status;
    const char* message;  // after "CALL"
};

const std::array<Fault, 3> kFaults{{
#ifdef _WIN32
    {"segv", kStatusDriverStopped, "The driver library stopped during CALL (exit code 0xC0000005)"},
    {"exit", kStatusDriverStopped, "The driver library stopped during CALL (exit code 0)"},
#else
    {"segv", kStatusDriverStopped, "The driver library stopped during CALL (signal 11)"},
    {"exit", kStatusDriverStopped, "The driver library stopped during CALL (exit status 0)"},
#endif
    {"hang", kStatusDriverTimedOut, "The driver library did not answer CALL within 3 s"},
}};

std::string Message(const Fault& fault, const std::string& call) {
    std::string text = fault.message;
    text.replace(text.find("CALL"), 4, call);
    return text;
}

class FailingLibrary : public ::testing::TestWithParam<std::tuple<std::size_t, std::size_t>> {
protected:
    const CallCase& Call() const { return Calls().at(std::get<0>(GetParam())); }
    const Fault& GetFault() const { return kFaults.at(std::get<1>(GetParam())); }
};

TEST_P(FailingLibrary, FailsTheCallNamesItAndAFreshHostServesTheNextInit) {
    const CallCase& call = Call();
    const Fault& fault = GetFault();
    auto environment = std::make_unique<ScopedEnvironment>(
        "TELK_STANDIN_FAULT", std::string(call.name) + ":" + fault.how);
    std::vector<std::string> notices;
    HostedDriver driver(
        kHost, kStandIn, kCallTimeout,
        [&](const std::string& message) { notices.push_back(message); }, kLoadTimeout);
    std::uint32_t session = 0;
    if (std::string(call.name) != "qdswTelk_init") {
        ASSERT_EQ(driver.Init("VXI0::17::INSTR", 0, 0, session), 0);
        ASSERT_EQ(session, 7u);
    }
    const long host = driver.HostProcessId();
    ASSERT_NE(host, 0);

    const std::string expected = Message(fault, call.name);
    const Status status = call.call(driver);
    if (std::string(call.name) != "qdswTelk_error_message") {
        EXPECT_EQ(status, fault.status);
        EXPECT_EQ(driver.ErrorMessage(7, status), expected);
    }
    EXPECT_THAT(notices, ElementsAre(expected)) << "told once";
    EXPECT_EQ(driver.HostProcessId(), 0);
#ifndef _WIN32
    EXPECT_TRUE(Gone(host)) << "the host is left running or unreaped";
#endif

    // Until the next Init, every call fails at once and says why.
    NonVolImage image{};
    EXPECT_EQ(driver.ReadNonvol(7, 1, image), kStatusDriverNotRunning);
    EXPECT_EQ(driver.ErrorMessage(7, kStatusDriverNotRunning),
              "The driver library is not running: " + expected + ". Init starts it again.");

    environment.reset();
    session = 0;
    EXPECT_EQ(driver.Init("VXI0::17::INSTR", 0, 0, session), 0);
    EXPECT_EQ(session, 7u);
    EXPECT_EQ(driver.ReadNonvol(7, 1, image), 0);
    EXPECT_THAT(notices, ElementsAre(expected));
}

INSTANTIATE_TEST_SUITE_P(EveryCall, FailingLibrary,
                         ::testing::Combine(::testing::Range<std::size_t>(0, Calls().size()),
                                            ::testing::Range<std::size_t>(0, kFaults.size())),
                         [](const auto& testCase) {
                             return std::string(Calls().at(std::get<0>(testCase.param)).name) +
                                    "_" + kFaults.at(std::get<1>(testCase.param)).how;
                         });

TEST(HostedDriver, HostIsGoneWhenTheDriverIsDestroyedAndLibraryOutputStaysOffTheLink) {
    long host = 0;
    {
        // The stand-in prints to its standard output in init; the answers are not disturbed.
        ScopedEnvironment print("TELK_STANDIN_PRINT", "1");
        HostedDriver driver(kHost, kStandIn);
        std::uint32_t session = 0;
        EXPECT_EQ(driver.Init("VXI0::17::INSTR", 0, 0, session), 0);
        EXPECT_EQ(session, 7u);
        EXPECT_EQ(driver.ErrorMessage(7, 0x1234), "Stand-in status 1234");
        host = driver.HostProcessId();
        ASSERT_NE(host, 0);
    }
#ifndef _WIN32
    EXPECT_TRUE(Gone(host));
#endif
}

TEST(HostedDriver, ALibraryThatFailsWhileLoadingOrAHostThatIsNoneIsALoadError) {
    TempFolder folder;
    const auto loadError = [](const std::filesystem::path& host, const char* fault = nullptr) {
        const ScopedEnvironment environment(
            "TELK_STANDIN_FAULT", fault ? std::optional<std::string>(fault) : std::nullopt);
        // The load's budget is the one a library that hangs in its loading waits out.
        const auto loadTimeout = fault != nullptr && std::string(fault) == "load:hang"
                                     ? std::chrono::milliseconds(kCallTimeout)
                                     : std::chrono::milliseconds(kLoadTimeout);
        try {
            HostedDriver driver(host, kStandIn, kCallTimeout, {}, loadTimeout);
        } catch (const DriverLoadError& error) {
            return std::string(error.what());
        }
        return std::string("no error");
    };
    const std::string library = kStandIn.string();
    EXPECT_EQ(loadError(kHost, "load:hang"),
              "The driver library " + library + " did not load within 3 s");
    EXPECT_THAT(loadError(folder / "missing-host"), HasSubstr("missing-host"));
#ifndef _WIN32
    EXPECT_EQ(loadError(kHost, "load:segv"),
              "The driver library " + library + " stopped while loading (signal 11)");
    // A program that answers with something else than a hello, then waits.
    const std::filesystem::path notAHost = folder / "not-a-host";
    {
        std::ofstream script(notAHost);
        script << "#!/bin/sh\necho 'this is not a driver host'\nexec sleep 60\n";
    }
    std::filesystem::permissions(notAHost, std::filesystem::perms::owner_all);
    EXPECT_THAT(loadError(notAHost), HasSubstr(notAHost.string() + " is not a driver host"));
#endif
}

TEST(HostedDriver, RequestsTheHostCannotReadEndIt) {
    LibraryDriver library(kStandIn);
    const std::vector<std::vector<std::uint8_t>> bad{
        {},                  // no call
        {0},                 // no such call
        {9, 0, 0},           // no such call
        {2, 1, 0},           // close with half a session
        {2, 1, 0, 0, 0, 9},  // close with a byte too many
    };
    for (const auto& request : bad) {
        EXPECT_THROW(AnswerRequest(library, request), host::ProtocolError)
            << "request of " << request.size() << " bytes";
    }
}

#ifdef _WIN32
// The library starts a child that inherits the host's pipes and outlives the host unless
// something ends it. The call still ends when the host ends or its time is up, and the child
// ends with the host (it is in the host's job).
TEST(HostedDriver, AChildOfTheLibraryHoldingThePipesKeepsNoCallWaitingAndEndsWithTheHost) {
    // The library's exit is told as soon as the host ends: the call's timeout is far longer
    // than the test waits.
    const struct {
        const char* fault;
        std::chrono::milliseconds timeout;
        Status status;
        const char* message;
    } cases[] = {
        {"qdswTelk_ReadNonvol:spawn-exit", kLoadTimeout, kStatusDriverStopped,
         "The driver library stopped during qdswTelk_ReadNonvol (exit code 0)"},
        {"qdswTelk_ReadNonvol:spawn-hang", kCallTimeout, kStatusDriverTimedOut,
         "The driver library did not answer qdswTelk_ReadNonvol within 3 s"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fault);
        TempFolder folder;
        const ScopedEnvironment childFile("TELK_STANDIN_CHILD_PID",
                                          (folder / "child.pid").string());
        const ScopedEnvironment fault("TELK_STANDIN_FAULT", c.fault);
        HostedDriver driver(kHost, kStandIn, c.timeout, {}, kLoadTimeout);
        NonVolImage image{};
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(driver.ReadNonvol(7, 1, image), c.status);
        EXPECT_LT(std::chrono::steady_clock::now() - start, kLoadTimeout / 2)
            << "the call waited for the child";
        EXPECT_EQ(driver.ErrorMessage(7, c.status), c.message);
        EXPECT_EQ(driver.HostProcessId(), 0);
        unsigned long child = 0;
        std::ifstream(folder / "child.pid") >> child;
        ASSERT_NE(child, 0u) << "the library started no child";
        EXPECT_TRUE(EndsWithin(child, 30s)) << "the library's child outlived its host";
    }
}
#endif

// ---------------------------------------------------------------------------------------------
// Which host.

TEST(DriverHostLookup, BesideTheProgramFirstThenLibexec) {
    TempFolder folder;
    const std::filesystem::path bin = folder / "bin";
    const std::filesystem::path libexec = folder / "libexec" / "telk-nonvol";
    std::filesystem::create_directories(bin);
    std::filesystem::create_directories(libexec);
    const std::filesystem::path name = "telk-driver-host";

    EXPECT_EQ(FindDriverHost(bin, name), std::nullopt);
    testing::WriteBytes(libexec / name, "");
    EXPECT_EQ(FindDriverHost(bin, name), (libexec / name).lexically_normal());
    testing::WriteBytes(bin / name, "");
    EXPECT_EQ(FindDriverHost(bin, name), bin / name);
    // A folder by that name is no host.
    TempFolder other;
    std::filesystem::create_directories(other / "bin" / name);
    EXPECT_EQ(FindDriverHost(other / "bin", name), std::nullopt);
}

/// The start of a Windows library: the MZ header pointing at its PE header, and the optional
/// header's first word.
std::string PeFile(std::uint16_t magic) {
    constexpr std::uint32_t peOffset = 0x80;
    std::string bytes(peOffset + 26, '\0');
    bytes[0] = 'M';
    bytes[1] = 'Z';
    for (int i = 0; i < 4; ++i) bytes[0x3C + i] = static_cast<char>(peOffset >> (8 * i));
    bytes.replace(peOffset, 4, std::string("PE\0\0", 4));
    bytes[peOffset + 24] = static_cast<char>(magic & 0xFF);
    bytes[peOffset + 25] = static_cast<char>(magic >> 8);
    return bytes;
}

TEST(DriverHostLookup, BitnessComesFromThePeHeader) {
    TempFolder folder;
    const struct {
        const char* name;
        std::string bytes;
        std::optional<int> bitness;
    } cases[] = {
        {"pe32", PeFile(0x10B), 32},
        {"pe32plus", PeFile(0x20B), 64},
        {"rom", PeFile(0x107), std::nullopt},
        {"truncated", PeFile(0x10B).substr(0, 0x82), std::nullopt},
        {"offset past the end", PeFile(0x10B).replace(0x3C, 4, "\xF0\xFF\xFF\x7F"), std::nullopt},
        {"elf",
         "\x7F"
         "ELF\x02\x01\x01",
         std::nullopt},
        {"empty", "", std::nullopt},
    };
    for (const auto& c : cases) {
        testing::WriteBytes(folder / c.name, c.bytes);
        EXPECT_EQ(LibraryBitness(folder / c.name), c.bitness) << c.name;
    }
    EXPECT_EQ(LibraryBitness(folder / "missing"), std::nullopt);
}

TEST(DriverHostLookup, AMissingHostIsALoadErrorNamingWhereItWasLookedFor) {
    TempFolder folder;
    testing::WriteBytes(folder / "carrier.dll", PeFile(0x10B));
    try {
        ChooseDriverHost(folder / "carrier.dll", folder / "bin");
        FAIL() << "found a host in an empty folder";
    } catch (const DriverLoadError& error) {
        EXPECT_THAT(error.what(), HasSubstr((folder / "bin").string()));
        EXPECT_THAT(error.what(), HasSubstr("libexec"));
    }
#ifdef _WIN32
    // Only the 64-bit host beside the program, and a 32-bit library.
    std::filesystem::create_directories(folder / "bin");
    testing::WriteBytes(folder / "bin" / "telk-driver-host64.exe", "");
    try {
        ChooseDriverHost(folder / "carrier.dll", folder / "bin");
        FAIL() << "a 32-bit library got the 64-bit host";
    } catch (const DriverLoadError& error) {
        EXPECT_THAT(error.what(), HasSubstr("is a 32-bit library"));
        EXPECT_THAT(error.what(), HasSubstr("telk-driver-host32.exe"));
        EXPECT_THAT(error.what(), HasSubstr("only the 64-bit one"));
    }
    testing::WriteBytes(folder / "bin" / "telk-driver-host32.exe", "");
    EXPECT_EQ(ChooseDriverHost(folder / "carrier.dll", folder / "bin"),
              folder / "bin" / "telk-driver-host32.exe");
#endif
}

// ---------------------------------------------------------------------------------------------
// A program that is killed takes its host with it.

#ifdef __linux__
TEST(HostedDriver, HostEndsWhenTheProgramIsKilled) {
    TempFolder folder;
    const std::string pidFile = (folder / "host.pid").string();
    ScopedEnvironment pid("TELK_STANDIN_PID", pidFile);
    ScopedEnvironment fault("TELK_STANDIN_FAULT", "qdswTelk_ReadNonvol:hang");
    // Orphans come to this process, so that the host's end can be seen and waited for.
    ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);

    const std::string cli = TELK_CLI_PROGRAM;
    std::vector<std::string> args{cli, "--driver-library", kStandIn.string(), "read"};
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    pid_t program = 0;
    ASSERT_EQ(posix_spawn(&program, cli.c_str(), nullptr, nullptr, argv.data(), environ), 0);

    // The host writes its id when the read starts, then hangs there for 30 s.
    long host = 0;
    for (int i = 0; i < 1000 && host == 0; ++i) {
        std::this_thread::sleep_for(10ms);
        std::ifstream(pidFile) >> host;
    }
    ASSERT_NE(host, 0) << "the host never reached the read";
    kill(program, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(program, &status, 0), program);

    bool ended = false;
    for (int i = 0; i < 500 && !ended; ++i) {
        ended = waitpid(static_cast<pid_t>(host), &status, WNOHANG) == host;
        if (!ended) std::this_thread::sleep_for(10ms);
    }
    prctl(PR_SET_CHILD_SUBREAPER, 0);
    ASSERT_TRUE(ended) << "the host outlived the program";
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
}
#endif

}  // namespace
}  // namespace telk
