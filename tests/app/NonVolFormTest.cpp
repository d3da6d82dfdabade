/*
 * Checks the main window's title, menus, font and fixed layout, along with the captions, initial
 * texts and accessible names of its boxes. It also covers the focus order, the read-only boxes,
 * the status line, and how form changes show. Further tests drive the menu commands. Most tests
 * use the WindowTest fixture, whose scripted dialogs hand out queued answers and record every
 * prompt and message. A few build a NonVolApplication by hand: one uses probing dialogs to act in
 * the middle of a command, and one uses a strict mock driver to watch Exit.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QAccessible>
#include <QAction>
#include <QClipboard>
#include <QComboBox>
#include <QFile>
#include <QFontInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <iterator>
#include <string>
#include <utility>

#include "WindowFixture.h"
#include "app/QtText.h"
#include "support/MockDriver.h"

namespace telk::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Return;

// Collects the captions in menu order, ampersands included, so a whole menu compares against one
// list.
QStringList Captions(const QList<QAction*>& actions) {
    QStringList captions;
    for (const QAction* action : actions) captions << action->text();
    return captions;
}

TEST_F(WindowTest, TitleMenusAndLook) {
    EXPECT_EQ(Window().windowTitle(), QStringLiteral("TELK Non-Vol Program Rev.1.49.01"));
    // It can be resized and maximised: the boxes scroll where the screen is small.
    EXPECT_TRUE(Window().windowFlags() & Qt::WindowMaximizeButtonHint);
    // The window's ground must be exactly 224,224,224, whatever the platform palette is.
    EXPECT_EQ(Window().palette().color(QPalette::Window), QColor(224, 224, 224));
    const QFont font = Window().centralWidget()->font();
    EXPECT_EQ(font.family(), QStringLiteral("Arial"));
    // 8.25 is fractional, so pointSizeF is compared; pointSize would round it.
    EXPECT_DOUBLE_EQ(font.pointSizeF(), 8.25);
    EXPECT_TRUE(font.bold());
    // The layout is sized for Arial's metrics: the font drawn must be Arial or its metric twin.
    EXPECT_THAT(QFontInfo(font).family().toStdString(),
                ::testing::AnyOf("Arial", "Liberation Sans"));
    // The client area has a fixed size; the positions checked in ControlsSitWhereTheLayoutPutsThem
    // lie inside it.
    EXPECT_EQ(Control(QStringLiteral("NonVolFormClient"))->size(), QSize(565, 507));

    // Every menu and item has an access key; the captions read as they always have.
    const QList<QAction*> top = Window().menuBar()->actions();
    EXPECT_EQ(Captions(top), (QStringList{"&Init", "&Functions", "&About", "E&xit"}));
    QStringList names;
    for (const QAction* action : top) names << action->objectName();
    // Exit's object name is "mnu", which later tests use to find and trigger it.
    EXPECT_EQ(names, (QStringList{"mnuInit", "mnuFunctions", "mnuAbout", "mnu"}));
    // Init, About and Exit run at once; only Functions opens a menu.
    EXPECT_EQ(top[0]->menu(), nullptr);
    // ASSERT because the next lines dereference the Functions menu.
    ASSERT_NE(top[1]->menu(), nullptr);
    EXPECT_TRUE(top[1]->isEnabled());
    EXPECT_EQ(Captions(top[1]->menu()->actions()),
              (QStringList{"&Load Non-Vol Data", "&Read Non-Vol Data", "&Change Board Number",
                           "&Save To File"}));
    EXPECT_NE(Action("mnuLoadNV"), nullptr);
    EXPECT_NE(Action("mnuSaveToFile"), nullptr);
}

// Alt+F reaches the menu bar only in the active window. The menu opens through the event loop, so
// visibility is polled for up to 2000 ms.
TEST_F(WindowTest, AltFOpensTheFunctionsMenu) {
    Window().show();
    QApplication::setActiveWindow(&Window());
    ASSERT_TRUE(QTest::qWaitForWindowActive(&Window()));
    auto* functions = Window().findChild<QMenu*>(QStringLiteral("mnuFunctions"));
    ASSERT_NE(functions, nullptr);
    QTest::keyClick(&Window(), Qt::Key_F, Qt::AltModifier);
    EXPECT_TRUE(QTest::qWaitFor([&] { return functions->isVisible(); }, 2000));
    functions->close();
    Window().close();
}

TEST_F(WindowTest, LabelsShowTheFieldCaptionsThenRelayOdometer) {
    // Written out, not taken from the Form's table, so that a slip in that table shows here.
    const char* const captions[] = {
        "Model Number (Integer)",
        "Max Relays (Integer)",
        "Operate (Integer)",
        "Board Type (Byte)",
        "Relay Type (Byte)",
        "Serial Number (Long Integer)",
        "Max Current (Integer)",
        "Max Volts (Integer)",
        "Max Power Digit (Byte)",
        "Max Power Exponent (Byte)",
        "Hardware Revision (Byte)",
        "ID Length (Byte)",
        "ID (String * ID Length)",
        "Mfg Date (Integer)",
        "Maintenance Date (Integer)",
        "Board Odometer (Long)",
        "Odometer Max (Long)",
        "Relay Map (Byte Array 0 to 19)",
        "User Data Area",
        "Non Vol Odometer (Long)",
        "Control Flag (Byte)",
        "Micro Status (Byte Array 0 to 1)",
        "Expand Info (Byte Array 0 to 5)",
        "Expand (Byte Array 0 to 3)",
        "Check Sum",
        "Relay Odometer",
    };
    // The table index is also the suffix of the label's object name, so the table order must match
    // Label1_0 to Label1_25.
    for (std::size_t i = 0; i < std::size(captions); ++i) {
        auto* label = Control<QLabel>(QStringLiteral("Label1_%1").arg(i));
        ASSERT_NE(label, nullptr) << "Label1 (" << i << ")";
        EXPECT_EQ(label->text(), QLatin1String(captions[i])) << "Label1 (" << i << ")";
    }
    EXPECT_EQ(Control<QLabel>(QStringLiteral("NonVolSelectLabel"))->text(),
              QStringLiteral("Select NonVol to Load"));
}

TEST_F(WindowTest, EveryFieldBoxHoldsItsInitialText) {
    for (const Box& box : AllBoxes())
        EXPECT_EQ(Window().BoxText(box), FromCp1252(InitialBoxText(box))) << BoxTitle(box);
    const auto text = [this](const char* name) { return BoxText(name).toStdString(); };
    const std::pair<const char*, const char*> singleBoxes[] = {
        {"NonVolModel", "Model"},
        {"NonVolMaxRelays", "Max Relays"},
        {"NonVolOperate", "Operate"},
        {"NonVolBoardType", "Board Type"},
        {"NonVolRelayType", "Relay Type"},
        {"NonVolSerialNumber", "Serial Number"},
        {"NonVolMaxCurrent", "Max Current"},
        {"NonVolMaxVolts", "Max Volts"},
        {"NonVolMaxPowerDigit", "Max Power Digit"},
        {"NonVolPowerExponent", "Power Exponent"},
        {"NonVolHwRev", "Hardware Rev"},
        {"NonVolIdLength", "ID Length"},
        {"NonVolID", "ID"},
        {"NonVolMfgDate", "Mfg Date"},
        {"NonVolMaintDate", "Maintenance Date"},
        {"NonVolBoardOd", "Board Odometer"},
        {"NonVolOdMax", "Odometer Max"},
        {"NonVolNonVolOD", "Non Vol Odometer"},
        {"NonVolCtrlFlag", "Inverted / Non-Inverted"},
        {"NonVolCheckSum", "Check Sum"},
    };
    for (const auto& [name, initial] : singleBoxes) EXPECT_EQ(text(name), initial) << name;
    // Array elements are named base name plus index. For example, NonVolRelayMap_19 is the last of
    // 0 to 19 and starts as 255, and user data element 4 starts empty while element 0 holds U.
    EXPECT_EQ(text("NonVolRelayMap_19"), "255");
    EXPECT_EQ(text("NonVolUserDataArea_0"), "U");
    EXPECT_EQ(text("NonVolUserDataArea_4"), "");
    EXPECT_EQ(text("NonVolExp_2"), "0");

    auto* odometers = Control<QPlainTextEdit>(QStringLiteral("txtNonVolOdmRelay"));
    EXPECT_TRUE(odometers->isEnabled());
    EXPECT_EQ(odometers->toPlainText(), QStringLiteral("Relay Odometer"));
    // The odometer box keeps its vertical scroll bar even when its text fits.
    EXPECT_EQ(odometers->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
}

TEST_F(WindowTest, EveryBoxIsReadOnlyAndNamedByItsCaption) {
    for (const Box& box : AllBoxes()) {
        const QLineEdit* edit = Window().BoxWidget(box);
        EXPECT_TRUE(edit->isReadOnly()) << BoxTitle(box);
        // Read-only but not disabled, so the value is drawn in the normal text colour rather than
        // greyed.
        EXPECT_TRUE(edit->isEnabled()) << BoxTitle(box) << ": drawn in the text colour";
        // Single boxes carry the bare caption; array elements add ", element n", as the table
        // below shows.
        EXPECT_TRUE(edit->accessibleName().startsWith(FromCp1252(FieldCaption(box.field))))
            << BoxTitle(box);
    }

    // What a screen reader announces, control by control.
    const std::pair<const char*, const char*> heard[] = {
        {"NonVolModel", "Model Number (Integer)"},
        {"NonVolSerialNumber", "Serial Number (Long Integer)"},
        {"NonVolRelayMap_3", "Relay Map (Byte Array 0 to 19), element 3"},
        {"NonVolUserDataArea_15", "User Data Area, element 15"},
        {"NonVolExp_0", "Expand (Byte Array 0 to 3), element 0"},
        {"Label1_5", "Serial Number (Long Integer)"},
        {"txtNonVolOdmRelay", "Relay Odometer"},
    };
    for (const auto& [name, announced] : heard) {
        QAccessibleInterface* element =
            QAccessible::queryAccessibleInterface(Control(QLatin1String(name)));
        ASSERT_NE(element, nullptr) << name;
        EXPECT_EQ(element->text(QAccessible::Name), QLatin1String(announced)) << name;
    }

    // With a value set, the serial box must report it as its accessible value. It must also stay
    // read-only and enabled, and have exactly one label relation, to Label1_5.
    GetStation().form.SetText(Field::SerialNumber, "4711");
    QAccessibleInterface* serial =
        QAccessible::queryAccessibleInterface(Control(QStringLiteral("NonVolSerialNumber")));
    EXPECT_EQ(serial->role(), QAccessible::EditableText);
    EXPECT_TRUE(serial->state().readOnly);
    EXPECT_FALSE(serial->state().disabled);
    EXPECT_EQ(serial->text(QAccessible::Value), QStringLiteral("4711"));
    const auto labels = serial->relations(QAccessible::Label);
    ASSERT_EQ(labels.size(), 1);
    EXPECT_EQ(labels[0].first->object(), Control(QStringLiteral("Label1_5")));
}

TEST_F(WindowTest, TheKeyboardGoesFromTheModelListThroughTheBoxesInRecordOrder) {
    QStringList expected;
    // The expected order is the record order of the boxes, then the odometer box, then the list
    // itself, where the circular walk ends.
    for (const Box& box : AllBoxes()) expected << Window().BoxWidget(box)->objectName();
    expected << QStringLiteral("txtNonVolOdmRelay") << QStringLiteral("NonVolModel1");
    QStringList reached;
    QWidget* widget = ModelList();
    // Only Tab-focusable widgets are recorded. The size guard stops the walk one entry past the
    // expected length if the chain never returns to the list, so a wrong chain fails instead of
    // looping.
    do {
        widget = widget->nextInFocusChain();
        if (widget->focusPolicy() & Qt::TabFocus) reached << widget->objectName();
    } while (widget != ModelList() && reached.size() <= expected.size());
    EXPECT_EQ(reached, expected);
}

TEST_F(WindowTest, ABoxCanBeCopiedButNotTypedInto) {
    GetStation().form.SetText(Field::SerialNumber, "4711");
    auto* box = Control<QLineEdit>(QStringLiteral("NonVolSerialNumber"));
    // Typing, Backspace and Ctrl+V must change neither the box nor the form's stored text.
    QTest::keyClicks(box, QStringLiteral("99"));
    QTest::keyClick(box, Qt::Key_Backspace);
    QTest::keyClick(box, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(box->text(), QStringLiteral("4711"));
    EXPECT_EQ(GetStation().form.Text(Field::SerialNumber), "4711");

    // Select-all then copy must still put the whole value on the clipboard.
    QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(box, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("4711"));
}

TEST_F(WindowTest, TheStatusLineSaysWhereTheNextCommandGoes) {
    Window().SetDriverDescription(QStringLiteral("built-in simulator, bench file /lab/b.json"));
    const QString driver = QStringLiteral(" | Driver: built-in simulator, bench file /lab/b.json");
    // Before Init there is no carrier and the slot is 0; the driver part is appended to every
    // state.
    EXPECT_EQ(Window().StatusText(), "Carrier: none before Init | Board slot: 0" + driver);

    dialogs.Answer("17").Answer("1");
    Trigger("mnuInit");
    // Address 17 becomes the resource name VXI0::17::INSTR.
    EXPECT_EQ(Window().StatusText(), "Carrier: VXI0::17::INSTR | Board slot: 1" + driver);

    dialogs.Answer("4");
    Trigger("mnuChangeBoardNumber");
    EXPECT_EQ(Window().StatusText(), "Carrier: VXI0::17::INSTR | Board slot: 4" + driver);
    dialogs.Answer("9");
    Trigger("mnuChangeBoardNumber");
    // A slot outside 0 to 5 is kept and shown, marked "(not 0 to 5)".
    EXPECT_EQ(Window().StatusText(),
              "Carrier: VXI0::17::INSTR | Board slot: 9 (not 0 to 5)" + driver);

    // Only the address is answered; the line names the carrier that failed to open and keeps the
    // earlier slot 9.
    dialogs.Answer("99");
    Trigger("mnuInit");
    EXPECT_EQ(Window().StatusText(),
              "Carrier: VXI0::99::INSTR did not open | Board slot: 9 (not 0 to 5)" + driver);
}

TEST_F(WindowTest, TheStatusLineSitsUnderTheFieldRowsAndALongPathDoesNotWidenTheWindow) {
    Window().show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Window()));
    auto* status = Control<QLabel>(QStringLiteral("lblStatus"));
    EXPECT_TRUE(status->isVisible());
    EXPECT_GE(status->mapTo(&Window(), QPoint(0, 0)).y(),
              Window().centralWidget()->geometry().bottom());
    const QSize size = Window().size();
    const QString path = QStringLiteral("library /") + QString(400, QLatin1Char('d')) +
                         QStringLiteral("/libdriver.so");
    Window().SetDriverDescription(path);
    // Lets the label lay itself out again before the window size is compared.
    QApplication::processEvents();
    EXPECT_EQ(Window().size(), size);
    EXPECT_TRUE(status->toolTip().endsWith(path)) << "the tip holds the whole line";
    // Cut in the middle of the path: the carrier, the slot and the library's name stay.
    EXPECT_TRUE(
        status->text().startsWith(QStringLiteral("Carrier: none before Init | Board slot")));
    EXPECT_TRUE(status->text().endsWith(QStringLiteral("/libdriver.so")));
    // The cut text must fit the label's width in the label's own font.
    EXPECT_LE(QFontMetrics(status->font()).horizontalAdvance(status->text()), status->width());
    Window().close();
}

// An expected position for a control, looked up by object name; a zero width or height leaves that
// extent unchecked.
struct Place {
    const char* name;
    QRect geometry;
};

TEST_F(WindowTest, ControlsSitWhereTheLayoutPutsThem) {
    const Place places[] = {
        {"NonVolModel", {192, 8, 161, 19}},
        {"Label1_0", {8, 8, 0, 0}},
        {"NonVolMaxRelays", {192, 24, 161, 19}},
        {"NonVolRelayMap_0", {192, 280, 0, 19}},

        {"NonVolRelayMap_10", {192, 296, 0, 19}},

        {"Label1_18", {8, 312, 0, 0}},

        {"NonVolNonVolOD", {192, 328, 161, 19}},
        {"NonVolMicroStatus_1", {240, 360, 49, 19}},

        {"NonVolCheckSum", {192, 408, 161, 19}},
        {"Label1_24", {8, 408, 0, 0}},
        {"Label1_25", {8, 424, 0, 0}},
        {"txtNonVolOdmRelay", {192, 424, 201, 75}},
        {"NonVolModel1", {360, 24, 201, 0}},
        {"NonVolSelectLabel", {368, 8, 0, 0}},
    };
    for (const Place& place : places) {
        QWidget* widget = Control(QLatin1String(place.name));
        ASSERT_NE(widget, nullptr) << place.name;
        // Every control must be a direct child of the client area, so the positions are in its
        // coordinates.
        EXPECT_EQ(widget->parentWidget(), Control(QStringLiteral("NonVolFormClient")))
            << place.name;
        const QRect actual = widget->geometry();
        // For example, Label1_0 at {8, 8, 0, 0} is checked only for its top-left corner at 8,8.
        EXPECT_EQ(actual.topLeft(), place.geometry.topLeft()) << place.name;
        // A zero in the table: that extent is left to the caption's length.
        if (place.geometry.width() != 0) {
            EXPECT_EQ(actual.width(), place.geometry.width()) << place.name;
        }
        if (place.geometry.height() != 0) {
            EXPECT_EQ(actual.height(), place.geometry.height()) << place.name;
        }
    }
}

TEST_F(WindowTest, ModelListIsHiddenEmptyAndWhiteUntilInit) {
    EXPECT_TRUE(ModelList()->isHidden());
    EXPECT_TRUE(Control(QStringLiteral("NonVolSelectLabel"))->isHidden());
    EXPECT_EQ(ModelList()->count(), 0);
    EXPECT_FALSE(ModelList()->isEditable());
    EXPECT_EQ(ModelList()->palette().color(QPalette::Base), QColor(Qt::white));
    // Both Base and Button are white, so the closed list shows on white too.
    EXPECT_EQ(ModelList()->palette().color(QPalette::Button), QColor(Qt::white))
        << "the closed list is drawn on the button colour";
}

TEST_F(WindowTest, EveryFormChangeShowsAtOnce) {
    Form& form = GetStation().form;
    // No events are processed between a setter and its check, so each box must update during the
    // call itself.
    form.SetText(Field::SerialNumber, "12345");
    EXPECT_EQ(BoxText("NonVolSerialNumber"), "12345");
    form.SetText(Field::RelayMap, 13, "7");
    EXPECT_EQ(BoxText("NonVolRelayMap_13"), "7");

    // Box texts are Windows-1252 bytes.
    form.SetText(Field::ID, "Caf\xE9 \x80 board with a name longer than its box");
    EXPECT_EQ(BoxText("NonVolID"),
              QString::fromUtf8("Café € board with a name longer than its box"));

    // CRLF line ends come out as plain newlines in the odometer box.
    form.SetOdometerText("Relay 1 = 5\r\nRelay 2 = 0\r\n");
    EXPECT_EQ(Control<QPlainTextEdit>(QStringLiteral("txtNonVolOdmRelay"))->toPlainText(),
              QStringLiteral("Relay 1 = 5\nRelay 2 = 0\n"));

    form.AppendModelItems({"LX520A", "LX410"});
    form.ShowModelList();
    EXPECT_FALSE(ModelList()->isHidden());
    EXPECT_FALSE(Control(QStringLiteral("NonVolSelectLabel"))->isHidden());
    EXPECT_EQ(ModelList()->count(), 2);
    EXPECT_EQ(ModelList()->currentIndex(), -1) << "filling the list chooses nothing";

    ModelList()->setCurrentIndex(1);
    // Duplicate names are appended, not merged, so the count goes from 2 to 4.
    form.AppendModelItems({"LX520A", "LX410"});
    EXPECT_EQ(ModelList()->count(), 4);
    EXPECT_EQ(ModelList()->itemText(3), QStringLiteral("LX410"));
    EXPECT_EQ(ModelList()->currentIndex(), 1) << "appending keeps the choice";
}

TEST_F(WindowTest, StartUpClosesSessionZeroQuietly) {
    // Start-up leaves kStatusInvalidSession as the last status, yet shows no box, and builds the
    // catalogue.
    EXPECT_EQ(GetStation().LastStatus, kStatusInvalidSession);
    EXPECT_TRUE(dialogs.Shown().empty());
    EXPECT_NE(program->Catalogue(), nullptr);
}

TEST_F(WindowTest, InitThenChooseAModelLoadsAndChecksTheBoard) {
    Trigger("mnuInit");
    EXPECT_THAT(dialogs.Prompts(),
                ElementsAre("What is the address of UUT",
                            "Input TELK's board slot number to be tested, 0 to 5"));
    EXPECT_THAT(dialogs.Messages(), ElementsAre("Init Complete!"));
    EXPECT_EQ(GetStation().BoardSlot, 1);
    EXPECT_EQ(ModelList()->count(), kModelListSize);
    EXPECT_FALSE(ModelList()->isHidden());

    dialogs.Clear();
    // Serial 123, revision 2, then Yes to load. The load records a single wait of 10, reports
    // PASS, fills the boxes, and clears busy again.
    dialogs.Answer("123").Answer("2").Yes();
    ChooseModel(QStringLiteral("LX520A"));
    EXPECT_THAT(waiter.waits, ElementsAre(10));
    EXPECT_THAT(dialogs.Messages(), ElementsAre("NonVol Load/Check Complete-PASS"));
    EXPECT_EQ(BoxText("NonVolSerialNumber"), "123");
    EXPECT_EQ(BoxText("NonVolHwRev"), "2");
    EXPECT_FALSE(GetStation().busy);
    EXPECT_TRUE(ModelList()->isEnabled());
}

TEST_F(WindowTest, FunctionsRunTheirOperations) {
    // No Init yet: the read fails, is not called complete, and leaves nothing to save.
    Trigger("mnuReadNV");
    ASSERT_FALSE(dialogs.Messages().empty());
    EXPECT_THAT(dialogs.Messages().back(), HasSubstr("Failed reading NonVol"));

    dialogs.Clear();
    dialogs.Answer("3");
    Trigger("mnuChangeBoardNumber");
    EXPECT_THAT(dialogs.Prompts(),
                ElementsAre("Input TELK's board slot number to be tested, 0 to 5"));
    EXPECT_EQ(GetStation().BoardSlot, 3);

    dialogs.Clear();
    // folder is the fixture's temporary directory. SaveAs queues the name the save box returns;
    // with nothing read, no file may appear there.
    const QString report = folder.filePath(QStringLiteral("report.txt"));
    dialogs.SaveAs(report.toStdString());
    Trigger("mnuSaveToFile");
    EXPECT_THAT(dialogs.Messages(), ElementsAre(kNothingToSave));
    EXPECT_FALSE(QFile::exists(report));

    // The boxes hold their captions, which are no numbers: nothing is asked or written.
    dialogs.Clear();
    // Load reads its values from the boxes, which still hold captions: it shows one message naming
    // Model and records no wait.
    Trigger("mnuLoadNV");
    ASSERT_EQ(dialogs.Shown().size(), 1u);
    EXPECT_THAT(dialogs.Messages()[0], HasSubstr("Model"));
    EXPECT_TRUE(waiter.waits.empty());
}

/// Boxes that let a test act while an operation is in the middle of asking.
class ProbingDialogs final : public Dialogs {
public:
    // Forwards every box to ScriptedDialogs, but first runs whileAsking when an input is asked, so
    // a test can act while a command waits on its prompt.
    std::string InputBox(const InputQuestion& question) override {
        if (whileAsking) whileAsking();
        return scripted.InputBox(question);
    }
    void MessageBox(std::string_view text, std::string_view title, MessageKind kind) override {
        scripted.MessageBox(text, title, kind);
    }
    bool AskYesNo(const YesNoQuestion& question) override { return scripted.AskYesNo(question); }
    std::optional<std::string> SaveFileName(std::string_view filter, std::string_view folder,
                                            std::string_view previousName) override {
        return scripted.SaveFileName(filter, folder, previousName);
    }
    ScriptedDialogs scripted;
    std::function<void()> whileAsking;
};

// Built by hand to use ProbingDialogs. During the slot prompt, the probe checks that every command
// action and the model list are disabled and do nothing when fired, while Exit stays enabled and
// reaches the close watch.
TEST(WindowWhileBusy, RefusesNewCommandsButExitStaysLive) {
    QTemporaryDir folder;
    SimulatedCarrier carrier(std::filesystem::path(folder.filePath("bench.json").toStdString()));
    ProbingDialogs dialogs;
    CountingWaiter waiter;
    FixedClock clock;
    NonVolApplication program(carrier, dialogs, waiter, clock);
    NonVolForm& window = program.Window();
    // Exit is refused here: the test is that it still answers while a box of the command is
    // open. Closing during a command is tested on a hung library (HostedWindowTest).
    CloseWatch exits(window, /*keepOpen=*/true);
    program.GetStation().form.AppendModelItems({"LX520A"});
    auto* modelList = window.findChild<QComboBox*>(QStringLiteral("NonVolModel1"));
    const auto action = [&](const char* name) {
        return window.findChild<QAction*>(QLatin1String(name));
    };

    bool asked = false;
    dialogs.whileAsking = [&] {
        // The probe runs only at the first prompt; the commands it fires must not prompt again,
        // which the prompt check below confirms.
        if (asked) return;
        asked = true;
        EXPECT_TRUE(program.GetStation().busy);
        for (const char* name :
             {"mnuInit", "mnuLoadNV", "mnuReadNV", "mnuChangeBoardNumber", "mnuSaveToFile"}) {
            EXPECT_FALSE(action(name)->isEnabled()) << name;
            action(name)->trigger();
        }
        EXPECT_FALSE(modelList->isEnabled());
        // Emitting activated directly gets past the disabled widget, so this checks that the
        // handler itself refuses.
        Q_EMIT modelList->activated(0);
        EXPECT_TRUE(action("mnu")->isEnabled());
        action("mnu")->trigger();
    };
    // The single answer 2 feeds the slot prompt; after the command, busy is cleared and the
    // actions and list are enabled again.
    dialogs.scripted.Answer("2");
    action("mnuChangeBoardNumber")->trigger();
    WaitForCommandOf(window);

    EXPECT_TRUE(asked);
    EXPECT_EQ(exits.Closes(), 1) << "Exit answers while a box of the command is open";
    // Only the slot prompt ran: no read, no load, no selection, no second prompt.
    EXPECT_THAT(dialogs.scripted.Prompts(),
                ElementsAre("Input TELK's board slot number to be tested, 0 to 5"));
    EXPECT_TRUE(dialogs.scripted.Messages().empty());
    EXPECT_EQ(program.GetStation().BoardSlot, 2);
    EXPECT_FALSE(program.GetStation().busy);
    EXPECT_TRUE(action("mnuReadNV")->isEnabled());
    EXPECT_TRUE(modelList->isEnabled());
}

