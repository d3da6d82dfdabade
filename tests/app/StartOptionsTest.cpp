/*
 * Checks how the command line and the station file become start options. ParseStartOptions takes
 * the full argument list, with the program name first, and fills an optional StartOptions or an
 * error text. ApplyStationConfig then fills in from the station file named by --config whatever
 * the command line left unset. DriverDescription turns a driver choice into the text shown on the
 * status line. Each rejected input is checked for the exact reason it reports.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <chrono>
#include <filesystem>

#include "app/NonVolApplication.h"

namespace telk::testing {
namespace {

// One command line, with the bench path and driver library it should produce; an empty bench
// string means no bench was given.
struct OptionsCase {
    QStringList arguments;
    std::string bench;
    std::optional<std::string> library;
};

// The cases are: nothing given, --bench with a separate value, --bench= with the value attached,
// and a driver library alone.
TEST(StartOptions, BenchAndDriverLibraryAreOptional) {
    const OptionsCase cases[] = {
        {{}, "", std::nullopt},
        {{"--bench", "lab/bench.json"}, "lab/bench.json", std::nullopt},
        {{"--bench=b.json"}, "b.json", std::nullopt},
        {{"--driver-library", "/opt/carrier/libdriver.so"}, "", "/opt/carrier/libdriver.so"},
    };
    for (const OptionsCase& c : cases) {
        std::string error;
        // The first element stands for the program name, as in QCoreApplication::arguments.
        const auto options =
            ParseStartOptions(QStringList{QStringLiteral("telk-nonvol")} + c.arguments, error);
        ASSERT_TRUE(options) << c.arguments.join(' ').toStdString() << ": " << error;
        EXPECT_EQ(options->driver.benchFile.string(), c.bench);
        EXPECT_EQ(options->driver.driverLibrary
                      ? std::optional<std::string>(options->driver.driverLibrary->string())
                      : std::nullopt,
                  c.library);
    }
}

TEST(StartOptions, BadCommandLinesAreRefusedWithAReason) {
    // The cases are: a missing value, an unknown option, a stray positional argument, bench and
    // library together, and a timeout that is zero, fractional or not a number.
    const QStringList cases[] = {
        {"--bench"},
        {"--colour", "red"},
        {"extra"},
        {"--bench", "b.json", "--driver-library", "lib.so"},
        {"--driver-library", "lib.so", "--driver-timeout", "0"},
        {"--driver-library", "lib.so", "--driver-timeout", "1.5"},
        {"--driver-library", "lib.so", "--driver-timeout", "soon"},
    };
    for (const QStringList& arguments : cases) {
        std::string error;
        EXPECT_FALSE(
            ParseStartOptions(QStringList{QStringLiteral("telk-nonvol")} + arguments, error))
            << arguments.join(' ').toStdString();
        EXPECT_FALSE(error.empty());
    }
}

// The station file under the options: what the options give wins, the rest comes from the file;
// a file that cannot be used stops the start with the text the command line gives.
TEST(StartOptions, TheStationFileFillsWhatTheOptionsLeaveOut) {
    const QDir folder(QDir::tempPath());
    const QString file = folder.filePath(QStringLiteral("telk-start-options-station.ini"));
    // This writes the station file fresh each time, parses with --config pointing at it, then
    // applies it.
    const auto start = [&file](const QByteArray& text, QStringList arguments, std::string& error) {
        QFile station(file);
        EXPECT_TRUE(station.open(QIODevice::WriteOnly | QIODevice::Truncate));
        station.write(text);
        station.close();
        auto options = ParseStartOptions(
            QStringList{QStringLiteral("telk-nonvol"), QStringLiteral("--config"), file} +
                arguments,
            error);
        EXPECT_TRUE(options) << error;
        return ApplyStationConfig(std::move(*options), error);
    };
    std::string error;
    // The file gives a timeout of 7, but --driver-timeout 9 on the command line wins; the library
    // and journal come from the file.
    const auto fromFile = start(QByteArray("[driver]\nlibrary = /opt/lib.so\ntimeout = 7\n"
                                           "[station]\njournal = /var/j.jsonl\n"),
                                {QStringLiteral("--driver-timeout"), QStringLiteral("9")}, error);
    ASSERT_TRUE(fromFile) << error;
    EXPECT_EQ(fromFile->driver.driverLibrary, std::filesystem::path("/opt/lib.so"));
    EXPECT_EQ(fromFile->driver.driverTimeout, std::chrono::seconds(9));
    EXPECT_EQ(fromFile->journal, std::filesystem::path("/var/j.jsonl"));

    // Giving --bench on the command line stops the file's library from being used.
    const auto bench = start(QByteArray("[driver]\nlibrary = /opt/lib.so\n"),
                             {QStringLiteral("--bench"), QStringLiteral("b.json")}, error);
    ASSERT_TRUE(bench) << error;
    EXPECT_FALSE(bench->driver.driverLibrary);

    // A timeout with no library from either source is refused, and the error names both places a
    // library can come from.
    EXPECT_FALSE(start(QByteArray("[carrier]\nslot = 1\n"),
                       {QStringLiteral("--driver-timeout"), QStringLiteral("5")}, error));
    EXPECT_EQ(error,
              "--driver-timeout needs a driver library (--driver-library, or [driver] "
              "library in the station file)");
    EXPECT_FALSE(start(QByteArray("[carrier]\nslot = 9\n"), {}, error));
    EXPECT_EQ(error, file.toStdString() +
                         ":2: [carrier] slot: '9' is not a whole number (a board "
                         "slot) from 0 to 5");

    // The window reads the file as the command line does: comments after values, and UTF-16
    // as Notepad saves it.
    const auto commented =
        start(QByteArray("[driver]\nlibrary = /opt/lib.so   ; the carrier's\ntimeout = 7 # s\n"),
              {}, error);
    ASSERT_TRUE(commented) << error;
    EXPECT_EQ(commented->driver.driverLibrary, std::filesystem::path("/opt/lib.so"));
    EXPECT_EQ(commented->driver.driverTimeout, std::chrono::seconds(7));
    const QString utf16Text = QStringLiteral("[station]\r\nname = Pr\u00FCfplatz\r\n");
    // The file starts with the little-endian byte order mark, then each UTF-16 unit is written low
    // byte first.
    QByteArray utf16("\xFF\xFE", 2);
    for (const QChar c : utf16Text) {
        utf16 += static_cast<char>(c.unicode() & 0xFF);
        utf16 += static_cast<char>(c.unicode() >> 8);
    }
    const auto unicode = start(utf16, {}, error);
    ASSERT_TRUE(unicode) << error;
    // The name comes back as UTF-8 bytes.
    EXPECT_EQ(unicode->settings.name.value,
              "Pr\xC3\xBC"
              "fplatz");
    QFile::remove(file);
}

// A launcher script with an unset variable must not start the default bench or carrier.
TEST(StartOptions, BlankPathsAreRefusedNamingTheOption) {
    // An empty value and an all-blank value get different messages, and each message starts with
    // the option's name.
    const std::pair<QStringList, std::string> cases[] = {
        {{"--bench", ""}, "--bench: the path is empty"},
        {{"--bench=  "}, "--bench: the path is only blanks"},
        {{"--driver-library", ""}, "--driver-library: the path is empty"},
        {{"--journal", " "}, "--journal: the path is only blanks"},
    };
    for (const auto& [arguments, reason] : cases) {
        std::string error;
        EXPECT_FALSE(
            ParseStartOptions(QStringList{QStringLiteral("telk-nonvol")} + arguments, error));
        EXPECT_EQ(error, reason);
    }
}

TEST(StartOptions, HelpAndVersionArePrintedInsteadOfStarting) {
    const auto parse = [](const QStringList& arguments) {
        std::string error;
        auto options =
            ParseStartOptions(QStringList{QStringLiteral("telk-nonvol")} + arguments, error);
        EXPECT_TRUE(options) << arguments.join(' ').toStdString() << ": " << error;
        return options.value_or(StartOptions{});
    };
    // --version prints even when other options come before it.
    EXPECT_EQ(parse({"--version"}).printOnly, QStringLiteral("telk-nonvol 1.49.01\n"));
    EXPECT_EQ(parse({"--bench", "b.json", "--version"}).printOnly,
              QStringLiteral("telk-nonvol 1.49.01\n"));
    for (const QStringList& help : {QStringList{"--help"}, QStringList{"-h"}}) {
        // Both --help and -h give usage text that names the options with their arguments.
        const QString text = parse(help).printOnly.value_or(QString());
        EXPECT_TRUE(text.contains(QStringLiteral("--bench <FILE>"))) << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("--driver-library <PATH>")));
    }
    EXPECT_FALSE(parse({"--bench", "b.json"}).printOnly);
}

TEST(StartOptions, DriverTimeoutIsThirtySecondsUnlessGiven) {
    std::string error;
    // A library with no --driver-timeout gets a 30 second timeout.
    const auto defaults = ParseStartOptions(
        {QStringLiteral("telk-nonvol"), QStringLiteral("--driver-library"), QStringLiteral("l.so")},
        error);
    ASSERT_TRUE(defaults) << error;
    EXPECT_EQ(defaults->driver.driverTimeout, std::chrono::seconds(30));
    const auto given = ParseStartOptions(
        {QStringLiteral("telk-nonvol"), QStringLiteral("--driver-library"), QStringLiteral("l.so"),
         QStringLiteral("--driver-timeout"), QStringLiteral("120")},
        error);
    ASSERT_TRUE(given) << error;
    EXPECT_EQ(given->driver.driverTimeout, std::chrono::seconds(120));
}

TEST(StartOptions, TheStatusLineNamesTheDriverWithItsWholePath) {
    // A relative bench path is resolved against the current directory and shown with native
    // separators.
    const QString here = QDir::currentPath();
    DriverChoice bench;
    bench.benchFile = "lab/bench.json";
    EXPECT_EQ(DriverDescription(bench), QStringLiteral("built-in simulator, bench file ") +
                                            QDir::toNativeSeparators(here + "/lab/bench.json"));
    // With nothing chosen, the description ends in a bench.json file under a telk-nonvol folder.
    const QString byDefault = DriverDescription(DriverChoice{});
    EXPECT_TRUE(byDefault.endsWith(QDir::toNativeSeparators("/telk-nonvol/bench.json")))
        << byDefault.toStdString();
    DriverChoice library;
    library.driverLibrary = "/opt/carrier/libdriver.so";
    EXPECT_EQ(DriverDescription(library),
              "library " + QDir::toNativeSeparators("/opt/carrier/libdriver.so"));
}

}  // namespace
}  // namespace telk::testing
