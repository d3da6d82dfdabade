// What the window leaves on screen after a command: the last result on the status line, the
// boxes whose read-back differed, and where the keyboard goes next.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QFontInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QScopeGuard>
#include <QScrollArea>
#include <QScrollBar>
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
    EXPECT_EQ(dialogs.Shown().back().text, "Load LX520A, serial 43, Rev. 2 into slot 1?");
    EXPECT_FALSE(dialogs.Shown().back().defaultYes);
    EXPECT_EQ(Board().SerialNumber, 1234);
    // The record declined does not stay in the boxes for the menu to write.
    EXPECT_EQ(BoxText("NonVolSerialNumber"), QStringLiteral("Serial Number"));

    Trigger("mnuReadNV");
    dialogs.Clear();
    Trigger("mnuLoadNV");
    ASSERT_EQ(dialogs.Shown().size(), 1u);
    EXPECT_EQ(dialogs.Shown()[0].text, "Load LX520A, serial 1234, Rev. 1 into slot 1?");
    EXPECT_FALSE(dialogs.Shown()[0].defaultYes);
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
        EXPECT_GE(Contrast(shown.color(QPalette::Base),
                           Window().BoxWidget(Box{Field::Model})->palette().color(QPalette::Base)),
                  3.0)
            << "stands out from a normal box";
        EXPECT_GE(Contrast(shown.color(QPalette::Text), shown.color(QPalette::Base)), 4.5);
    }
    // Not by colour alone.
    EXPECT_TRUE(serial->font().bold() && serial->font().underline());
    EXPECT_FALSE(Window().BoxWidget(Box{Field::Model})->font().underline());
    EXPECT_EQ(serial->actions().size(), 1);

    // The mark stays while the box shows the value read back, and goes with it.
    Trigger("mnuReadNV");
    EXPECT_EQ(Window().MarkedBoxes().size(), 1u);
    dialogs.Answer("44").Answer("1").No();
    ChooseModel(QStringLiteral("LX520A"));
    dialogs.Answer("44").Answer("1");
    ChooseModel(QStringLiteral("LX520A"));
    EXPECT_EQ(BoxText("NonVolSerialNumber"), QStringLiteral("99"));
    PutBoard({});
    dialogs.Answer("45").Answer("1").Yes().No();
    ChooseModel(QStringLiteral("LX520A"));
    EXPECT_TRUE(Window().MarkedBoxes().empty());
    EXPECT_TRUE(serial->toolTip().isEmpty());
    EXPECT_FALSE(serial->font().underline());
    EXPECT_TRUE(serial->actions().isEmpty());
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
    // The driver's own text, as the load and erase boxes give it.
    ASSERT_EQ(dialogs.Messages().size(), 1u);
    EXPECT_THAT(dialogs.Messages()[0],
                ::testing::StartsWith("Failed reading NonVol, Error = BFFC0004\r\n"));
    EXPECT_GT(dialogs.Messages()[0].size(),
              std::string("Failed reading NonVol, Error = BFFC0004\r\n").size());
    EXPECT_EQ(BoxText("NonVolModel"), QStringLiteral("Model"));
    EXPECT_EQ(BoxText("NonVolMfgDate"), QStringLiteral("Mfg Date"));
    EXPECT_TRUE(Window().LastResult().startsWith(
        QStringLiteral("Slot 1: read FAILED: qdswTelk_ReadNonvol failed, Error = BFFC0004")));

    dialogs.Clear();
    dialogs.SaveAs(folder.filePath(QStringLiteral("r.txt")).toStdString());
    Trigger("mnuSaveToFile");
    EXPECT_THAT(dialogs.Messages(), ElementsAre(kNothingToSave));
}

// The lasting verdict: PASS on green or FAIL on red, large enough for two metres, with the slot,
// model, serial and what differed; it stays through questions, cancels and Change Board Number
// until the next write reaches a board.
TEST_F(VerdictWindow, TheVerdictPanelStaysUntilTheNextWrite) {
    EXPECT_TRUE(Window().VerdictWord().isEmpty()) << "nothing written yet";
    BoardFaults faults;
    faults.alterOnWrite = {{"HwRev", 9}};
    PutBoard(faults);
    dialogs.Answer("43").Answer("2").Yes().No();
    ChooseModel(QStringLiteral("LX520A"));
    ASSERT_FALSE(dialogs.Shown().empty());
    EXPECT_EQ(dialogs.Shown().back().messageKind, MessageKind::CheckFailed);

    const auto expectPanel = [this](const QString& word, const QColor& ground,
                                    const std::vector<QString>& parts) {
        EXPECT_EQ(Window().VerdictWord(), word);
        for (const QString& part : parts)
            EXPECT_TRUE(Window().VerdictDetail().contains(part))
                << Window().VerdictDetail().toStdString() << " lacks " << part.toStdString();
        const auto* label = Control<QLabel>(QStringLiteral("lblVerdict"));
        EXPECT_GE(QFontInfo(label->font()).pixelSize(), 40);
        EXPECT_EQ(Window().VerdictPanel()->palette().color(QPalette::Window), ground);
        EXPECT_GE(Contrast(label->palette().color(QPalette::WindowText), ground), 4.5);
    };
    const QColor red(170, 0, 0);
    const QString failDetail = QStringLiteral("HwRev 2 ") + QChar(0x2192) + QStringLiteral(" 9");
    expectPanel(QStringLiteral("FAIL"), red,
                {QStringLiteral("Slot 1"), QStringLiteral("LX520A"), QStringLiteral("serial 43"),
                 failDetail});

    // The next board's question cancelled, another slot chosen, a read: the FAIL stays.
    dialogs.Cancel();
    ChooseModel(QStringLiteral("LX520A"));
    dialogs.Answer("2");
    Trigger("mnuChangeBoardNumber");
    Trigger("mnuReadNV");
    EXPECT_THAT(Window().LastResult().toStdString(), HasSubstr("Slot 2"));
    expectPanel(QStringLiteral("FAIL"), red, {QStringLiteral("Slot 1"), failDetail});

    dialogs.Answer("1");
    Trigger("mnuChangeBoardNumber");
    PutBoard({});
    dialogs.Answer("44").Answer("Rev.C").Yes().No();
    ChooseModel(QStringLiteral("LX520A"));
    expectPanel(QStringLiteral("PASS"), QColor(0, 110, 0),
                {QStringLiteral("Slot 1"), QStringLiteral("serial 44")});
    EXPECT_EQ(Board().HwRev, 3);
}

