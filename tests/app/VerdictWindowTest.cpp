// What the window leaves on screen after a command: the last result on the status line, the
// boxes whose read-back differed, and where the keyboard goes next.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QScopeGuard>
#include <QTest>
#include <cmath>

#include "WindowFixture.h"
#include "app/Contrast.h"
#include "nonvol/NonVolImage.h"
#include "simulator/BenchFile.h"

namespace telk::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

QPalette DarkPalette() {
    QPalette dark;
    dark.setColor(QPalette::Window, QColor(45, 45, 45));
    dark.setColor(QPalette::WindowText, QColor(230, 230, 230));
    dark.setColor(QPalette::Base, QColor(30, 30, 30));
    dark.setColor(QPalette::Text, QColor(230, 230, 230));
    dark.setColor(QPalette::Button, QColor(55, 55, 55));
    dark.setColor(QPalette::ButtonText, QColor(230, 230, 230));
    return dark;
}

// The window after Init on a bench whose board in slot 1 holds serial 1234, revision 1.
class VerdictWindow : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        PutBoard({});
        dialogs.Answer("17").Answer("1");
        Trigger("mnuInit");
        dialogs.Clear();
    }
    void PutBoard(const BoardFaults& faults) {
        NonVolRecord record;
        record.Model = 10520;
        record.SerialNumber = 1234;
        record.HwRev = 1;
        Bench bench = DefaultBench();
        bench.slots.at(1) = BoardState{ToImage(record), {}, faults};
        SaveBench(BenchPath(), bench);
    }
    std::string BenchPath() { return folder.filePath(QStringLiteral("bench.json")).toStdString(); }
    NonVolRecord Board() { return FromImage(LoadBench(BenchPath()).slots.at(1)->image); }
};

// Enter on the model list, then Enter at every box: the board keeps what it held.
TEST_F(VerdictWindow, AChainOfEnterPressesChangesNoBoard) {
    ChooseModel(QStringLiteral("LX520A"));
    // The scripted boxes give what Enter gives: the offered text, No on a question.
    EXPECT_EQ(Board().SerialNumber, 1234);
    EXPECT_EQ(Board().HwRev, 1);
    ASSERT_FALSE(dialogs.Shown().empty());
    EXPECT_EQ(dialogs.Shown()[0].defaultText, "");

    dialogs.Answer("43").Answer("2");
    ChooseModel(QStringLiteral("LX520A"));
    ASSERT_EQ(dialogs.Shown().back().id, QuestionId::LoadOffer);
    EXPECT_FALSE(dialogs.Shown().back().defaultYes);
    EXPECT_EQ(Board().SerialNumber, 1234);

    dialogs.Clear();
    Trigger("mnuLoadNV");
    ASSERT_EQ(dialogs.Shown().size(), 1u);
    EXPECT_EQ(dialogs.Shown()[0].text, "Load model 10520, serial 43 into slot 1?");
    EXPECT_FALSE(dialogs.Shown()[0].defaultYes);
    EXPECT_EQ(Board().SerialNumber, 1234);
    EXPECT_THAT(Window().LastResult().toStdString(), HasSubstr("Slot 1: nothing written"));
}

TEST_F(VerdictWindow, APassStaysOnTheStatusLineUntilTheNextCommand) {
    dialogs.Answer("43").Answer("1").Yes().No();
    ChooseModel(QStringLiteral("LX520A"));
    const QString pass = Window().LastResult();
    EXPECT_TRUE(pass.startsWith(QStringLiteral("Slot 1: PASS, serial 43, "))) << pass.toStdString();
    EXPECT_TRUE(Window().MarkedBoxes().empty());
    EXPECT_TRUE(Control<QLabel>(QStringLiteral("lblResult"))->text().startsWith(pass));
    EXPECT_FALSE(Control<QLabel>(QStringLiteral("lblResult"))->isHidden());

    dialogs.Answer("3");
    Trigger("mnuChangeBoardNumber");
    EXPECT_TRUE(Window().LastResult().startsWith(QStringLiteral("Board slot 3 chosen")));
}

