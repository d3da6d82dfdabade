// The window on a driver library that crashes: the technician is told which call failed, the
// window stays usable, and the next Init starts the library afresh.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>

#include "app/NonVolApplication.h"
#include "driver/HostedDriver.h"
#include "support/ScopedProcess.h"
#include "support/ScriptedPorts.h"

namespace telk::testing {
namespace {

using ::testing::ElementsAre;

TEST(HostedWindow, ACrashingLibraryIsSaidAndTheWindowGoesOn) {
    auto fault =
        std::make_unique<ScopedEnvironment>("TELK_STANDIN_FAULT", "qdswTelk_ReadNonvol:segv");
    ScriptedDialogs dialogs;
    CountingWaiter waiter;
    FixedClock clock;
    StartOptions options;
    options.driver.driverLibrary = TELK_STANDIN_LIBRARY;
    const std::unique_ptr<Driver> driver = OpenStartDriver(options, dialogs);
    NonVolApplication program(*driver, dialogs, waiter, clock);
    NonVolForm& window = program.Window();
    const auto action = [&window](const char* name) {
        auto* found = window.findChild<QAction*>(QLatin1String(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    };
    const auto init = [&] {
        dialogs.Answer("17").Answer("1");
        action("mnuInit")->trigger();
    };

#ifdef _WIN32
    const std::string stopped =
        "The driver library stopped during qdswTelk_ReadNonvol (exit code 0xC0000005)";
#else
    const std::string stopped = "The driver library stopped during qdswTelk_ReadNonvol (signal 11)";
#endif
    const std::string failedRead = "Failed reading NonVol, Error = BFFC0F01\n";
    init();
    dialogs.Clear();
    action("mnuReadNV")->trigger();
    EXPECT_THAT(dialogs.Messages(), ElementsAre(stopped, failedRead, "Read Data Complete!"));

    // Until the next Init every command fails at once, with the reason.
    dialogs.Clear();
    action("mnuReadNV")->trigger();
    ASSERT_EQ(dialogs.Messages().size(), 2u);
    EXPECT_EQ(dialogs.Messages()[0], "Failed reading NonVol, Error = BFFC0F03\n");

    // The window takes commands as before; Init starts a fresh library that fails again.
    EXPECT_TRUE(action("mnuReadNV")->isEnabled());
    EXPECT_TRUE(action("mnuInit")->isEnabled());
    dialogs.Clear();
    init();
    action("mnuReadNV")->trigger();
    EXPECT_THAT(dialogs.Messages(),
                ElementsAre("Init Complete!", stopped, failedRead, "Read Data Complete!"));

    // A library that behaves is read as usual after one more Init.
    fault.reset();
    dialogs.Clear();
    init();
    action("mnuReadNV")->trigger();
    EXPECT_THAT(dialogs.Messages(), ElementsAre("Init Complete!", "Read Data Complete!"));
}

}  // namespace
}  // namespace telk::testing
