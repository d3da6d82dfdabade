#include <gtest/gtest.h>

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

}  // namespace
}  // namespace telk::testing