// A board that keeps another serial number: FAIL on the status line with both values, and the
// box marked in a colour that reads under light and dark palettes, with both values in its tip.
TEST_F(VerdictWindow, AFailNamesAndMarksTheFieldsThatDiffered) {
    BoardFaults faults;
    faults.alterOnWrite = {{"SerialNumber", 99}};
    PutBoard(faults);
    dialogs.Answer("43").Answer("1").Yes().No();
    ChooseModel(QStringLiteral("LX520A"));

    const QString fail = Window().LastResult();
    // Named as the read-back check names the field.
    EXPECT_TRUE(fail.startsWith(QStringLiteral("Slot 1: FAIL: SerialNumber 43 ") + QChar(0x2192) +
                                QStringLiteral(" 99")))
        << fail.toStdString();
    ASSERT_EQ(Window().MarkedBoxes().size(), 1u);
    EXPECT_EQ(Window().MarkedBoxes()[0].box, Box{Field::SerialNumber});
    QLineEdit* serial = Window().BoxWidget(Box{Field::SerialNumber});
    EXPECT_EQ(serial->toolTip(), QStringLiteral("Written: 43\nRead back: 99"));
    EXPECT_TRUE(Window().BoxWidget(Box{Field::Model})->toolTip().isEmpty());

    const QPalette platform = QApplication::palette();
    const auto restore = qScopeGuard([&platform] { QApplication::setPalette(platform); });
    for (const QPalette& scheme : {platform, DarkPalette()}) {
        QApplication::setPalette(scheme);
        QApplication::processEvents();
        const QPalette shown = serial->palette();
        EXPECT_NE(shown.color(QPalette::Base),
                  Window().BoxWidget(Box{Field::Model})->palette().color(QPalette::Base))
            << "marked in a colour of its own";
        EXPECT_GE(Contrast(shown.color(QPalette::Text), shown.color(QPalette::Base)), 4.5);
    }

    // The next command takes the marks away.
    Trigger("mnuReadNV");
    EXPECT_TRUE(Window().MarkedBoxes().empty());
    EXPECT_TRUE(serial->toolTip().isEmpty());
}

// The verdict takes the lines its text needs at the window's width, no more and no fewer: a
// wrapped label left to its own size hint opens a gap under the boxes and makes the window grow.
TEST_F(VerdictWindow, TheVerdictTakesTheLinesItNeedsAtTheWindowsWidth) {
    Window().show();
    auto* result = Control<QLabel>(QStringLiteral("lblResult"));
    const int line = result->fontMetrics().lineSpacing();
    const auto expectWholeInItsLines = [result, line](int lines) {
        QApplication::processEvents();
        const int needed = result->fontMetrics()
                               .boundingRect(QRect(0, 0, result->contentsRect().width(), 10000),
                                             Qt::TextWordWrap, result->text())
                               .height();
        EXPECT_EQ(needed / line, lines) << result->text().toStdString();
        EXPECT_GE(result->height(), needed) << "whole";
        EXPECT_LT(result->height(), needed + line) << "no more";
    };
    dialogs.Answer("43").Answer("1").Yes().No();
    ChooseModel(QStringLiteral("LX520A"));
    expectWholeInItsLines(1);

    BoardFaults faults;
    faults.alterOnWrite = {{"SerialNumber", 99}, {"HwRev", 9},      {"MaxRelays", 1},
                           {"Operate", 2},       {"MaxCurrent", 3}, {"MaxVolts", 4},
                           {"BoardType", 5},     {"RelayType", 6}};
    PutBoard(faults);
    dialogs.Clear();
    dialogs.Answer("43").Answer("1").Yes().No();
    ChooseModel(QStringLiteral("LX520A"));
    expectWholeInItsLines(2);
}

TEST_F(VerdictWindow, AfterEachCommandTheKeyboardIsOnTheModelList) {
    Window().show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Window()));
    Window().BoxWidget(Box{Field::SerialNumber})->setFocus();
    Trigger("mnuReadNV");
    EXPECT_EQ(QApplication::focusWidget(), ModelList());
    Window().close();
}

// A second Init (also how a stopped driver is started again) keeps one list of the models.
TEST_F(VerdictWindow, InitFillsTheModelListOnce) {
    dialogs.Answer("17").Answer("1");
    Trigger("mnuInit");
    EXPECT_EQ(ModelList()->count(), kModelListSize);
}

TEST_F(VerdictWindow, EscapeAtTheAddressOrTheSlotCancelsInitAndOpensNothing) {
    dialogs.Cancel();
    Trigger("mnuInit");
    dialogs.Answer("18").Cancel();
    Trigger("mnuInit");
    EXPECT_TRUE(dialogs.Messages().empty());
    EXPECT_EQ(GetStation().ResourceName, "VXI0::17::INSTR") << "the open carrier stays";
    EXPECT_TRUE(Window().LastResult().startsWith(QStringLiteral("Init cancelled")));
}

