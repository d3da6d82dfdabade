/*
 * Checks where the default bench, journal and data folder are placed. On POSIX they go under an
 * absolute XDG_DATA_HOME, else under HOME's .local/share. On Windows they go under LOCALAPPDATA,
 * else the shell's local application data folder. Each lands inside telk-nonvol, and a machine
 * folder is preferred over the user's once it exists.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>

#ifdef _WIN32
#include <shlobj.h>
#endif

#include "carrier/DefaultFiles.h"
#include "support/ScopedProcess.h"
#include "support/TempFolder.h"

namespace telk {
namespace {

using testing::TempFolder;

#ifndef _WIN32
TEST(DefaultFilesTest, DefaultFileIsInTheUsersDataFolder) {
    using testing::ScopedEnvironment;
    // HOME is set for the whole test because it is the base every fallback case below must land
    // under.
    ScopedEnvironment home("HOME", "/home/tech");
    {
        ScopedEnvironment dataHome("XDG_DATA_HOME", "/data");
        EXPECT_EQ(DefaultBenchFile(), std::filesystem::path("/data/telk-nonvol/bench.json"));
    }
    // An unset, an empty and a relative XDG_DATA_HOME are each passed over, so all three fall back
    // to HOME's .local/share.
    for (const std::optional<std::string>& ignored :
         {std::optional<std::string>{}, std::optional<std::string>{""},
          std::optional<std::string>{"relative"}}) {
        ScopedEnvironment dataHome("XDG_DATA_HOME", ignored);
        EXPECT_EQ(DefaultBenchFile(),
                  std::filesystem::path("/home/tech/.local/share/telk-nonvol/bench.json"));
    }
}

TEST(DefaultFilesTest, DefaultJournalLivesInTheUsersDataFolderBesideTheBench) {
    TempFolder folder;
    const testing::ScopedEnvironment data("XDG_DATA_HOME", folder.Path().string());
    // The journal goes in the same telk-nonvol folder as the bench, under the data folder the
    // variable names.
    EXPECT_EQ(DefaultJournalFile(), folder / "telk-nonvol" / "journal.jsonl");
}
#else
// The bench is machine-local: the local application data folder that %LOCALAPPDATA% names,
// also for a user outside the ANSI code page; without a usable variable, the system's own
// known folder.
TEST(DefaultFilesTest, DefaultFileIsInTheLocalApplicationDataFolder) {
    using testing::ScopedEnvironment;
    {
        // The variable holds the UTF-8 bytes of a path outside ASCII. native() is compared with
        // the wide string, so each character must come through decoded as UTF-8.
        ScopedEnvironment local("LOCALAPPDATA",
                                "C:\\Users\\\xD0\xAE\xD1\x80\xD0\xB8\xD0\xB9\\AppData\\Local");
        EXPECT_EQ(DefaultBenchFile().native(),
                  L"C:\\Users\\\u042E\u0440\u0438\u0439\\AppData\\Local\\telk-nonvol\\bench.json");
    }
    wchar_t* known = nullptr;
    // The expected fallback is whatever the shell reports for this machine. The buffer it returns
    // is freed with CoTaskMemFree, as that API requires.
    ASSERT_TRUE(SUCCEEDED(SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &known)));
    const std::filesystem::path expected =
        std::filesystem::path(known) / "telk-nonvol" / "bench.json";
    CoTaskMemFree(known);
    for (const std::optional<std::string>& ignored :
         {std::optional<std::string>{}, std::optional<std::string>{""},
          std::optional<std::string>{"relative"}}) {
        ScopedEnvironment local("LOCALAPPDATA", ignored);
        // APPDATA is unset as well, so the result cannot come from the roaming folder's variable.
        ScopedEnvironment roaming("APPDATA", std::nullopt);
        EXPECT_EQ(DefaultBenchFile(), expected);
    }
}
#endif

// An installed station's data folder is the machine's, whoever runs the program; where it does
// not exist, each user keeps their own.
TEST(DefaultFilesTest, TheMachinesFolderWhenItExistsElseTheUsers) {
    TempFolder folder;
    const std::filesystem::path machine = folder / "var-lib" / "telk-nonvol";
#ifdef _WIN32
    // The user's data folder points inside the temporary folder, so neither branch creates
    // anything in the real profile.
    const testing::ScopedEnvironment data("LOCALAPPDATA", PathToUtf8(folder / "user"));
#else
    const testing::ScopedEnvironment data("XDG_DATA_HOME", PathToUtf8(folder / "user"));
#endif
    EXPECT_EQ(DefaultDataFolder(machine), folder / "user" / "telk-nonvol");
    std::filesystem::create_directories(machine);
    // The choice rests on whether the machine folder exists at the time of the call, so creating
    // it changes the answer.
    EXPECT_EQ(DefaultDataFolder(machine), machine);
}

}  // namespace
}  // namespace telk
