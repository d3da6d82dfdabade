/*
 * Drives the window through real Qt boxes and the real tick wait. A ModalScript answers each modal
 * box in turn, using steps from Answer and Press that also record each box's label and title in a
 * Seen. The test runs Init, picks LX520A from the model list, answers serial and revision, accepts
 * the load and declines the odometer erase. A zero-interval timer started at that last answer
 * checks, while the command still runs, that the listed commands and the model list are refused
 * and that Exit reaches the close watch. The test then checks the texts, the record in the bench
 * file and the re-enabled controls.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QInputDialog>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTimer>
#include <filesystem>
#include <functional>
#include <vector>

#include "ModalScript.h"
#include "WindowFixture.h"
#include "app/NonVolApplication.h"
#include "app/QtDialogs.h"
#include "app/QtWaiter.h"
#include "nonvol/NonVolImage.h"
#include "simulator/BenchFile.h"
#include "simulator/SimulatedCarrier.h"
#include "support/ScriptedPorts.h"

namespace telk::testing {
namespace {

using ::testing::ElementsAre;

// Steps that play the technician at the real boxes, noting what each box showed.
struct Seen {
    // Both lists grow together, one entry per box answered, so index i is the i-th box of the
    // script.
    QStringList texts;
    QStringList titles;
};

// Fails the test if the box shown is not an input dialog, so a script out of step with the program
// shows at once.
ModalScript::Step Answer(Seen& seen, const QString& text) {
    return [&seen, text](QWidget* widget) {
        auto* box = qobject_cast<QInputDialog*>(widget);
        ASSERT_NE(box, nullptr);
        seen.texts << box->labelText();
        seen.titles << box->windowTitle();
        box->setTextValue(text);
        box->accept();
    };
}

// The after call runs before the click, while the box is still open; the probe it starts can fire
// only once the event loop runs again, by which time the load goes on with the worker.
ModalScript::Step Press(Seen& seen, QMessageBox::StandardButton button,
                        const std::function<void()>& after = {}) {
    return [&seen, button, after](QWidget* widget) {
        auto* box = qobject_cast<QMessageBox*>(widget);
        ASSERT_NE(box, nullptr);
        seen.texts << box->text();
        seen.titles << box->windowTitle();
        if (after) after();
        box->button(button)->click();
    };
}

// Init, a model chosen, its questions answered and the load accepted, all through the real
// boxes and the real tick wait; while the load waits, every other command is refused and
// Exit still answers.
TEST(WindowJourney, InitChooseAModelLoadAndPassWithTheRealWait) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const std::filesystem::path benchPath(
        folder.filePath(QStringLiteral("bench.json")).toStdString());
    SimulatedCarrier carrier(benchPath);
    QtDialogs dialogs;
    QtWaiter waiter;
    FixedClock clock;
    NonVolApplication program(carrier, dialogs, waiter, clock);
    NonVolForm& window = program.Window();
    // Exit is refused here, so that the load it answered during goes on to its end.
    CloseWatch exits(window, /*keepOpen=*/true);
    const auto action = [&](const char* name) {
        return window.findChild<QAction*>(QLatin1String(name));
    };
    auto* modelList = window.findChild<QComboBox*>(QStringLiteral("NonVolModel1"));
    ASSERT_NE(modelList, nullptr);

    // Polls from the odometer question on, while the rest of the load runs on the worker.
    bool probedDuringWait = false;
    QTimer probe;
    // Zero interval: the probe fires on the next pass of the event loop.
    probe.setInterval(0);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        // Stopped first so that the checks run exactly once.
        probe.stop();
        // If the command has already ended, probedDuringWait stays false and no close is expected
        // from the watch.
        if (!window.CommandRunning()) return;
        probedDuringWait = true;
        for (const char* name :
             {"mnuInit", "mnuLoadNV", "mnuReadNV", "mnuChangeBoardNumber", "mnuSaveToFile"}) {
            EXPECT_FALSE(action(name)->isEnabled()) << name;
            action(name)->trigger();
        }
        EXPECT_FALSE(modelList->isEnabled());
        // A second model selection while busy must open no box, which script.Stray() confirms
        // below.
        Q_EMIT modelList->activated(modelList->findText(QStringLiteral("LX410")));
        action("mnu")->trigger();
    });

    Seen seen;
    // Eight steps in order: two Init answers, the "Init Complete!" Ok, serial 4711, revision 2,
    // Yes to the load, No to the erase, Ok to the verdict.
    ModalScript script({
        Answer(seen, QStringLiteral("17")),
        Answer(seen, QStringLiteral("1")),
        Press(seen, QMessageBox::Ok),
        Answer(seen, QStringLiteral("4711")),
        Answer(seen, QStringLiteral("2")),
        Press(seen, QMessageBox::Yes),
        Press(seen, QMessageBox::No, [&] { probe.start(); }),
        Press(seen, QMessageBox::Ok),
    });

    action("mnuInit")->trigger();
    WaitForCommandOf(window);
    const int index = modelList->findText(QStringLiteral("LX520A"));
    ASSERT_GE(index, 0);
    // Qt emits activated only for user interaction, not for setCurrentIndex, so the signal is
    // emitted by hand to start the model's load.
    modelList->setCurrentIndex(index);
    Q_EMIT modelList->activated(index);
    WaitForCommandOf(window);

    EXPECT_EQ(script.Done(), 8);
    EXPECT_EQ(exits.Closes(), probedDuringWait ? 1 : 0);
    EXPECT_EQ(script.Stray(), 0) << "a refused command opened a box";
    ASSERT_EQ(seen.texts.size(), 8);
    EXPECT_EQ(seen.texts[2], QStringLiteral("Init Complete!"));
    EXPECT_EQ(seen.texts[3], QStringLiteral("What is the serial number of the board?"));
    EXPECT_EQ(seen.titles[3], QStringLiteral("Input the Serial Number"));
    EXPECT_EQ(seen.titles[4], QStringLiteral("Input the Board Revision"));
    EXPECT_TRUE(seen.texts[5].startsWith(QStringLiteral("Load LX520A, serial ")))
        << seen.texts[5].toStdString();
    EXPECT_EQ(seen.titles[5], QStringLiteral("Load NonVol"));
    EXPECT_EQ(seen.texts[6], QStringLiteral("Do you want to erase the Relay Odometer?"));
    EXPECT_EQ(seen.texts[7], QStringLiteral("NonVol Load/Check Complete-PASS"));
    EXPECT_EQ(seen.titles[7], QStringLiteral("TELK Non-Vol Programmer"));

    EXPECT_FALSE(waiter.Timer1().isActive()) << "the wait ran on the worker's own timer";
    EXPECT_FALSE(program.GetStation().busy);
    EXPECT_TRUE(action("mnuReadNV")->isEnabled());
    EXPECT_TRUE(modelList->isEnabled());

    // Slot 1 is read back from the bench file on disk, not from the window, so the values prove
    // what the carrier stored.
    const NonVolRecord stored = FromImage(LoadBench(benchPath).slots.at(1)->image);
    EXPECT_EQ(stored.Model, 10520);
    EXPECT_EQ(stored.SerialNumber, 4711);
    EXPECT_EQ(stored.HwRev, 2);
    EXPECT_EQ(window.BoxText(Box{Field::SerialNumber}), QStringLiteral("4711"));
}

}  // namespace
}  // namespace telk::testing