TEST_F(VerdictWindow, ChangeBoardNumberOffersTheCurrentSlot) {
    dialogs.Answer("3");
    Trigger("mnuChangeBoardNumber");
    dialogs.Clear();
    Trigger("mnuChangeBoardNumber");
    ASSERT_EQ(dialogs.Shown().size(), 1u);
    EXPECT_EQ(dialogs.Shown()[0].defaultText, "3");
    EXPECT_EQ(GetStation().BoardSlot, 3);
}

TEST_F(VerdictWindow, AFailedReadIsNotCompleteAndMakesNoRecordUp) {
    BoardFaults faults;
    faults.read = static_cast<Status>(0xBFFC0004u);
    PutBoard(faults);
    Trigger("mnuReadNV");
    EXPECT_THAT(dialogs.Messages(), ElementsAre("Failed reading NonVol, Error = BFFC0004\n"));
    EXPECT_EQ(BoxText("NonVolModel"), QStringLiteral("Model"));
    EXPECT_EQ(BoxText("NonVolMfgDate"), QStringLiteral("Mfg Date"));
    EXPECT_TRUE(Window().LastResult().startsWith(
        QStringLiteral("Slot 1: read FAILED: qdswTelk_ReadNonvol failed, Error = BFFC0004")));

    dialogs.Clear();
    dialogs.SaveAs(folder.filePath(QStringLiteral("r.txt")).toStdString());
    Trigger("mnuSaveToFile");
    EXPECT_THAT(dialogs.Messages(), ElementsAre(kNothingToSave));
}

// Every box of a row of boxes shows its largest value whole; the ID box's tip holds its text.
TEST_F(WindowTest, EveryBoxIsWideEnoughForItsLargestValue) {
    for (const Box& box : AllBoxes()) {
        const QLineEdit* edit = Window().BoxWidget(box);
        const QFontMetrics metrics(edit->font());
        QString widest = QStringLiteral("255");
        if (box.field == Field::UserDataArea) widest = QStringLiteral("W");
        if (box.field == Field::SerialNumber || box.field == Field::BoardOd ||
            box.field == Field::OdMax || box.field == Field::NonVolOD)
            widest = QStringLiteral("-2147483648");
        if (box.field == Field::ID) continue;
        // The frame and the box's margins take about 4 pixels on each side.
        EXPECT_LE(metrics.horizontalAdvance(widest) + 8, edit->width()) << BoxTitle(box);
    }
    GetStation().form.SetText(Field::ID, "TELK LX520A 27 relay switch board, rev B");
    EXPECT_EQ(Window().BoxWidget(Box{Field::ID})->toolTip(),
              QStringLiteral("TELK LX520A 27 relay switch board, rev B"));
}

TEST_F(WindowTest, TheTitleSaysWhenTheCarrierIsSimulated) {
    Window().SetDriverDescription(QStringLiteral("built-in simulator, bench file /b.json"), true);
    EXPECT_TRUE(Window().windowTitle().endsWith(QStringLiteral(" - SIMULATED CARRIER")));
    Window().SetDriverDescription(QStringLiteral("library /opt/lib.so"), false);
    EXPECT_FALSE(Window().windowTitle().contains(QStringLiteral("SIMULATED")));
    StartOptions options;
    EXPECT_TRUE(SimulatesCarrier(options.driver));
    options.driver.driverLibrary = "/opt/lib.so";
    EXPECT_FALSE(SimulatesCarrier(options.driver));
}

// The About box's text stands out from its dark red ground (the maker's black did not).
TEST_F(WindowTest, TheAboutBoxReadsAtFourAndAHalfToOne) {
    Trigger("mnuAbout");
    AboutNonVol* about = Window().AboutBox();
    ASSERT_NE(about, nullptr);
    const QPalette palette = about->palette();
    EXPECT_GE(Contrast(palette.color(QPalette::WindowText), palette.color(QPalette::Window)), 4.5);
    for (const char* name : {"lblTitle", "lblVersion", "lblDescription"}) {
        const auto* label = about->findChild<QLabel*>(QLatin1String(name));
        ASSERT_NE(label, nullptr);
        EXPECT_GE(
            Contrast(label->palette().color(QPalette::WindowText), palette.color(QPalette::Window)),
            4.5)
            << name;
    }
    about->close();
}

}  // namespace
}  // namespace telk::testing
