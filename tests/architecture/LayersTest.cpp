// The layers of docs/architecture.md held against the source: its includes, its forward
// declarations and each library's CMake links.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Layers.h"
#include "support/TempFolder.h"

namespace telk::testing {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;

// The source root, from a macro the build defines. The three tests on the real tree read
// docs/architecture.md and the folders under it.
const fs::path kSource = TELK_SOURCE_DIR;

// Uses the table forbids, kept for a while during a move ({"file", "included header"}): each
// goes with the change that makes it unneeded, and the test fails on one that no longer matches
// anything, so the list only shrinks. Empty: the code keeps the table.
const std::vector<KnownException> kKnownExceptions = {};

// Puts each line on its own indented line after a newline, so a failure lists one item per line:
// {"a", "b"} gives "\n  a\n  b", and an empty list gives "".
std::string Listed(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += "\n  " + line;
    return text;
}

TEST(Layers, TheTableHasARowPerFolderAndNoCycle) {
    std::vector<std::string> problems;
    const auto table = ReadLayerTable(kSource, problems);
    EXPECT_THAT(problems, IsEmpty()) << Listed(problems);
    // Each of these folders must keep its row. count on a map is 0 or 1, so each missing folder is
    // named by its own failure.
    for (const char* folder : {"platform", "nonvol", "json", "catalogue", "driver", "simulator",
                               "host", "carrier", "station", "operations", "selection", "journal",
                               "app", "cli", "tests", "benchmarks", "fuzz"})
        EXPECT_TRUE(table.count(folder)) << folder << "/ has no row";
    EXPECT_THAT(FindCycle(table), IsEmpty()) << "the layers use one another in a circle";
    // Only the folders a row uses whole are checked here: the two bottom rows may use no other
    // folder.
    EXPECT_THAT(table.at("platform").folders, IsEmpty());
    EXPECT_THAT(table.at("nonvol").folders, IsEmpty());
}

TEST(Layers, EveryIncludeAndForwardDeclarationGoesAWayTheTableAllows) {
    std::vector<std::string> problems;
    const auto table = ReadLayerTable(kSource, problems);
    const LayerReport report = CheckLayers(kSource, table, kKnownExceptions);
    EXPECT_THAT(report.faults, IsEmpty()) << Listed(report.faults);
    // An exception that matched nothing fails the run too, so its entry must go in the same change
    // that removes its include.
    EXPECT_THAT(report.staleExceptions, IsEmpty())
        << "no longer needed, take them out of kKnownExceptions:" << Listed(report.staleExceptions);
}

TEST(Layers, EachLibraryLinksWhatItIncludesWithTheRightVisibility) {
    std::vector<std::string> problems;
    const auto table = ReadLayerTable(kSource, problems);
    const LayerReport report = CheckLinks(kSource, table, kKnownExceptions);
    // Only faults are checked here; the include check above already reports stale entries of the
    // same list.
    EXPECT_THAT(report.faults, IsEmpty()) << Listed(report.faults);
}

// The checks themselves, on a small tree with one fault of each kind: each is named with its
// file, its line and the direction.
class LayerCheck : public ::testing::Test {
protected:
    // Creates the parent folders first, then writes in binary so no newline is translated. A file
    // already there is replaced.
    void Write(const std::string& name, const std::string& text) {
        const fs::path path = folder.Path() / name;
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << text;
    }
    // The tree plants one case of each kind: an upward include, a forward declaration into a
    // folder reached only through one header, and an include the row's exclusion forbids. It also
    // has a C++ folder with no row, a missing link, a link with the wrong visibility and a
    // forbidden link.
    void SetUp() override {
        Write("docs/architecture.md",
              "| folder | library | owns | may use |\n"
              "|---|---|---|---|\n"
              "| `low/` | `lib_low` | the bottom | nothing of ours |\n"
              "| `mid/` | `lib_mid` | the middle | `low/` |\n"
              "| `top/` | `lib_top` | the top | `mid/`, and of low/ `low/Only.h` |\n"
              "| `use/` | none | a consumer | every library but `top/` |\n");
        Write("low/Low.h", "#pragma once\nclass LowPort {\n};\n");
        Write("low/Only.h", "#pragma once\n");
        // low/'s row uses nothing of ours, so linking lib_top is forbidden.
        Write("low/CMakeLists.txt", "telk_library(lib_low PRIVATE lib_top)\n");
        Write("mid/Mid.h", "#pragma once\n#include \"low/Low.h\"\n");
        Write("mid/Mid.cpp", "#include \"top/Top.h\"\n#include \"mid/Mid.h\"\n");
        // A trailing comment and a line break inside the call must be read through. lib_low is
        // PRIVATE although the header Mid.h includes low/Low.h.
        Write("mid/CMakeLists.txt", "telk_library(lib_mid  # the middle\n  PRIVATE lib_low)\n");
        // low/Only.h is allowed as a single header. low/Low.h is not, and only the first known
        // exception keeps it from being a fault.
        Write("top/Top.h", "#pragma once\n#include \"low/Only.h\"\n#include \"low/Low.h\"\n");
        Write("top/Port.h", "#pragma once\n\nclass LowPort;\n");
        Write("top/Top.cpp", "#include \"mid/Mid.h\"\n");
        // lib_low is rightly PUBLIC, since Top.h includes low/ headers, but lib_mid is PUBLIC
        // although only Top.cpp includes mid/.
        Write("top/CMakeLists.txt", "telk_library(lib_top PUBLIC lib_mid lib_low)\n");
        Write("use/Use.cpp", "#include \"low/Low.h\"\n#include \"top/Top.h\"\n");
        // stray/ holds a C++ file and has no row, while notes/ holds none, so only stray/ is
        // named.
        Write("stray/Stray.cpp", "int x;\n");
        Write("notes/readme.txt", "no C++ here\n");
    }