TEST_F(WindowTest, CommandsAreRefusedWhileTheStationIsBusy) {
    // The flag is set by hand. Both triggers must show nothing and leave it set.
    GetStation().busy = true;
    Trigger("mnuReadNV");
    Trigger("mnuInit");
    EXPECT_TRUE(dialogs.Shown().empty());
    EXPECT_TRUE(GetStation().busy) << "a refused command leaves the running one's flag alone";
}

// Exit closes the window as its close button does, so the program ends with its last window
// and every destructor runs; it asks nothing and calls no driver function on the way.
TEST(WindowExit, ClosesTheLastWindowWithoutAnyDriverCall) {
    ::testing::StrictMock<MockDriver> driver;
    // StrictMock fails the test on any unexpected call. One Close(0) is allowed, so Exit itself
    // must make no driver call.
    EXPECT_CALL(driver, Close(0u)).WillOnce(Return(0));
    ScriptedDialogs dialogs;
    CountingWaiter waiter;
    FixedClock clock;
    NonVolApplication program(driver, dialogs, waiter, clock);
    NonVolForm& window = program.Window();
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    CloseWatch closes(window);

    window.findChild<QAction*>(QStringLiteral("mnu"))->trigger();
    // Waits up to 10 s for the window to hide after Exit.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !window.isVisible(); }, 10000));
    EXPECT_EQ(closes.Closes(), 1);
    EXPECT_TRUE(dialogs.Shown().empty());
}

