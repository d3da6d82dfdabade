/*
 * Checks how OpenDriver chooses a driver from a library path and a bench path. With no library it
 * returns a SimulatedCarrier on the bench given, or on bench.json in the user's data folder when
 * no bench is given. With a library it loads that library and throws DriverLoadError when the file
 * is missing, even though a bench is named.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>

#include "carrier/OpenDriver.h"
#include "driver/LibraryDriver.h"
#include "platform/Utf8Path.h"
#include "simulator/SimulatedCarrier.h"
#include "support/ScopedProcess.h"
#include "support/TempFolder.h"

namespace telk {
namespace {

using testing::TempFolder;

// Where the default bench file lives without --bench: the user's data folder variable.
#ifdef _WIN32
constexpr const char* kDataFolderVariable = "LOCALAPPDATA";
#else
constexpr const char* kDataFolderVariable = "XDG_DATA_HOME";
#endif

TEST(OpenDriverTest, PicksTheSimulatorOnItsBenchFileUnlessALibraryIsNamed) {
    TempFolder folder;
    auto driver = OpenDriver({std::nullopt, folder / "mine.json"});
    auto* sim = dynamic_cast<SimulatedCarrier*>(driver.get());
    ASSERT_NE(sim, nullptr);
    EXPECT_EQ(sim->BenchPath(), folder / "mine.json");

    testing::ScopedEnvironment dataHome(kDataFolderVariable, PathToUtf8(folder.Path()));
    // With neither path given, the bench comes from the data folder variable set just above.
    driver = OpenDriver({});
    sim = dynamic_cast<SimulatedCarrier*>(driver.get());
    ASSERT_NE(sim, nullptr);
    EXPECT_EQ(sim->BenchPath(), folder.Path() / "telk-nonvol" / "bench.json");

    EXPECT_THROW(OpenDriver({folder / "missing-library.so", folder / "mine.json"}),
                 DriverLoadError);
}

}  // namespace
}  // namespace telk
