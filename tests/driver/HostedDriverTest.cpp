// A driver library that crashes, exits or hangs in any of the seven calls, held in a driver
// host: the call fails with a status and a message of our own, the program goes on, the next
// Init starts a fresh host, and no host is left running.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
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
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#endif

#include "driver/HostedDriver.h"
#include "driver/LibraryDriver.h"
#include "host/DriverHost.h"
#include "platform/Utf8Path.h"
#include "support/ScopedProcess.h"
#include "support/TempFolder.h"

#ifndef _WIN32
extern char** environ;
#endif

namespace telk {
namespace {

using namespace std::chrono_literals;
using testing::CurrentFolder;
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

/// An odometer request as a program could write it, true or not: the relay count, whether an
/// array is given, and the counters it carries (their number as written).
std::vector<std::uint8_t> OdometerRequest(std::int32_t count, std::uint8_t hasCounters,
                                          std::int32_t given) {
    host::FrameWriter request;
    request.Put(host::Call::GetOdometers).Put(std::uint32_t{7}).Put(std::int16_t{1}).Put(count);
    request.Put(hasCounters).Put(given);
    for (std::int32_t i = 0; i < given; ++i) request.Put(std::int32_t{-1});
    request.Put(count);
    const std::vector<std::uint8_t> frame = request.Frame();
    return {frame.begin() + 4, frame.end()};  // without the length in front
}

TEST(HostedDriver, AnOdometerRequestCarriesTheCountersItsRelayCountAsksFor) {
    LibraryDriver library(kStandIn);
    // The library writes as many counters as relays asked for: an array shorter than that
    // would be written past its end.
    const struct {
        const char* name;
        std::int32_t count;
        std::uint8_t hasCounters;
        std::int32_t given;
    } bad[] = {
        {"far more relays than counters", 65535, 1, 1},
        {"one relay more than counters", 3, 1, 3},
        {"more counters than relays", 3, 1, 5},
        {"more relays than a host carries", host::kMaxCounters, 1, host::kMaxCounters + 1},
        {"counters without an array", 3, 0, 4},
        {"an array flag that is no flag", 3, 2, 4},
        {"a negative number of counters", -5, 1, -4},
    };
    for (const auto& c : bad) {
        EXPECT_THROW(AnswerRequest(library, OdometerRequest(c.count, c.hasCounters, c.given)),
                     host::ProtocolError)
            << c.name;
    }
    for (const auto& [count, given] : {std::pair{3, 4}, std::pair{-1, 0}}) {
        const auto answer = AnswerRequest(library, OdometerRequest(count, 1, given));
        host::FrameReader reader(std::span<const std::uint8_t>(answer).subspan(4));
        EXPECT_EQ(reader.Get<Status>(), 0) << count << " relays";
        EXPECT_EQ(reader.Get<std::int32_t>(), given) << count << " relays";
    }
}

#ifndef _WIN32
TEST(HostedDriver, TheHostEndsOnAFrameItCannotTrustAndCrashesOnNone) {
    ChildProcess process(kHost, {kStandIn.native()}, "the driver host");
    std::vector<std::uint8_t> hello;
    ASSERT_EQ(host::ReceiveFrame(process, hello, std::chrono::steady_clock::now() + kLoadTimeout),
              ChildProcess::Received::All);
    host::FrameWriter frame;
    const auto request = OdometerRequest(65535, 1, 1);
    frame.PutBytes(request);
    ASSERT_TRUE(process.Send(frame.Frame()));
    std::vector<std::uint8_t> answer;
    EXPECT_EQ(host::ReceiveFrame(process, answer, std::chrono::steady_clock::now() + kLoadTimeout),
              ChildProcess::Received::Ended);
    EXPECT_EQ(process.WaitForEnd(kLoadTimeout), "exit status 2");
}
#endif

TEST(HostedDriver, ALibraryThatIsNoRegularFileIsRefusedUnopened) {
    TempFolder folder;
    std::filesystem::create_directory(folder / "folder");
    std::vector<std::pair<std::filesystem::path, std::string>> cases{
        {folder / "folder", "is a folder, not a library file"},
        {folder / "missing", "not found"},
    };
#ifndef _WIN32
    // Opened, a FIFO would block until something writes to it, past every timeout.
    ASSERT_EQ(mkfifo((folder / "fifo").c_str(), 0600), 0);
    cases.emplace_back(folder / "fifo", "is a FIFO, not a regular file");
    cases.emplace_back("/dev/zero", "is a device, not a regular file");
#endif
    for (const auto& [path, reason] : cases) {
        const std::string expected = "Driver library " + PathToUtf8(path) + " " + reason;
        try {
            ChooseDriverHost(path);
            ADD_FAILURE() << "a host chosen for " << path;
        } catch (const DriverLoadError& error) {
            EXPECT_EQ(error.what(), expected);
        }
        try {
            HostedDriver driver(kHost, path, kCallTimeout, {}, kLoadTimeout);
            ADD_FAILURE() << "a host started for " << path;
        } catch (const DriverLoadError& error) {
            EXPECT_EQ(error.what(), expected);
        }
    }
}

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
    // A program folder that is not known is never the current one.
    const CurrentFolder inBin(bin);
    EXPECT_EQ(FindDriverHost({}, name), std::nullopt);
    EXPECT_EQ(FindDriverHost(".", name), std::nullopt);
}

#ifndef _WIN32
TEST(DriverHostLookup, WithoutProcTheProgramFolderIsStillTheProgramsOwn) {
    const std::filesystem::path own = ProgramFolder();
    ASSERT_TRUE(own.is_absolute()) << own;
    TempFolder folder;
    const CurrentFolder elsewhere(folder.Path());
    const std::filesystem::path found = ProgramFolderFrom(folder / "no-such-link");
    ASSERT_TRUE(found.is_absolute()) << found;
    // The name the program was started by may go through symlinks that the link resolves.
    EXPECT_TRUE(std::filesystem::equivalent(found, own)) << found << " is not " << own;
}
#endif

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
// The host's whole process tree: what the library starts ends with its host, and the host with
// the program.

#ifdef __linux__
/// Orphans of the processes this test starts come to it, so that their end can be seen and
/// waited for, for the life of the object.
class AdoptedOrphans {
public:
    AdoptedOrphans() { EXPECT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0); }
    ~AdoptedOrphans() { prctl(PR_SET_CHILD_SUBREAPER, 0); }
    AdoptedOrphans(const AdoptedOrphans&) = delete;
    AdoptedOrphans& operator=(const AdoptedOrphans&) = delete;
};

