#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/Folders.h"
#include "platform/Utf8Path.h"
#include "support/ScopedProcess.h"
#include "support/TempFolder.h"

namespace telk::testing {
namespace {

namespace fs = std::filesystem;

#ifndef _WIN32
// An XDG variable that is empty or relative is not a folder, and HOME stands in for it; the
// system's folder is /etc whatever the user's environment says.
TEST(UserConfigFolder, XdgConfigHomeElseHomesConfigAndTheSystemsIsEtc) {
    ScopedEnvironment home("HOME", "/home/tech");
    struct Case {
        std::optional<std::string> xdg;
        const char* user;
    };
    const Case cases[] = {
        {"/srv/config", "/srv/config"},
        {std::nullopt, "/home/tech/.config"},
        {"", "/home/tech/.config"},
        {"relative", "/home/tech/.config"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.xdg.value_or("(unset)"));
        ScopedEnvironment xdg("XDG_CONFIG_HOME", c.xdg);
        EXPECT_EQ(UserConfigFolder(), fs::path(c.user));
        EXPECT_EQ(SystemConfigFolder(), fs::path("/etc"));
    }
    ScopedEnvironment xdg("XDG_CONFIG_HOME", std::nullopt);
    ScopedEnvironment noHome("HOME", std::nullopt);
    EXPECT_EQ(UserConfigFolder(), std::nullopt);
}

TEST(UserDataFolder, WithoutXdgDataHomeOrHomeNoneIsKnownAndTheReasonSaysSo) {
    ScopedEnvironment dataHome("XDG_DATA_HOME", "relative");
    ScopedEnvironment home("HOME", std::nullopt);
    try {
        UserDataFolder();
        ADD_FAILURE() << "a folder was made up";
    } catch (const FolderError& error) {
        EXPECT_STREQ(error.what(), "neither XDG_DATA_HOME nor HOME is set");
    }
}
#else
// %PROGRAMDATA% is the user's to set; the system's folder is asked of the system.
TEST(UserConfigFolder, AppDataAndTheSystemsProgramData) {
    ScopedEnvironment roaming("APPDATA",
                              "C:\\Users\\\xD0\xAE\xD1\x80\xD0\xB8\xD0\xB9\\AppData\\Roaming");
    ScopedEnvironment machine("PROGRAMDATA", "C:\\Users\\Public\\mine");
    EXPECT_EQ(UserConfigFolder(),
              fs::path(L"C:\\Users\\\u042E\u0440\u0438\u0439\\AppData\\Roaming"));
    EXPECT_NE(SystemConfigFolder(), fs::path(L"C:\\Users\\Public\\mine"));
    EXPECT_TRUE(SystemConfigFolder().is_absolute());
    ScopedEnvironment relative("APPDATA", "relative");
    EXPECT_EQ(UserConfigFolder(), std::nullopt);
}
#endif

// The one folder of board locks, made when missing: the folder the variable names (a test's
// own) is used as it is, and one that cannot be made is named with the reason.
TEST(BoardLockFolder, TheNamedFolderIsMadeAndOneThatCannotBeIsNamed) {
    const TempFolder folder;
    const fs::path locks = folder.Path() / "station" / "locks";
    {
        ScopedEnvironment named(kLockFolderVariable, PathToUtf8(locks));
        EXPECT_EQ(BoardLockFolder(), locks);
        EXPECT_TRUE(fs::is_directory(locks));
    }
    WriteBytes(folder / "file", "not a folder");
    const fs::path blocked = folder.Path() / "file" / "locks";
    ScopedEnvironment named(kLockFolderVariable, PathToUtf8(blocked));
    try {
        BoardLockFolder();
        ADD_FAILURE() << "a folder that cannot be made was used";
    } catch (const FolderError& error) {
        EXPECT_THAT(error.what(),
                    ::testing::HasSubstr(PathToUtf8(blocked) + ": it cannot be made"));
    }
}

}  // namespace
}  // namespace telk::testing
