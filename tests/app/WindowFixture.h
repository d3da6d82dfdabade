#pragma once

#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QEvent>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <filesystem>
#include <memory>

#include "app/NonVolApplication.h"
#include "simulator/SimulatedCarrier.h"
#include "support/ScriptedPorts.h"

namespace telk::testing {

/// Waits until the command running on the window's worker thread has ended and the window
/// shows its result; the boxes it asks meanwhile are answered on this thread.
inline void WaitForCommandOf(NonVolForm& window) {
    EXPECT_TRUE(QTest::qWaitFor([&window] { return !window.CommandRunning(); }, 30000))
        << "the command did not end";
}

/// Counts the close events a window takes, as Exit and the window's close button send them; with
/// `keepOpen` it refuses them, so that a test can see Exit answer and still go on.
class CloseWatch final : public QObject {
public:
    explicit CloseWatch(QWidget& window, bool keepOpen = false) : m_keepOpen(keepOpen) {
        window.installEventFilter(this);
    }
    int Closes() const { return m_closes; }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() != QEvent::Close) return false;
        ++m_closes;
        if (!m_keepOpen) return false;
        event->ignore();
        return true;
    }

private:
    bool m_keepOpen;
    int m_closes = 0;
};

/// The window program on the simulated carrier, with scripted boxes and a waiter that does
/// not wait.
class WindowTest : public ::testing::Test {
protected:
    explicit WindowTest(CivilDate today = {2020, 3, 15}) : clock(today) {}

    void SetUp() override {
        ASSERT_TRUE(folder.isValid());
        carrier = std::make_unique<SimulatedCarrier>(
            std::filesystem::path(folder.filePath("bench.json").toStdString()));
        program = std::make_unique<NonVolApplication>(*carrier, dialogs, waiter, clock);
    }
    void TearDown() override {
        EXPECT_EQ(dialogs.ShownOffItsThread(), 0) << "a box was shown from the worker thread";
    }

    NonVolForm& Window() { return program->Window(); }
    Station& GetStation() { return program->GetStation(); }

    QAction* Action(const char* name) {
        auto* action = Window().findChild<QAction*>(QLatin1String(name));
        EXPECT_NE(action, nullptr) << name;
        return action;
    }
    /// Runs a menu command as a click does, and waits until the window shows its result.
    void Trigger(const char* name) {
        Action(name)->trigger();
        WaitForCommand();
    }
    /// Waits until the command running on the worker thread has ended and the window shows
    /// its result (the scripted boxes are answered on this thread meanwhile).
    void WaitForCommand() { WaitForCommandOf(Window()); }
    template <typename Widget = QWidget>
    Widget* Control(const QString& name) {
        auto* widget = Window().findChild<Widget*>(name);
        EXPECT_NE(widget, nullptr) << name.toStdString();
        return widget;
    }
    /// The text a field box shows, by the box's name ("NonVolSerialNumber", "NonVolRelayMap_3").
    QString BoxText(const char* name) {
        auto* box = Control<QLineEdit>(QLatin1String(name));
        return box ? box->text() : QString();
    }
    QComboBox* ModelList() { return Control<QComboBox>(QStringLiteral("NonVolModel1")); }
    /// Chooses a name in the model list as the user does from the keyboard: the name made the
    /// list's current item, then Enter.
    void ChooseModel(const QString& name) {
        const int index = ModelList()->findText(name);
        ASSERT_GE(index, 0) << name.toStdString();
        ModelList()->setCurrentIndex(index);
        QTest::keyClick(ModelList(), Qt::Key_Return);
        WaitForCommand();
    }

    QTemporaryDir folder;
    ScriptedDialogs dialogs;
    CountingWaiter waiter;
    FixedClock clock;
    std::unique_ptr<SimulatedCarrier> carrier;
    std::unique_ptr<NonVolApplication> program;
};

}  // namespace telk::testing