/// Whether the process `pid`, a child or an adopted orphan of this one, ends within `limit`;
/// it is waited for, and `status` says how it ended.
bool EndsWithin(long pid, std::chrono::seconds limit, int* status = nullptr) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    int ended = 0;
    do {
        const pid_t waited = waitpid(static_cast<pid_t>(pid), &ended, WNOHANG);
        if (waited == pid) {
            if (status != nullptr) *status = ended;
            return true;
        }
        if (waited < 0 && errno == ECHILD) return kill(static_cast<pid_t>(pid), 0) < 0;
        std::this_thread::sleep_for(10ms);
    } while (std::chrono::steady_clock::now() < deadline);
    return false;
}

/// The process id a stand-in wrote to `file`, waiting up to `limit` for it; 0 if none came.
long PidFrom(const std::filesystem::path& file, std::chrono::seconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    long pid = 0;
    while (pid == 0 && std::chrono::steady_clock::now() < deadline) {
        std::ifstream(file) >> pid;
        if (pid == 0) std::this_thread::sleep_for(10ms);
    }
    return pid;
}

struct ForkCase {
    const char* how;
    Status status;
    const char* message;
    std::chrono::milliseconds timeout;
};

TEST(HostProcessTree, ALibrarysChildrenEndWithItsHostAndHoldNoCallBack) {
    // A crash is told as soon as the host ends, although the library's child still holds the
    // host's pipes: the call's timeout is far longer than the test waits.
    const ForkCase cases[] = {
        {"fork-segv", kStatusDriverStopped,
         "The driver library stopped during qdswTelk_ReadNonvol (signal 11)", kLoadTimeout},
        {"fork-exit", kStatusDriverStopped,
         "The driver library stopped during qdswTelk_ReadNonvol (exit status 0)", kLoadTimeout},
        {"fork-hang", kStatusDriverTimedOut,
         "The driver library did not answer qdswTelk_ReadNonvol within 3 s", kCallTimeout},
        // The library goes on; its child ends with the host when the driver is done with.
        {"fork", 0, "", kLoadTimeout},
    };
    for (const ForkCase& c : cases) {
        SCOPED_TRACE(c.how);
        TempFolder folder;
        const ScopedEnvironment fault("TELK_STANDIN_FAULT",
                                      std::string("qdswTelk_ReadNonvol:") + c.how);
        const ScopedEnvironment childFile("TELK_STANDIN_CHILD_PID", (folder / "child").string());
        const AdoptedOrphans orphans;
        long host = 0;
        {
            HostedDriver driver(kHost, kStandIn, c.timeout, {}, kLoadTimeout);
            std::uint32_t session = 0;
            ASSERT_EQ(driver.Init("VXI0::17::INSTR", 0, 0, session), 0);
            host = driver.HostProcessId();
            NonVolImage image{};
            const Status status = driver.ReadNonvol(7, 1, image);
            EXPECT_EQ(status, c.status);
            if (status != 0) {
                EXPECT_EQ(driver.ErrorMessage(7, status), c.message);
            }
        }
        const long child = PidFrom(folder / "child", 10s);
        ASSERT_NE(child, 0) << "the library started no child";
        EXPECT_TRUE(EndsWithin(child, 10s)) << "the library's child outlived its host";
        EXPECT_TRUE(Gone(host)) << "the host is left running or unreaped";
    }
}

