#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <filesystem>

#include "ModalScript.h"
#include "WindowFixture.h"
#include "app/QtDialogs.h"
#include "nonvol/NonVolImage.h"
#include "operations/SaveReport.h"
#include "simulator/BenchFile.h"
#include "support/MockDriver.h"

namespace telk::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::StrictMock;

TEST_F(WindowTest, ReadNonVolDataFillsTheBoxesAndTheOdometerBox) {
    NonVolRecord record;
    record.Model = 10520;
    record.MaxRelays = 2;
    record.SerialNumber = 4711;
    record.ID = "Caf\xE9" + std::string(35, ' ');
    record.UserDataArea[3] = 0;
    record.Exp = {7, 8, 9};
    Bench bench = DefaultBench();
    bench.slots.at(1) = BoardState{ToImage(record), {12, -1}, {}};
    SaveBench(folder.filePath(QStringLiteral("bench.json")).toStdString(), bench);
    dialogs.Answer("17").Answer("1");
    Trigger("mnuInit");
    dialogs.Clear();

    Trigger("mnuReadNV");

    EXPECT_THAT(dialogs.Messages(), ElementsAre("Read Data Complete!"));
    const auto text = [this](const char* name) { return BoxText(name); };
    EXPECT_EQ(text("NonVolModel"), QStringLiteral("10520"));
    EXPECT_EQ(text("NonVolMaxRelays"), QStringLiteral("2"));
    EXPECT_EQ(text("NonVolSerialNumber"), QStringLiteral("4711"));
    EXPECT_EQ(text("NonVolID"), QString::fromUtf8("Café") + QString(35, QLatin1Char(' ')));
    EXPECT_EQ(text("NonVolUserDataArea_3"), QString()) << "a 0 byte shows as an empty box";
    EXPECT_EQ(text("NonVolExp_2"), QStringLiteral("9"));
    const QString odometers =
        Control<QPlainTextEdit>(QStringLiteral("txtNonVolOdmRelay"))->toPlainText();
    EXPECT_TRUE(
        odometers.endsWith(QStringLiteral("\nRelay: 1 | Count: 12\nRelay: 2 | Count: -1\n")))
        << odometers.toStdString();
    EXPECT_EQ(odometers.count(QLatin1Char('\n')), 3) << "the driver's message, then two relays";
}

// Save To File through Qt's real boxes, on a station whose driver is never called.
class SaveToFileWindow : public ::testing::Test {
protected:
    SaveToFileWindow() { station.ReportText = "MODEL:1\r\n"; }

    /// The box that ends the command.
    static void SaveDataComplete(QWidget* widget) {
        auto* box = qobject_cast<QMessageBox*>(widget);
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->text(), QStringLiteral("Save Data Complete!"));
        box->button(QMessageBox::Ok)->click();
    }

    StrictMock<MockDriver> driver;
    QtDialogs dialogs;
    CountingWaiter waiter;
    FixedClock clock;
    Station station{driver, dialogs, waiter, clock};
};

// The real save dialog hands the chosen name to the core as the file system spells it, so a
// name that Windows-1252 cannot hold is saved under exactly that name.
TEST_F(SaveToFileWindow, SavesUnderTheNameChosenInTheDialog) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString name = QString::fromUtf8("rapport-é-ж.txt");
    ModalScript script({[&](QWidget* widget) {
                            auto* dialog = qobject_cast<QFileDialog*>(widget);
                            ASSERT_NE(dialog, nullptr);
                            dialog->selectFile(folder.filePath(name));
                            static_cast<QDialog*>(dialog)->accept();
                        },
                        SaveDataComplete});

    MenuSaveToFile(station);

    EXPECT_EQ(script.Done(), 2);
    EXPECT_EQ(script.Stray(), 0);
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files), QStringList{name});
    QFile file(folder.filePath(name));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("MODEL:1\r\n\r\n"));
    EXPECT_EQ(QFile::decodeName(QByteArray::fromStdString(station.ReportFileName)),
              folder.filePath(name))
        << "the next dialog starts at this name";
}

// The dialog starts at the previous name, so Enter alone would replace the previous board's
// report: Qt's question comes first. No returns to the dialog, where Cancel is the command's
// own Cancel: nothing is written and nothing is said.
TEST_F(SaveToFileWindow, AnExistingReportIsReplacedOnlyWhenTheUserSaysSo) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString previous = folder.filePath(QStringLiteral("report.txt"));
    QFile file(previous);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("the previous board\r\n");
    file.close();
    const auto contents = [&previous] {
        QFile saved(previous);
        return saved.open(QIODevice::ReadOnly) ? saved.readAll() : QByteArray();
    };

    station.ReportFileName = QFile::encodeName(previous).toStdString();

    // Enter in the dialog: it offers the previous name, which is taken as it stands.
    const auto enter = [](QWidget* widget) {
        auto* dialog = qobject_cast<QFileDialog*>(widget);
        ASSERT_NE(dialog, nullptr);
        // Queued: the question it asks is a modal box of its own, for the next step.
        QMetaObject::invokeMethod(dialog, &QDialog::accept, Qt::QueuedConnection);
    };
    QString question;
    const auto answer = [&question](QMessageBox::StandardButton button) {
        return [&question, button](QWidget* widget) {
            auto* box = qobject_cast<QMessageBox*>(widget);
            ASSERT_NE(box, nullptr);
            question = box->text();
            box->button(button)->click();
        };
    };
    {
        // Cancel in the dialog says nothing.
        ModalScript script({enter, answer(QMessageBox::No),
                            [](QWidget* widget) { qobject_cast<QDialog*>(widget)->reject(); }});
        EXPECT_EQ(MenuSaveToFile(station), SaveOutcome::Cancelled);
        EXPECT_EQ(script.Done(), 3);
        EXPECT_EQ(script.Stray(), 0);
    }
    EXPECT_TRUE(question.contains(QStringLiteral("report.txt"))) << question.toStdString();
    EXPECT_EQ(contents(), QByteArray("the previous board\r\n"));

    {
        ModalScript script({enter, answer(QMessageBox::Yes), SaveDataComplete});
        MenuSaveToFile(station);
        EXPECT_EQ(script.Done(), 3);
        EXPECT_EQ(script.Stray(), 0);
    }
    EXPECT_EQ(contents(), QByteArray("MODEL:1\r\n\r\n"));
}

}  // namespace
}  // namespace telk::testing
