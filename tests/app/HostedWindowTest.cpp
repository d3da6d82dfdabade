// The window on a driver library that crashes: the technician is told which call failed, the
// window stays usable, and the next Init starts the library afresh.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <chrono>

#include "WindowFixture.h"
#include "app/BusyBox.h"
#include "app/NonVolApplication.h"
#include "driver/HostedDriver.h"
#include "journal/Journal.h"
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
        WaitForCommandOf(window);
    };

#ifdef _WIN32
    const std::string stopped =
        "The driver library stopped during qdswTelk_ReadNonvol (exit code 0xC0000005)";
#else
    const std::string stopped = "The driver library stopped during qdswTelk_ReadNonvol (signal 11)";
#endif
    // The driver's own words follow the status, as for every failed call.
    const std::string failedRead = "Failed reading NonVol, Error = BFFC0F01\r\n" + stopped;
    init();
    dialogs.Clear();
    action("mnuReadNV")->trigger();
    WaitForCommandOf(window);
    // A read that failed is never called complete.
    EXPECT_THAT(dialogs.Messages(), ElementsAre(stopped, failedRead));
    EXPECT_EQ(window.BoxText(Box{Field::Model}), QStringLiteral("Model")) << "no record made up";

    // Until the next Init every command that needs the driver says how to start it again, and
    // calls nothing.
    for (const char* command : {"mnuReadNV", "mnuLoadNV"}) {
        dialogs.Clear();
        action(command)->trigger();
        WaitForCommandOf(window);
        EXPECT_THAT(dialogs.Messages(), ElementsAre("The driver library is not running: " +
                                                    stopped + ". Init starts it again."))
            << command;
    }
    EXPECT_TRUE(window.LastResult().contains(QStringLiteral("Init starts it again")))
        << window.LastResult().toStdString();

    // The window takes commands as before; Init starts a fresh library that fails again.
    EXPECT_TRUE(action("mnuReadNV")->isEnabled());
    EXPECT_TRUE(action("mnuInit")->isEnabled());
    dialogs.Clear();
    init();
    action("mnuReadNV")->trigger();
    WaitForCommandOf(window);
    EXPECT_THAT(dialogs.Messages(), ElementsAre("Init Complete!", stopped, failedRead));

    // A library that behaves is read as usual after one more Init.
    fault.reset();
    dialogs.Clear();
    init();
    action("mnuReadNV")->trigger();
    WaitForCommandOf(window);
    EXPECT_THAT(dialogs.Messages(), ElementsAre("Init Complete!", "Read Data Complete!"));
}

// A library that hangs in a call: the window stays live, the busy box names the step and the
// call after a moment, and its Cancel stops the host at once, long before the driver timeout.
class HungLibraryWindow : public ::testing::Test {
protected:
    void Start(const char* fault) {
        m_fault = std::make_unique<ScopedEnvironment>("TELK_STANDIN_FAULT", fault);
        options.driver.driverLibrary = TELK_STANDIN_LIBRARY;
        options.driver.driverTimeout = std::chrono::seconds(600);
        options.journal = folder.filePath(QStringLiteral("journal.jsonl")).toStdString();
        driver = OpenStartDriver(options, dialogs);
        program = std::make_unique<NonVolApplication>(*driver, dialogs, waiter, clock);
        journal = OpenJournal(options);
        program->GetStation().journal = journal.get();
        dialogs.Answer("17").Answer("1");
        Run("mnuInit");
        dialogs.Clear();
    }
    NonVolForm& Window() { return program->Window(); }
    void Trigger(const char* name) {
        auto* action = Window().findChild<QAction*>(QLatin1String(name));
        ASSERT_NE(action, nullptr) << name;
        action->trigger();
    }
    void Run(const char* name) {
        Trigger(name);
        WaitForCommandOf(Window());
    }
    /// Waits for the busy box and presses its Cancel; how long the box took to come.
    void CancelFromTheBusyBox(const QString& step) {
        BusyBox* busy = Window().Busy();
        ASSERT_NE(busy, nullptr);
        ASSERT_TRUE(QTest::qWaitFor([busy] { return busy->isVisible(); }, 10000));
        EXPECT_TRUE(Window().CommandRunning());
        EXPECT_EQ(QApplication::overrideCursor() ? QApplication::overrideCursor()->shape()
                                                 : Qt::ArrowCursor,
                  Qt::WaitCursor);
        EXPECT_EQ(busy->findChild<QLabel*>(QStringLiteral("BusyStep"))->text(), step);
        auto* cancel = busy->findChild<QPushButton*>(QStringLiteral("BusyCancel"));
        ASSERT_NE(cancel, nullptr);
        EXPECT_TRUE(cancel->isVisible());
        cancel->click();
        WaitForCommandOf(Window());
        EXPECT_FALSE(busy->isVisible());
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    }

