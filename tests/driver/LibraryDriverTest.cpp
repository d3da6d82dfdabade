/*
 * Exercises the driver interface against real shared libraries, with each parameterised test run
 * twice: once on a LibraryDriver that loads the library into this process, and once on a
 * HostedDriver that runs it in a driver host. The simulator suite points TELK_BENCH at one bench
 * file for the whole suite and rewrites that file before every test, so results can be checked
 * both through driver calls and by reading the bench back from disk. The load suite feeds in
 * missing, folder, incomplete and over-long libraries and checks the DriverLoadError text. On
 * Windows, further tests check the refusal reasons and that a dependency is taken only from beside
 * the library or from the system folders.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <memory>

#ifdef _WIN32
#include <windows.h>
#endif

#include "driver/HostedDriver.h"
#include "driver/LibraryDriver.h"
#include "nonvol/NonVolRecord.h"
#include "platform/SharedLibrary.h"
#include "platform/Utf8Path.h"
#include "simulator/BenchFile.h"
#include "simulator/SimulatedCarrier.h"
#include "support/Records.h"
#include "support/ScopedProcess.h"
#include "support/TempFolder.h"

namespace telk {
namespace {

using testing::CurrentFolder;
using ::testing::HasSubstr;
using testing::SampleRecord;
using testing::ScopedEnvironment;
using testing::TempFolder;

const std::filesystem::path kSimulatorLibrary = TELK_SIMULATOR_LIBRARY;

/// Every test runs twice: on the library loaded into this process, and on the same library
/// held in a driver host. Both must give exactly the same.
enum class Loading { InProcess, Hosted };

// Picks the implementation from the test parameter and returns it as the Driver base, so each test
// body is written once against that interface; load failures escape as exceptions from the
// constructors, which the load tests rely on.
std::unique_ptr<Driver> Load(Loading loading, const std::filesystem::path& library) {
    if (loading == Loading::InProcess) return std::make_unique<LibraryDriver>(library);
    return std::make_unique<HostedDriver>(TELK_DRIVER_HOST, library);
}

// Gives each instantiation a readable suffix, e.g.
// Loaders/SimulatorLibraryTest.OdometersFillExactlyCountElementsAndResetClearsThem/Hosted instead
// of a bare index.
std::string LoadingName(const ::testing::TestParamInfo<Loading>& info) {
    return info.param == Loading::InProcess ? "InProcess" : "Hosted";
}

/// The simulator library makes its one carrier on the first call of the process (in a host:
/// of the host), on the bench file named by TELK_BENCH; every test here rewrites that one file
/// before it calls.
class SimulatorLibraryTest : public ::testing::TestWithParam<Loading> {
protected:
    // Set once per suite, before any driver exists, because the library reads the variable only on
    // the first call of its process.
    static void SetUpTestSuite() {
        BenchVariable() = std::make_unique<ScopedEnvironment>("TELK_BENCH", BenchPath().string());
    }
    static void TearDownTestSuite() { BenchVariable().reset(); }

    // The folder is a function-local static, so it and the path stay the same across every test
    // and both parameters.
    static std::filesystem::path BenchPath() {
        static TempFolder folder;
        return folder / "bench.json";
    }
    // Both static suite hooks share the variable through this reference; reset in
    // TearDownTestSuite ends the ScopedEnvironment's lifetime.
    static std::unique_ptr<ScopedEnvironment>& BenchVariable() {
        static std::unique_ptr<ScopedEnvironment> variable;
        return variable;
    }

    // Rewriting the default bench before each test keeps the tests independent even though the one
    // carrier outlives them.
    void SetUp() override { SaveBench(BenchPath(), DefaultBench()); }

    // Opens address 17; EXPECT rather than ASSERT lets a failed Init still return, with the
    // session left at 0.
    std::uint32_t Open() {
        std::uint32_t session = 0;
        EXPECT_EQ(driver->Init("VXI0::17::INSTR", 1, 1, session), 0);
        EXPECT_NE(session, 0u);
        return session;
    }

    // Made per test object, so each test gets a fresh driver of the parameter's kind.
    std::unique_ptr<Driver> driver = Load(GetParam(), kSimulatorLibrary);
};

INSTANTIATE_TEST_SUITE_P(Loaders, SimulatorLibraryTest,
                         ::testing::Values(Loading::InProcess, Loading::Hosted), LoadingName);

TEST_P(SimulatorLibraryTest, RecordWrittenThroughTheLibraryReadsBackEqualAndIsKeptInTheBench) {
    const std::uint32_t session = Open();
    NonVolImage written = ToImage(SampleRecord());
    // The read goes into an erased image, so a match proves the data came from the carrier and not
    // from what the buffer already held.
    ASSERT_EQ(driver->DownloadNonvol(session, 1, written), 0);

    NonVolImage read = ErasedImage();
    ASSERT_EQ(driver->ReadNonvol(session, 1, read), 0);
    EXPECT_EQ(FromImage(read), SampleRecord());
    // Persistence is checked by loading the bench file directly, not through the driver.
    EXPECT_EQ(LoadBench(BenchPath()).slots[1]->image, ToImage(SampleRecord()));
    EXPECT_EQ(driver->Close(session), 0);
}

TEST_P(SimulatorLibraryTest, OdometersFillExactlyCountElementsAndResetClearsThem) {
    Bench bench = DefaultBench();
    bench.slots[2]->odometers = {12, 0, 7, 5};
    SaveBench(BenchPath(), bench);
    const std::uint32_t session = Open();

    std::array<std::int32_t, 4> counts{-1, -1, -1, -1};
    std::int32_t countRef = 0;
    // Asks for 3 of the 4 odometers: 12, 0 and 7 are written, the fourth element keeps its -1,
    // showing nothing is written past the count, and countRef reports 3.
    ASSERT_EQ(driver->GetOdometers(session, 2, 3, counts.data(), countRef), 0);
    EXPECT_EQ(counts, (std::array<std::int32_t, 4>{12, 0, 7, -1}));
    EXPECT_EQ(countRef, 3);

    std::int32_t relays = 4;
    // With relays at 4, the reset leaves four zeros in the bench on disk.
    ASSERT_EQ(driver->ResetOdometers(session, 2, relays), 0);
    EXPECT_EQ(LoadBench(BenchPath()).slots[2]->odometers, (std::vector<std::int32_t>{0, 0, 0, 0}));
}

TEST_P(SimulatorLibraryTest, StatusesAndTheirTextsComeFromTheLibrary) {
    const Status fault = static_cast<Status>(0xBFFF0015u);
    Bench bench = DefaultBench();
    bench.slots[0]->faults.read = fault;
    SaveBench(BenchPath(), bench);

    std::uint32_t session = 99;
    // Address 18 is not on the bench; the session, preset to 99, must come back as 0.
    EXPECT_EQ(driver->Init("VXI0::18::INSTR", 1, 1, session), kStatusResourceNotFound);
    EXPECT_EQ(session, 0u);

    session = Open();
    NonVolImage image = ErasedImage();
    EXPECT_EQ(driver->ReadNonvol(session, 0, image), fault);
    // Both the fault's text and the text for status 0 come from the library.
    EXPECT_EQ(driver->ErrorMessage(session, fault), "Simulated fault (status BFFF0015)");
    EXPECT_EQ(driver->ErrorMessage(session, 0), "No error");
}

TEST_P(SimulatorLibraryTest, CorruptBenchFailsEveryCallNamesThePathAndIsLeftAlone) {
    // The truncated JSON must fail Init with kStatusBenchFile and a message naming the path, and
    // the file's bytes must be the same afterwards.
    const std::string corrupt = "{ \"address\": \"17\", \"slots\": [";
    testing::WriteBytes(BenchPath(), corrupt);

    std::uint32_t session = 0;
    EXPECT_EQ(driver->Init("VXI0::17::INSTR", 1, 1, session), kStatusBenchFile);
    EXPECT_THAT(driver->ErrorMessage(session, kStatusBenchFile), HasSubstr(BenchPath().string()));
    EXPECT_EQ(testing::ReadBytes(BenchPath()), corrupt);
}

class LibraryLoadTest : public ::testing::TestWithParam<Loading> {};

INSTANTIATE_TEST_SUITE_P(Loaders, LibraryLoadTest,
                         ::testing::Values(Loading::InProcess, Loading::Hosted), LoadingName);

TEST_P(LibraryLoadTest, MissingFileIsAnErrorNamingThePath) {
    const std::filesystem::path missing =
        std::filesystem::temp_directory_path() / "no-such-folder-telk" / "libmissing.so";
    try {
        // Must throw in construction; reaching FAIL means it did not.
        Load(GetParam(), missing);
        FAIL() << "loaded a missing library";
    } catch (const DriverLoadError& error) {
        EXPECT_THAT(error.what(), HasSubstr(missing.string()));
    }
}

TEST_P(LibraryLoadTest, FolderIsAnErrorNamingItAsAFolder) {
    TempFolder folder;
    const std::filesystem::path given = folder / "driver.dll";
    // A directory named like a library, so only the check on the file's kind can reject it.
    std::filesystem::create_directory(given);
    try {
        Load(GetParam(), given);
        FAIL() << "loaded a folder";
    } catch (const DriverLoadError& error) {
        EXPECT_THAT(error.what(),
                    HasSubstr(PathToUtf8(given) + " is a folder, not a library file"));
    }
}

TEST_P(LibraryLoadTest, MissingFunctionIsAnErrorNamingItAndThePath) {
    const std::filesystem::path partial = TELK_FAKE_PARTIAL_LIBRARY;
    try {
        Load(GetParam(), partial);
        // The partial library lacks qdswTelk_ReadNonvol; the error must name both that function
        // and the library's path.
        FAIL() << "loaded a library without qdswTelk_ReadNonvol";
    } catch (const DriverLoadError& error) {
        EXPECT_THAT(error.what(), HasSubstr("qdswTelk_ReadNonvol"));
        EXPECT_THAT(error.what(), HasSubstr(partial.string()));
    }
}

TEST_P(LibraryLoadTest, MessageWithoutATerminatorIsCutAtTheBufferEnd) {
    const auto driver = Load(GetParam(), TELK_FAKE_OVERLONG_LIBRARY);
    // The fake library's message has no terminator; the driver keeps 1023 characters, here 1023
    // 'A's.
    EXPECT_EQ(driver->ErrorMessage(7, -1), std::string(1023, 'A'));
}

// A system library: on every search path, but not in an empty folder.
#ifdef _WIN32
constexpr const char* kSystemLibrary = "kernel32.dll";
#else
constexpr const char* kSystemLibrary = "libc.so.6";
#endif

TEST_P(LibraryLoadTest, BareNameIsTakenFromTheCurrentFolderAndNeverSearchedFor) {
    {
        TempFolder empty;
        CurrentFolder inside(empty.Path());
        // Inside an empty current folder, the system library's bare name must not be found on any
        // search path.
        EXPECT_THROW(Load(GetParam(), PathFromUtf8(kSystemLibrary)), DriverLoadError);
    }
    // The same bare-name form loads once the current folder holds the simulator library.
    CurrentFolder inside(kSimulatorLibrary.parent_path());
    EXPECT_NO_THROW(Load(GetParam(), kSimulatorLibrary.filename()));
}

#ifdef _WIN32
// What the loader says when it refuses a file is the system's own reason, or, for a library of
// the other bitness, both bitnesses (the system's text for that names neither).
TEST(LibraryDriverLoadTest, RefusedFileIsReportedWithTheReason) {
    // This program's bitness from its pointer size: 8 bytes gives "64".
    const std::string ours = sizeof(void*) == 8 ? "64" : "32";
    const std::string theirs = sizeof(void*) == 8 ? "32" : "64";
    try {
        LibraryDriver driver(TELK_FAKE_OTHER_BITNESS_LIBRARY);
        FAIL() << "loaded a library of the other bitness";
    } catch (const DriverLoadError& error) {
        EXPECT_THAT(error.what(), HasSubstr("other-bitness"));
        EXPECT_THAT(error.what(), HasSubstr("cannot be loaded: it is a " + theirs +
                                            "-bit library and this is a " + ours + "-bit program"));
    }

    TempFolder folder;
    // A file with a library's extension but text content; the message must carry the system's
    // reason, with no "Unknown error", no "%1" and no bitness wording.
    testing::WriteBytes(folder / "notes.dll", "plain text, no library");
    try {
        LibraryDriver driver(folder / "notes.dll");
        FAIL() << "loaded a text file";
    } catch (const DriverLoadError& error) {
        const std::string text = error.what();
        EXPECT_THAT(text, HasSubstr(PathToUtf8(folder / "notes.dll") + " cannot be loaded: "));
        EXPECT_THAT(text, ::testing::Not(HasSubstr("Unknown error")));
        EXPECT_THAT(text, ::testing::Not(HasSubstr("%1")));
        EXPECT_THAT(text, ::testing::Not(HasSubstr("-bit")));
    }
}

/// A stand-in driver library in a folder of its own, whose dependency depdll.dll may sit
/// beside it, and a planted depdll.dll in the current folder and on PATH.
class PlantedDependency : public ::testing::Test {
protected:
    PlantedDependency() {
        // The dependent library goes into a folder of its own; the planted dependency goes into
        // the folder that becomes current and first on PATH.
        std::filesystem::copy_file(TELK_FAKE_DEPENDENT_LIBRARY, library / "driver.dll");
        std::filesystem::copy_file(TELK_PLANTED_DEPENDENCY, planted / "depdll.dll");
    }
    void PutTheDependencyBeside() {
        std::filesystem::copy_file(TELK_GENUINE_DEPENDENCY, library / "depdll.dll");
    }

    TempFolder library;
    TempFolder planted;
    CurrentFolder inside{planted.Path()};
    // The planted folder is put first, with ';' as the separator, so a PATH search would reach it
    // before any other folder.
    ScopedEnvironment path{"PATH",
                           PathToUtf8(planted.Path()) + ";" + PathToUtf8(*EnvironmentPath("PATH"))};
};

TEST_F(PlantedDependency, TheDependencyBesideTheLibraryIsLoaded) {
    PutTheDependencyBeside();
    LibraryDriver driver(library / "driver.dll");
    // The genuine dependency's message tells which copy was loaded.
    EXPECT_EQ(driver.ErrorMessage(0, 0), "beside the library");
}

TEST_F(PlantedDependency, WithoutOneBesideItTheLibraryIsRefused) {
    try {
        LibraryDriver driver(library / "driver.dll");
        FAIL() << "loaded with the dependency " << driver.ErrorMessage(0, 0);
    } catch (const DriverLoadError& error) {
        // The file is there: the text says a dependency is missing and where it was looked
        // for, and that the folders where the planted one sits are not.
        std::array<wchar_t, MAX_PATH> system{};
        // On success GetSystemDirectoryW returns the length without the terminator, so the view
        // below covers just the path.
        const UINT length = GetSystemDirectoryW(system.data(), static_cast<UINT>(system.size()));
        EXPECT_THAT(error.what(),
                    HasSubstr(PathToUtf8(library / "driver.dll") +
                              " cannot be loaded: a library it depends on was not found. Its "
                              "dependencies are looked for beside it (in " +
                              PathToUtf8(library.Path()) + ") and in the system folders (" +
                              WideToUtf8(std::wstring_view(system.data(), length)) +
                              "), never in the current folder or on PATH"));
    }
}

TEST_F(PlantedDependency, OnceTheProgramHasChosenTheSafeSearchABareNameIsNotTakenFromHere) {
    // After UseSafeLibrarySearch, a bare-name LoadLibraryW must not find the planted copy in the
    // current folder or on PATH; FreeLibrary runs only if something was loaded.
    UseSafeLibrarySearch();
    const HMODULE found = LoadLibraryW(L"depdll.dll");
    EXPECT_EQ(found, nullptr);
    if (found) FreeLibrary(found);
}
#endif

}  // namespace
}  // namespace telk