    TempFolder folder;
    // The first entry matches the include in top/Top.h. The second names a file that does not
    // exist, so it comes back stale.
    const std::vector<KnownException> exceptions = {{"top/Top.h", "low/Low.h"},
                                                    {"top/Gone.cpp", "low/Low.h"}};
};

// "none" reads as an empty library, and "of low/ `low/Only.h`" adds a single header without adding
// low/ to the folders.
TEST_F(LayerCheck, ReadsTheTableWithItsHeadersAndExclusions) {
    std::vector<std::string> problems;
    const auto table = ReadLayerTable(folder.Path(), problems);
    EXPECT_THAT(problems, IsEmpty());
    EXPECT_THAT(table.at("top").folders, ElementsAre("mid"));
    EXPECT_THAT(table.at("top").headers, ElementsAre("low/Only.h"));
    // "every library but `top/`" expands to the rows with a library other than top's, in the set's
    // sorted order.
    EXPECT_THAT(table.at("use").folders, ElementsAre("low", "mid"));
    EXPECT_EQ(table.at("use").library, "");
}

TEST_F(LayerCheck, NamesEachForbiddenIncludeAndForwardDeclaration) {
    std::vector<std::string> problems;
    const LayerReport report =
        CheckLayers(folder.Path(), ReadLayerTable(folder.Path(), problems), exceptions);
    EXPECT_THAT(report.faults,
                UnorderedElementsAre(
                    "stray/ holds C++ files and has no row in docs/architecture.md",
                    "mid/Mid.cpp:1: includes top/Top.h, but mid/ may not use top/ "
                    "(docs/architecture.md)",
                    "top/Port.h:3: forward-declares LowPort of low/Low.h, but top/ may not use "
                    "low/ (docs/architecture.md)",
                    "use/Use.cpp:2: includes top/Top.h, but use/ may not use top/ "
                    "(docs/architecture.md)"));
    EXPECT_THAT(report.staleExceptions, ElementsAre("top/Gone.cpp -> low/Low.h"));
}

// The same include of top/Top.h is named again here, now for the link it lacks. The forbidden link
// carries no line number because it is found in the CMake file alone.
TEST_F(LayerCheck, NamesEachMissingLinkWrongVisibilityAndForbiddenLink) {
    std::vector<std::string> problems;
    const LayerReport report =
        CheckLinks(folder.Path(), ReadLayerTable(folder.Path(), problems), exceptions);
    EXPECT_THAT(report.faults,
                UnorderedElementsAre(
                    "low/CMakeLists.txt: links lib_top, but low/ may not use top/ "
                    "(docs/architecture.md)",
                    "mid/Mid.h:2: a header includes low/Low.h, so mid/CMakeLists.txt links "
                    "lib_low PUBLIC",
                    "mid/Mid.cpp:1: includes top/Top.h, but mid/CMakeLists.txt does not link "
                    "lib_top",
                    "top/CMakeLists.txt: lib_mid is PUBLIC, but no header of top/ includes "
                    "mid/: PRIVATE"));
}

// b reaches c only through the single header c/C.h, which still counts as using c/. The cycle
// starts at a and ends by repeating it, and clearing c's uses breaks it.
TEST(LayerCycle, IsFoundAndNamed) {
    std::map<std::string, Layer> table;
    table["a"] = {"a", "lib_a", {"b"}, {}};
    table["b"] = {"b", "lib_b", {}, {"c/C.h"}};
    table["c"] = {"c", "lib_c", {"a"}, {}};
    EXPECT_THAT(FindCycle(table), ElementsAre("a", "b", "c", "a"));
    table["c"].folders.clear();
    EXPECT_THAT(FindCycle(table), IsEmpty());
}

}  // namespace
}  // namespace telk::testing
