#include <gtest/gtest.h>

#include <QDir>

#include "app/NonVolApplication.h"

namespace telk::testing {
namespace {

struct OptionsCase {
    QStringList arguments;
    std::string bench;
    std::optional<std::string> library;
};

TEST(StartOptions, BenchAndDriverLibraryAreOptional) {
    const OptionsCase cases[] = {
        {{}, "", std::nullopt},
        {{"--bench", "lab/bench.json"}, "lab/bench.json", std::nullopt},
        {{"--bench=b.json"}, "b.json", std::nullopt},
        {{"--driver-library", "/opt/carrier/libdriver.so"}, "", "/opt/carrier/libdriver.so"},
    };
    for (const OptionsCase& c : cases) {
        std::string error;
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
    const QStringList cases[] = {
        {"--bench"},
        {"--colour", "red"},
        {"extra"},
        {"--bench", "b.json", "--driver-library", "lib.so"},
        {"--driver-timeout", "5"},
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

// A launcher script with an unset variable must not start the default bench or carrier.
TEST(StartOptions, BlankPathsAreRefusedNamingTheOption) {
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
    EXPECT_EQ(parse({"--version"}).printOnly, QStringLiteral("telk-nonvol 1.49.01\n"));
    EXPECT_EQ(parse({"--bench", "b.json", "--version"}).printOnly,
              QStringLiteral("telk-nonvol 1.49.01\n"));
    for (const QStringList& help : {QStringList{"--help"}, QStringList{"-h"}}) {
        const QString text = parse(help).printOnly.value_or(QString());
        EXPECT_TRUE(text.contains(QStringLiteral("--bench <FILE>"))) << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("--driver-library <PATH>")));
    }
    EXPECT_FALSE(parse({"--bench", "b.json"}).printOnly);
}

TEST(StartOptions, DriverTimeoutIsThirtySecondsUnlessGiven) {
    std::string error;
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
    const QString here = QDir::currentPath();
    DriverChoice bench;
    bench.benchFile = "lab/bench.json";
    EXPECT_EQ(DriverDescription(bench), QStringLiteral("built-in simulator, bench file ") +
                                            QDir::toNativeSeparators(here + "/lab/bench.json"));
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