TEST(HostProcessTree, TheHostHoldsItsPipesAndStandardErrorOnly) {
    TempFolder folder;
    // A descriptor of this program without close-on-exec, as libraries leave them.
    const int inherited = open((folder / "inherited").c_str(), O_CREAT | O_WRONLY, 0600);
    ASSERT_GE(inherited, 3);
    HostedDriver driver(kHost, kStandIn, kCallTimeout, {}, kLoadTimeout);
    std::uint32_t session = 0;
    ASSERT_EQ(driver.Init("VXI0::17::INSTR", 0, 0, session), 0);
    std::vector<int> descriptors;
    const auto folderOfHost =
        std::filesystem::path("/proc") / std::to_string(driver.HostProcessId()) / "fd";
    for (const auto& entry : std::filesystem::directory_iterator(folderOfHost))
        descriptors.push_back(std::stoi(entry.path().filename().string()));
    std::sort(descriptors.begin(), descriptors.end());
    close(inherited);
    // Standard input (nothing), output (its error), error, and the protocol's two pipes.
    EXPECT_THAT(descriptors, ElementsAre(0, 1, 2, 3, 4));
}

// A process the library started in a session of its own (out of the host's group, so it
// outlives the host) holds the host's standard error: never the program's own, whose reader
// sees its end when the program ends, not when that process does.
TEST(HostProcessTree, ALibrarysDetachedChildDoesNotHoldTheProgramsStandardError) {
    TempFolder folder;
    const ScopedEnvironment childFile("TELK_STANDIN_CHILD_PID", (folder / "child").string());
    const ScopedEnvironment fault("TELK_STANDIN_FAULT", "qdswTelk_init:detach");
    int errors[2];
    ASSERT_EQ(pipe2(errors, O_CLOEXEC), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, errors[1], STDERR_FILENO);
    const std::string cli = TELK_CLI_PROGRAM;
    std::vector<std::string> args{cli, "--driver-library", kStandIn.string(), "read"};
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    pid_t program = 0;
    ASSERT_EQ(posix_spawn(&program, cli.c_str(), &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    close(errors[1]);
    int status = 0;
    ASSERT_EQ(waitpid(program, &status, 0), program);
    const long child = PidFrom(folder / "child", 60s);
    ASSERT_NE(child, 0) << "the library started no child";

    // Read to the end; the child sleeps a minute, far longer than this waits.
    bool ended = false;
    std::array<char, 256> buffer{};
    pollfd watched{errors[0], POLLIN, 0};
    while (poll(&watched, 1, 30000) > 0) {
        const ssize_t count = read(errors[0], buffer.data(), buffer.size());
        if (count <= 0) {
            ended = count == 0;
            break;
        }
    }
    close(errors[0]);
    EXPECT_TRUE(ended) << "the program's standard error stayed open after it ended";
    EXPECT_EQ(kill(static_cast<pid_t>(child), 0), 0) << "the child had ended by then";
    kill(static_cast<pid_t>(child), SIGKILL);
}

TEST(HostProcessTree, HostAndWhatItsLibraryStartedEndWhenTheProgramIsKilled) {
    TempFolder folder;
    const ScopedEnvironment pid("TELK_STANDIN_PID", (folder / "host").string());
    const ScopedEnvironment childFile("TELK_STANDIN_CHILD_PID", (folder / "child").string());
    const ScopedEnvironment fault("TELK_STANDIN_FAULT", "qdswTelk_ReadNonvol:fork-hang");
    const AdoptedOrphans orphans;

    const std::string cli = TELK_CLI_PROGRAM;
    std::vector<std::string> args{cli, "--driver-library", kStandIn.string(), "read"};
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    pid_t program = 0;
    ASSERT_EQ(posix_spawn(&program, cli.c_str(), nullptr, nullptr, argv.data(), environ), 0);

    // The host writes its id when the read starts, then starts a child and hangs there.
    const long host = PidFrom(folder / "host", 60s);
    const long child = PidFrom(folder / "child", 60s);
    ASSERT_NE(host, 0) << "the host never reached the read";
    ASSERT_NE(child, 0) << "the library started no child";
    kill(program, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(program, &status, 0), program);

    ASSERT_TRUE(EndsWithin(host, 10s, &status)) << "the host outlived the program";
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    EXPECT_TRUE(EndsWithin(child, 10s)) << "the library's child outlived the program";
}
#endif

}  // namespace
}  // namespace telk
