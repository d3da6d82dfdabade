/*
 * Tests the About box, opened from the window's About action. They check its text, picture,
 * accessible names, size, colours and buttons, and that Escape, Enter, Return and OK each close
 * and unload it. They also check how System Info looks for a tool in a list of folders and starts
 * it through a starter the test supplies. When no tool is found, or the starter reports failure,
 * System Info shows a message and leaves the box open.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QAccessible>
#include <QAction>
#include <QCoreApplication>
#include <QFile>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include "WindowFixture.h"
#include "app/AboutNonVol.h"

namespace telk::testing {
namespace {

using ::testing::ElementsAre;

// Delivers the pending DeferredDelete events, so widgets scheduled for deletion are destroyed now;
// without it a closed box's QPointer would still be set.
void DeleteClosedWidgets() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

class AboutTest : public WindowTest {
protected:
    // Triggers the About action and returns the box the window now holds, or null if it made none.
    AboutNonVol* OpenAbout() {
        Trigger("mnuAbout");
        return Window().AboutBox();
    }
    // A missing label fails the test and yields an empty string, so the comparisons after it fail
    // instead of crashing.
    QString LabelText(AboutNonVol* about, const char* name) {
        auto* label = about->findChild<QLabel*>(QLatin1String(name));
        EXPECT_NE(label, nullptr) << name;
        return label ? label->text() : QString();
    }
    /// A folder holding executables of the given names.
    QStringList ToolFolder(const QStringList& names) {
        // Makes a tools subfolder of the fixture's temporary folder and returns it as a one-entry
        // search path.
        const QString path = folder.filePath(QStringLiteral("tools"));
        QDir().mkpath(path);
        for (const QString& name : names) {
            QFile file(path + QLatin1Char('/') + name);
            EXPECT_TRUE(file.open(QIODevice::WriteOnly));
            file.write("#!/bin/sh\n");
            file.close();
            // The permissions are set after the file is closed; the owner's execute bit is what
            // makes the file count as a tool (see the last test).
            file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
        return {path};
    }
};

// The box is shown without being modal, is parented to the window, and a second open reuses it.
TEST_F(AboutTest, ShowsTitleRevisionAndDescriptionWithoutBlocking) {
    Window().show();
    AboutNonVol* about = OpenAbout();
    ASSERT_NE(about, nullptr);
    EXPECT_TRUE(about->isVisible());
    EXPECT_FALSE(about->isModal());
    EXPECT_EQ(about->parentWidget(), &Window());
    EXPECT_EQ(about->windowTitle(), QStringLiteral("About TELK Non-Vol Programmer"));
    EXPECT_EQ(LabelText(about, "lblTitle"), QStringLiteral("TELK Non-Vol Programmer"));
    EXPECT_EQ(LabelText(about, "lblVersion"), QStringLiteral("Revision 1.49.01"));
    EXPECT_EQ(LabelText(about, "lblDescription"),
              QStringLiteral("This program provides for easy access to TELK NonVol read and "
                             "write. "));
    // The picture comes from the program's resource; a resource the linker dropped leaves it
    // empty.
    auto* picture = about->findChild<QLabel*>(QStringLiteral("picIcon"));
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->pixmap().size(), QSize(32, 32));
    EXPECT_FALSE(about->windowIcon().isNull());
    // Screen readers hear what the labels say, not their control names.
    for (const char* name : {"lblTitle", "lblVersion", "lblDescription"}) {
        QAccessibleInterface* element =
            QAccessible::queryAccessibleInterface(about->findChild<QLabel*>(QLatin1String(name)));
        ASSERT_NE(element, nullptr) << name;
        EXPECT_EQ(element->text(QAccessible::Name), LabelText(about, name)) << name;
    }
    // The box has a fixed 382 by 237 size, a dark red background and no maximise or minimise
    // buttons.
    EXPECT_EQ(about->size(), QSize(382, 237));
    EXPECT_EQ(about->palette().color(QPalette::Window), QColor(128, 0, 0));
    EXPECT_FALSE(about->windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_FALSE(about->windowFlags() & Qt::WindowMinimizeButtonHint);
    auto* ok = about->findChild<QPushButton*>(QStringLiteral("cmdOK"));
    auto* sysInfo = about->findChild<QPushButton*>(QStringLiteral("cmdSysInfo"));
    ASSERT_NE(ok, nullptr);
    ASSERT_NE(sysInfo, nullptr);
    EXPECT_EQ(ok->text(), QStringLiteral("OK"));
    EXPECT_TRUE(ok->isDefault());
    EXPECT_EQ(sysInfo->text(), QStringLiteral("&System Info..."));
    // System Info must lie below OK, not beside it.
    EXPECT_GT(sysInfo->y(), ok->y());

    EXPECT_EQ(OpenAbout(), about) << "a second About shows the same box";
    Window().close();
}

TEST_F(AboutTest, EscapeEnterAndOkCloseIt) {
    Window().show();
    // The 0 entry stands for clicking OK instead of pressing a key, so all four ways of closing
    // get a fresh box.
    for (int key : {int(Qt::Key_Escape), int(Qt::Key_Return), int(Qt::Key_Enter), 0}) {
        // The QPointer clears itself when the box is destroyed, which is how the loop sees that
        // the box was unloaded.
        QPointer<AboutNonVol> about = OpenAbout();
        ASSERT_TRUE(about);
        if (key == 0)
            about->findChild<QPushButton*>(QStringLiteral("cmdOK"))->click();
        else
            QTest::keyClick(about, static_cast<Qt::Key>(key));
        // The null check covers a box that was already destroyed when it closed.
        EXPECT_FALSE(about && about->isVisible()) << key;
        DeleteClosedWidgets();
        EXPECT_TRUE(about.isNull()) << "the box is unloaded when closed, key " << key;
    }
    Window().close();
}

// An empty search path finds no tool, so the starter is never called.
TEST_F(AboutTest, SystemInfoWithNoToolSaysItIsUnavailable) {
    std::vector<QString> started;
    Window().SetSystemInfoTools({QStringList{}, [&](const QString& tool) {
                                     started.push_back(tool);
                                     return true;
                                 }});
    AboutNonVol* about = OpenAbout();
    about->findChild<QPushButton*>(QStringLiteral("cmdSysInfo"))->click();
    EXPECT_THAT(dialogs.Messages(), ElementsAre("System Information Is Unavailable At This Time"));
    EXPECT_TRUE(started.empty());
    EXPECT_EQ(Window().AboutBox(), about) << "the box stays open";
}

TEST_F(AboutTest, SystemInfoStartsTheFirstToolOfTheList) {
    std::vector<QString> started;
    // Both tools are present, yet the one started is ksysguard, so the search prefers it over
    // hardinfo.
    const QStringList path = ToolFolder({"hardinfo", "ksysguard"});
    Window().SetSystemInfoTools({path, [&](const QString& tool) {
                                     started.push_back(tool);
                                     return true;
                                 }});
    OpenAbout()->StartSysInfo();
    // A tool that starts brings up no box at all.
    EXPECT_TRUE(dialogs.Shown().empty());
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(started[0], path[0] + QStringLiteral("/ksysguard"));
}

TEST_F(AboutTest, SystemInfoThatCannotStartSaysItIsUnavailable) {
    // The starter returns false, as a tool that cannot be launched would, and this gives the same
    // message as having no tool.
    Window().SetSystemInfoTools(
        {ToolFolder({"xfce4-taskmanager"}), [](const QString&) { return false; }});
    OpenAbout()->StartSysInfo();
    EXPECT_THAT(dialogs.Messages(), ElementsAre("System Information Is Unavailable At This Time"));
}

// A file under a tool's name that has read and write permission but no execute bit is not
// returned; the starter is left empty because it is never reached.
TEST(SystemInfoTools, ANonExecutableFileIsNoTool) {
    QTemporaryDir folder;
    QFile file(folder.filePath(QStringLiteral("gnome-system-monitor")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    EXPECT_TRUE(FindSystemInfoTool({QStringList{folder.path()}, {}}).isEmpty());
}

}  // namespace
}  // namespace telk::testing