    QTemporaryDir folder;
    StartOptions options;
    ScriptedDialogs dialogs;
    CountingWaiter waiter;
    FixedClock clock;
    std::unique_ptr<Driver> driver;
    std::unique_ptr<NonVolApplication> program;
    std::unique_ptr<BoardWriteJournal> journal;
    std::unique_ptr<ScopedEnvironment> m_fault;
};

const QString kEllipsis(QChar(0x2026));

TEST_F(HungLibraryWindow, CancelInTheBusyBoxStopsTheReadAndInitStartsAFreshHost) {
    Start("qdswTelk_ReadNonvol:hang");
    QElapsedTimer timer;
    timer.start();
    Trigger("mnuReadNV");
    // The window is not blocked: it takes events while the call hangs.
    bool painted = false;
    QTimer::singleShot(100, [&] { painted = true; });
    CancelFromTheBusyBox(QStringLiteral("Reading the board in slot 1") + kEllipsis);
    EXPECT_TRUE(painted);
    EXPECT_LT(timer.elapsed(), 60000) << "stopped at once, not after the driver timeout";
    EXPECT_THAT(dialogs.Messages(),
                ElementsAre("Stopped by the technician during qdswTelk_ReadNonvol",
                            "Failed reading NonVol, Error = BFFC0F01\r\nStopped by the "
                            "technician during qdswTelk_ReadNonvol"));
    EXPECT_TRUE(Window().LastResult().startsWith(QStringLiteral("Stopped by the technician")))
        << Window().LastResult().toStdString();

    dialogs.Clear();
    Run("mnuReadNV");
    EXPECT_THAT(dialogs.Messages(),
                ElementsAre("The driver library is not running: Stopped by the technician "
                            "during qdswTelk_ReadNonvol. Init starts it again."));

    // The next Init starts a fresh host, which reads.
    m_fault.reset();
    dialogs.Clear();
    dialogs.Answer("17").Answer("1");
    Run("mnuInit");
    Run("mnuReadNV");
    EXPECT_THAT(dialogs.Messages(), ElementsAre("Init Complete!", "Read Data Complete!"));
}

TEST_F(HungLibraryWindow, AStoppedDownloadIsJournaledAndErasesNothing) {
    Start("qdswTelk_DownloadNonvol:hang");
    dialogs.Answer("4711").Answer("1").Yes();
    auto* list = Window().findChild<QComboBox*>(QStringLiteral("NonVolModel1"));
    const int index = list->findText(QStringLiteral("LX520A"));
    ASSERT_GE(index, 0);
    list->setCurrentIndex(index);
    Q_EMIT list->activated(index);
    CancelFromTheBusyBox(QStringLiteral("Writing the board in slot 1") + kEllipsis);

    // The erase question comes before the download, and once.
    EXPECT_EQ(
        std::count_if(dialogs.Shown().begin(), dialogs.Shown().end(),
                      [](const ShownBox& box) { return box.id == QuestionId::EraseOdometers; }),
        1);
    const std::vector<std::string> messages = dialogs.Messages();
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(messages[0], "Stopped by the technician during qdswTelk_DownloadNonvol");
    const JournalReading reading = ReadJournal(options.journal);
    ASSERT_EQ(reading.entries.size(), 1u);
    EXPECT_EQ(reading.entries[0].Result(), "driver failure");
}

TEST_F(HungLibraryWindow, ClosingTheWindowDuringAHungCallStopsItAndCloses) {
    Start("qdswTelk_ReadNonvol:hang");
    Window().show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Window()));
    Trigger("mnuReadNV");
    ASSERT_TRUE(QTest::qWaitFor([this] { return Window().Busy()->isVisible(); }, 10000));
    QElapsedTimer timer;
    timer.start();
    EXPECT_TRUE(Window().close());
    EXPECT_LT(timer.elapsed(), 30000);
    EXPECT_FALSE(Window().CommandRunning());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

// Exit takes the same path as the close button: the hung call is stopped and the program ends
// with its last window, rather than waiting out the driver's timeout.
TEST_F(HungLibraryWindow, ExitDuringAHungCallStopsItAndEndsTheProgram) {
    Start("qdswTelk_ReadNonvol:hang");
    Window().show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Window()));
    Trigger("mnuReadNV");
    ASSERT_TRUE(QTest::qWaitFor([this] { return Window().Busy()->isVisible(); }, 10000));
    CloseWatch closes(Window());
    Trigger("mnu");
    EXPECT_TRUE(QTest::qWaitFor([this] { return !Window().isVisible(); }, 30000));
    EXPECT_EQ(closes.Closes(), 1);
    EXPECT_FALSE(Window().CommandRunning());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

}  // namespace
}  // namespace telk::testing