class WindowWithoutCatalogueTest : public WindowTest {
protected:
    // The fixture's clock date is 2100-01-01, which the start-up message prints as 01-01-2100; it
    // cannot be stored, so no catalogue is built.
    WindowWithoutCatalogueTest() : WindowTest({2100, 1, 1}) {}
};

TEST_F(WindowWithoutCatalogueTest, SaysOnceThatTheDateCannotBeStoredAndRefusesModels) {
    EXPECT_THAT(dialogs.Messages(),
                ElementsAre("The date 01-01-2100 cannot be stored in a board record; the model "
                            "list is not available"));
    EXPECT_EQ(program->Catalogue(), nullptr);
    EXPECT_EQ(GetStation().LastStatus, kStatusInvalidSession) << "start-up goes on";

    // Init still runs. Choosing a model then gives exactly one message saying the list is not
    // available, and the Model box keeps its caption.
    Trigger("mnuInit");
    dialogs.Clear();
    ChooseModel(QStringLiteral("LX520A"));
    ASSERT_EQ(dialogs.Shown().size(), 1u);
    EXPECT_THAT(dialogs.Messages()[0], HasSubstr("not available"));
    EXPECT_EQ(BoxText("NonVolModel"), "Model");
}

}  // namespace
}  // namespace telk::testing
