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
    };
    for (const QStringList& arguments : cases) {
        std::string error;
        EXPECT_FALSE(
            ParseStartOptions(QStringList{QStringLiteral("telk-nonvol")} + arguments, error))
            << arguments.join(' ').toStdString();
        EXPECT_FALSE(error.empty());
    }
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