// The panel and the marked box read under a dark palette as under a light one. With
// TELK_SCREENSHOTS naming a folder, the window is saved there as verdict-{pass,fail}-dark.png.
TEST_F(VerdictWindow, TheVerdictAndTheMarksReadUnderADarkPalette) {
    const QPalette platform = QApplication::palette();
    const auto restore = qScopeGuard([&platform] { QApplication::setPalette(platform); });
    QApplication::setPalette(DarkPalette());
    Window().show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Window()));
    const QString shots = qEnvironmentVariable("TELK_SCREENSHOTS");
    for (const bool pass : {true, false}) {
        BoardFaults faults;
        if (!pass) faults.alterOnWrite = {{"HwRev", 9}};
        PutBoard(faults);
        dialogs.Answer(pass ? "4245" : "4243").Answer("2").Yes().No();
        ChooseModel(QStringLiteral("LX520A"));
        ASSERT_EQ(Window().VerdictWord(), pass ? QStringLiteral("PASS") : QStringLiteral("FAIL"));
        const auto* word = Control<QLabel>(QStringLiteral("lblVerdict"));
        EXPECT_GE(Contrast(word->palette().color(QPalette::WindowText),
                           Window().VerdictPanel()->palette().color(QPalette::Window)),
                  4.5);
        if (!shots.isEmpty()) {
            QApplication::processEvents();
            EXPECT_TRUE(
                Window().grab().save(shots + (pass ? QStringLiteral("/verdict-pass-dark.png")
                                                   : QStringLiteral("/verdict-fail-dark.png"))));
        }
    }
    Window().close();
}

// A record that passed stays a PASS when a call after it fails; the status line says both.
TEST_F(VerdictWindow, APassFollowedByAFailedEraseSaysBoth) {
    BoardFaults faults;
    faults.resetOdometers = 5;
    PutBoard(faults);
    dialogs.Answer("43").Answer("1").Yes().Yes();
    ChooseModel(QStringLiteral("LX520A"));
    EXPECT_THAT(Window().LastResult().toStdString(),
                ::testing::StartsWith(
                    "Slot 1: PASS, serial 43; then the odometer erase failed: Simulated fault"));
    EXPECT_EQ(Window().VerdictWord(), QStringLiteral("PASS"));
    EXPECT_TRUE(
        Window().VerdictDetail().contains(QStringLiteral("then the odometer erase failed")));
}

// Revisions the question does not offer are said and asked again: a scanner's second serial
// is no revision.
TEST_F(VerdictWindow, TheRevisionQuestionTakesOnlyTheRevisionsItOffers) {
    dialogs.Answer("37").Answer("").Answer("37").Answer("12").Answer("-1").Answer("rev.k").No();
    ChooseModel(QStringLiteral("LX520A"));
    std::vector<std::string> revisions;
    for (const ShownBox& box : dialogs.Shown())
        if (box.id == QuestionId::Revision) revisions.push_back(box.defaultText);
    EXPECT_EQ(revisions, std::vector<std::string>(5, "")) << "asked five times, empty each time";
    EXPECT_THAT(dialogs.Messages(),
                ElementsAre(HasSubstr("'37' is not one of the revisions offered"),
                            HasSubstr("'12'"), HasSubstr("'-1'")));
    EXPECT_EQ(dialogs.Shown().back().text, "Load LX520A, serial 37, Rev. 11 into slot 1?");
}

// The window can be made smaller than the record: the boxes scroll, and the verdict and the
// status line stay in the window.
TEST_F(VerdictWindow, TheWindowCanBeMadeSmallerAndKeepsItsVerdictInView) {
    Window().show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Window()));
    BoardFaults faults;
    faults.alterOnWrite = {{"SerialNumber", 99}};
    PutBoard(faults);
    dialogs.Answer("43").Answer("1").Yes().No();
    ChooseModel(QStringLiteral("LX520A"));
    Window().resize(480, 400);
    QApplication::processEvents();
    EXPECT_LE(Window().height(), 400) << "no fixed size";
    const QRect inside = Window().rect();
    for (const QWidget* kept :
         {Window().VerdictPanel(),
          static_cast<QWidget*>(Control<QLabel>(QStringLiteral("lblResult")))}) {
        const QRect place(kept->mapTo(&Window(), QPoint(0, 0)), kept->size());
        EXPECT_TRUE(inside.contains(place)) << kept->objectName().toStdString();
    }
    EXPECT_TRUE(
        Control<QScrollArea>(QStringLiteral("NonVolFormScroll"))->verticalScrollBar()->isVisible());
    Window().close();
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
