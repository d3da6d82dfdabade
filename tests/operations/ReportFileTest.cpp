/*
 * Tests saving the station's report to a file. The menu command asks a save dialog for a name,
 * writes the report text plus one line end, and tells the user how it went. WriteReportFile does
 * the writing itself and throws when it fails. Each test runs on a ReadStation, whose scripted
 * dialogs supply the names and record every box shown, and whose temporary folder listing shows
 * whether anything extra was left behind. The failure cases check that the message carries the
 * path and the system's reason, and that existing files stay untouched.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <string>

#ifdef __unix__
#include <sys/resource.h>
#endif

#include "ReadStation.h"
#include "operations/SaveReport.h"
#include "support/ScopedProcess.h"
#include "support/TempFolder.h"

namespace telk::testing {
namespace {

using namespace std::string_literals;
using ::testing::AllOf;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;

class ReportFile : public ::testing::Test {
protected:
    // The report holds an embedded NUL and a byte above 127, so the tests can see the bytes go out
    // unchanged; the s suffix is needed because a plain literal would stop at the NUL.
    ReportFile() { s.station.ReportText = "MODEL:1\r\nUSER SIZE:\0,\xE9,\r\n"s; }
    // Joins a name onto the test's temporary folder, whose listing the tests compare to see what a
    // save created.
    std::filesystem::path Target(const std::string& name) const { return s.folder.Path() / name; }

    ReadStation s;
};

TEST_F(ReportFile, WritesTheReportBytesAndOneLineEnd) {
    const auto path = Target("report.txt");
    s.dialogs.SaveAs(path.string());

    MenuSaveToFile(s.station);

    // The report already ends in CR LF and one more CR LF follows it, so the file ends in two; the
    // bytes before it are kept exactly.
    EXPECT_EQ(ReadBytes(path), "MODEL:1\r\nUSER SIZE:\0,\xE9,\r\n\r\n"s);
    EXPECT_EQ(s.station.ReportFileName, path.string());
    EXPECT_EQ(s.dialogs.lastFilter, "Text (*.txt)|*.txt");
    // On a first save the dialog opens in the current folder with no previous name; a later save
    // offers the last name, as the cancel test shows.
    EXPECT_EQ(s.dialogs.lastFolder, ".");
    EXPECT_EQ(s.dialogs.lastPreviousName, "");
    EXPECT_THAT(s.dialogs.Messages(), ElementsAre("Save Data Complete!"));
    EXPECT_THAT(s.folder.Entries(), ElementsAre("report.txt")) << "no temporary file left";
}

TEST_F(ReportFile, BeforeAnyReadNothingIsSavedAndTheReasonIsSaid) {
    s.station.ReportText.clear();
    const auto path = Target("empty.txt");
    s.dialogs.SaveAs(path.string());

    // An empty report counts as nothing read: no dialog opens, no file is made, and the user is
    // told why.
    EXPECT_EQ(MenuSaveToFile(s.station), SaveOutcome::NothingRead);

    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_THAT(s.dialogs.Messages(), ElementsAre(kNothingToSave));
    for (const ShownBox& box : s.dialogs.Shown())
        EXPECT_NE(box.kind, ShownBox::Kind::SaveFile) << "no dialog opens";
}

TEST_F(ReportFile, ExistingFileIsReplacedWhole) {
    const auto path = Target("report.txt");
    WriteBytes(path, std::string(4000, 'x'));

    // The file goes from 4000 bytes to 7 ("short" plus CR LF), which shows that no tail of the old
    // content survives.
    WriteReportFile(path, "short");

    EXPECT_EQ(ReadBytes(path), "short\r\n");
    EXPECT_THAT(s.folder.Entries(), ElementsAre("report.txt"));
}

TEST_F(ReportFile, ACancelledDialogWritesNothingAndSaysNothing) {
    const auto path = Target("report.txt");
    // Three answers in turn: a real name, a cancel, and an empty name; the last two must both
    // count as cancelled.
    s.dialogs.SaveAs(path.string()).SaveAs(std::nullopt).SaveAs("");
    EXPECT_EQ(MenuSaveToFile(s.station), SaveOutcome::Written);
    const std::string written = ReadBytes(path);
    // Changing the text means any write by the later, cancelled saves would show up as a different
    // file.
    s.station.ReportText = "changed since";

    EXPECT_EQ(MenuSaveToFile(s.station), SaveOutcome::Cancelled);
    EXPECT_EQ(s.dialogs.lastPreviousName, path.string()) << "the dialog starts at the last name";
    EXPECT_EQ(MenuSaveToFile(s.station), SaveOutcome::Cancelled) << "an empty name";

    EXPECT_EQ(ReadBytes(path), written);
    EXPECT_EQ(s.station.ReportFileName, path.string());
    EXPECT_THAT(s.dialogs.Messages(), ElementsAre("Save Data Complete!"));
}

TEST_F(ReportFile, RelativeNameIsInTheCurrentFolder) {
    s.dialogs.SaveAs("relative.txt");
    {
        // The relative answer resolves against the folder made current for this block only.
        CurrentFolder inside(s.folder.Path());
        MenuSaveToFile(s.station);
    }

    EXPECT_EQ(ReadBytes(Target("relative.txt")), s.station.ReportText + "\r\n");
    EXPECT_THAT(s.folder.Entries(), ElementsAre("relative.txt"));
}

// One place where the save must fail, with the errno whose strerror text the message must carry;
// label names the test instance.
struct Unwritable {
    std::string label;
    std::string relativePath;  // inside the test folder
    int error;                 // the reason the message gives
};

class ReportFileUnwritable : public ReportFile, public ::testing::WithParamInterface<Unwritable> {};

TEST_P(ReportFileUnwritable, IsReportedWithPathAndReasonAndChangesNothing) {
    // A plain file and a folder holding a file give the cases something to stand in the way, and
    // the listing taken afterwards lets the test prove that nothing was added or removed.
    WriteBytes(Target("plain"), "old content");
    std::filesystem::create_directory(Target("folder"));
    WriteBytes(Target("folder") / "inside.txt", "kept");
    const auto before = s.folder.Entries();
    const auto path = Target(GetParam().relativePath);
    s.dialogs.SaveAs(path.string());

    MenuSaveToFile(s.station);

    ASSERT_EQ(s.dialogs.Messages().size(), 1u) << "no \"Save Data Complete!\" after a failure";
    const std::string message = s.dialogs.Messages()[0];
    // The message names the chosen path and then, after a colon, the system's text for the
    // failure.
    EXPECT_THAT(message, StartsWith("Could not save the report to " + path.string() + ": "));
    EXPECT_THAT(message, HasSubstr(std::strerror(GetParam().error)));
    EXPECT_EQ(s.folder.Entries(), before) << "no temporary file left";
    EXPECT_EQ(ReadBytes(Target("plain")), "old content");
    EXPECT_EQ(ReadBytes(Target("folder") / "inside.txt"), "kept");
}

// A file standing where a folder should be: Windows finds no such path, POSIX systems say the
// file is not a folder.
#ifdef _WIN32
constexpr int kParentIsAFile = ENOENT;
#else
constexpr int kParentIsAFile = ENOTDIR;
#endif

// Three ways to fail: the parent folder is missing, the parent is a plain file, or the target is
// itself a folder.
INSTANTIATE_TEST_SUITE_P(
    Places, ReportFileUnwritable,
    ::testing::Values(Unwritable{"MissingFolder", "missing/report.txt", ENOENT},
                      Unwritable{"ParentIsAFile", "plain/report.txt", kParentIsAFile},
                      Unwritable{"FolderInTheWay", "folder", EISDIR}),
    [](const ::testing::TestParamInfo<Unwritable>& place) { return place.param.label; });

// The dialog hands back a file name in UTF-8, not Windows-1252 text: the file gets exactly
// that name (on Windows too, whatever the ANSI code page), and a failure shows it readably.
TEST_F(ReportFile, NonAsciiNameIsUsedAsChosenAndShownInWindows1252) {
    const std::string name = "rapport-\xC3\xA9-\xD0\xB6.txt";  // "rapport-é-ж.txt" in UTF-8
    // The folder is converted to UTF-8 too, so the whole name handed back is UTF-8, like the
    // dialog's.
    const std::string folder = PathToUtf8(s.folder.Path());
    s.dialogs.SaveAs(folder + "/" + name);

    MenuSaveToFile(s.station);

    EXPECT_THAT(s.folder.Entries(), ElementsAre(name));
    // The name is checked again through a u8 literal, so the library's own conversion confirms the
    // name on disk, not just the raw bytes.
    EXPECT_TRUE(std::filesystem::exists(s.folder.Path() / u8"rapport-é-ж.txt"));
    EXPECT_THAT(s.dialogs.Messages(), ElementsAre("Save Data Complete!"));

    s.dialogs.Clear();
    // A folder that does not exist makes this save fail, so the message shows how the same name is
    // displayed.
    s.dialogs.SaveAs(folder + "/dossier-\xC3\xA9/" + name);
    MenuSaveToFile(s.station);
    ASSERT_EQ(s.dialogs.Messages().size(), 1u);
    // In the message each character appears in its Windows-1252 form, and the one that
    // Windows-1252 lacks becomes '?'.
    EXPECT_THAT(s.dialogs.Messages()[0], StartsWith("Could not save the report to " + folder +
                                                    "/dossier-\xE9/rapport-\xE9-?.txt: "));
}

#ifdef __unix__
// A write that fails half way (here: the process may write no file larger than 8 bytes)
// leaves neither half a report nor a damaged old file.
TEST_F(ReportFile, FailedWriteKeepsTheOldFileWhole) {
    const auto path = Target("report.txt");
    WriteBytes(path, "old report, longer than the limit");
    s.dialogs.SaveAs(path.string());

    // The file size limit drops to 8 bytes and SIGXFSZ is ignored, so a write past the limit fails
    // with EFBIG instead of killing the test process.
    rlimit previous{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &previous), 0);
    const auto previousSignal = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = previous;
    small.rlim_cur = 8;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    MenuSaveToFile(s.station);
    // Both are restored straight after the call, before any assertion can return from the test and
    // leave the process limited.
    setrlimit(RLIMIT_FSIZE, &previous);
    std::signal(SIGXFSZ, previousSignal);

    ASSERT_EQ(s.dialogs.Messages().size(), 1u) << "no \"Save Data Complete!\" after a failure";
    EXPECT_THAT(s.dialogs.Messages()[0],
                AllOf(StartsWith("Could not save the report to " + path.string() + ": "),
                      HasSubstr(std::strerror(EFBIG))));
    // The old file, also longer than 8 bytes, must still be whole after the failed write.
    EXPECT_EQ(ReadBytes(path), "old report, longer than the limit");
    EXPECT_THAT(s.folder.Entries(), ElementsAre("report.txt")) << "no temporary file left";
}
#endif

TEST_F(ReportFile, WriteFailureThrowsNamingThePath) {
    const auto path = Target("missing") / "report.txt";
    try {
        WriteReportFile(path, "text");
        // Reached only if WriteReportFile returned normally.
        FAIL() << "no error";
    } catch (const std::runtime_error& error) {
        EXPECT_THAT(error.what(), HasSubstr(path.string()));
    }
}

}  // namespace
}  // namespace telk::testing
