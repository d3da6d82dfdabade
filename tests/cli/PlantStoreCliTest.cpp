/*
 * Checks how the command line behaves when the plant store, set through PlantStoreConfigured, is
 * absent or configured wrongly. Each test runs the program through the fixture's Run, which puts
 * the bench file and the journal in a temporary folder, so whether those files exist afterwards
 * shows whether a write reached the board or was journaled. The store commands must refuse with
 * kExitInput, and commands that need no store must still succeed. No error text may repeat a
 * password taken from the connection string.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "CliRun.h"
#include "journal/Libpq.h"
#include "support/PlantStoreConfigured.h"
#include "support/TempFolder.h"

namespace telk {
namespace {

using ::testing::AllOf;
using testing::CliResult;
using ::testing::HasSubstr;
using ::testing::Not;
using testing::PlantStoreConfigured;
using testing::RunCommandLine;
using testing::TempFolder;

class PlantStoreCli : public ::testing::Test {
protected:
    // Puts the bench and journal options in front of the test's own arguments, so a test passes
    // only the command and its options. args is taken by value because it is changed before being
    // moved into RunCommandLine.
    CliResult Run(std::vector<std::string> args) {
        args.insert(args.begin(), {"--bench", (m_folder / "bench.json").string(), "--journal",
                                   Journal().string()});
        return RunCommandLine(std::move(args));
    }
    std::filesystem::path Journal() const { return m_folder / "journal.jsonl"; }

    // The existence checks rely on this folder holding no bench or journal until the test's own
    // runs make them.
    TempFolder m_folder;
};

TEST_F(PlantStoreCli, WithoutAStoreWritesWorkAndTheStoreCommandsSayNoneIsConfigured) {
    // Held for the whole test, so every run below sees no store. The program write still ends with
    // status 0, because only the store commands need a store.
    const PlantStoreConfigured none(std::nullopt);
    EXPECT_EQ(Run({"program", "LX520A", "--serial", "5", "--revision", "1"}).status, 0);
    // On a failure, command.back() is streamed to tell which of the three commands failed.
    for (const std::vector<std::string>& command : std::vector<std::vector<std::string>>{
             {"journal", "push"}, {"journal", "init-store"}, {"history", "--plant"}}) {
        const CliResult result = Run(command);
        EXPECT_EQ(result.status, kExitInput) << command.back();
        EXPECT_THAT(result.err, AllOf(HasSubstr("no plant store is configured"),
                                      HasSubstr("TELK_PLANT_STORE")));
    }
}

TEST_F(PlantStoreCli, JournalNeedsItsCommand) { EXPECT_EQ(Run({"journal"}).status, kExitInput); }

// A store that is configured wrongly is found before the board is touched: nothing written,
// nothing journaled. On Windows without libpq.dll that is the missing library, named.
TEST_F(PlantStoreCli, AStoreConfiguredWronglyStopsTheWriteBeforeTheBoard) {
    // Checks whether libpq can be loaded here, because the expected refusal depends on it. With
    // the library, the refusal mentions a password file. Without it, the refusal names kLibpqName.
    bool libpq = true;
    try {
        Libpq::Load();
    } catch (const LibpqMissing&) {
        libpq = false;
    }
    // The connection string carries a password inline, and every error below is checked not to
    // repeat it.
    const PlantStoreConfigured store("host=plant-db user=station password=s3cretpw");
    const CliResult write = Run({"program", "LX520A", "--serial", "5", "--revision", "1"});
    EXPECT_EQ(write.status, kExitInput);
    EXPECT_THAT(write.err,
                AllOf(HasSubstr("Nothing was written to the board"), Not(HasSubstr("s3cretpw"))));
    if (libpq) {
        EXPECT_THAT(write.err, HasSubstr("password file"));
    } else {
        EXPECT_THAT(write.err, HasSubstr(kLibpqName));
    }
    EXPECT_FALSE(std::filesystem::exists(Journal()));
    EXPECT_FALSE(std::filesystem::exists(m_folder / "bench.json"));  // the board kept nothing

    // The push is refused with the same status. This refusal must not repeat the password either.
    const CliResult push = Run({"journal", "push"});
    EXPECT_EQ(push.status, kExitInput);
    EXPECT_THAT(push.err, Not(HasSubstr("s3cretpw")));
    // Reading the board needs no store.
    EXPECT_EQ(Run({"read"}).status, 0);
}

#ifdef _WIN32
// The Windows programs link without libpq and say which library they looked for.
TEST_F(PlantStoreCli, WithoutLibpqTheStoreSaysTheLibraryIsMissing) {
    const PlantStoreConfigured store("host=plant-db dbname=telk user=station");
    const CliResult push = Run({"journal", "push"});
    EXPECT_EQ(push.status, kExitInput);
    EXPECT_THAT(push.err, AllOf(HasSubstr("libpq.dll"), HasSubstr("cannot be loaded")));
    EXPECT_EQ(Run({"models"}).status, 0);
}
#endif

}  // namespace
}  // namespace telk
