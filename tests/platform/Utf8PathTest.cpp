#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/Utf8Path.h"
#include "support/ScopedProcess.h"
#include "support/TempFolder.h"

namespace telk {
namespace {

struct Name {
    const char* utf8;
    const char8_t* literal;  // the same name, written as the compiler's own UTF-8
};

// Outside ASCII, outside Windows-1252, and outside the Basic Multilingual Plane (a surrogate
// pair in UTF-16).
constexpr Name kNames[] = {
    {"plain.txt", u8"plain.txt"},
    {"Gr\xC3\xBCn", u8"Grün"},
    {"\xD0\xBE\xD1\x82\xD1\x87\xD1\x91\xD1\x82.txt", u8"отчёт.txt"},
    {"\xE6\xB8\xAC\xE5\xAE\x9A", u8"測定"},
    {"board-\xF0\x9F\x94\x8C", u8"board-🔌"},
};

// Made into a file and listed back, a name held as UTF-8 is the same name on disk: on Windows
// that takes the conversion to UTF-16 whatever the ANSI code page.
TEST(Utf8Path, NamesReachTheFileSystemAndComeBackUnchanged) {
    testing::TempFolder folder;
    for (const Name& name : kNames) {
        const std::filesystem::path path = PathFromUtf8(name.utf8);
        EXPECT_EQ(path, std::filesystem::path(name.literal)) << name.utf8;
        EXPECT_EQ(PathToUtf8(path), name.utf8);

        testing::WriteBytes(folder.Path() / path, "x");
        EXPECT_TRUE(folder.Entries().contains(name.utf8)) << name.utf8;
        EXPECT_EQ(testing::ReadBytes(folder / name.utf8), "x") << name.utf8;
    }
}

TEST(Utf8Path, EnvironmentValueIsTheWholePathOrNothing) {
    const char* const variable = "TELK_TEST_UTF8_PATH";
    {
        testing::ScopedEnvironment unset(variable, std::nullopt);
        EXPECT_EQ(EnvironmentPath(variable), std::nullopt);
    }
    {
        testing::ScopedEnvironment empty(variable, "");
        EXPECT_EQ(EnvironmentPath(variable), std::nullopt);
    }
    // A folder outside the ANSI code page: the narrow environment would give '?' for it.
    const std::string folder = "/home/\xD0\xAE\xD1\x80\xD0\xB8\xD0\xB9/data";
    testing::ScopedEnvironment set(variable, folder);
    EXPECT_EQ(EnvironmentPath(variable), std::filesystem::path(u8"/home/Юрий/data"));
}

}  // namespace
}  // namespace telk
