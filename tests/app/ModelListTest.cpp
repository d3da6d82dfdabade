/*
 * Exercises the model list after Init, when it is filled but nothing is chosen yet. SetUp answers
 * the carrier address with 17 and the board slot with 1, triggers Init, checks the list size, then
 * clears the recorded boxes. Each test drives the list by the wheel, the keys, typing or the open
 * popup. It then judges by whether the serial number prompt appeared and by what the boxes show.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QComboBox>
#include <QTest>
#include <QWheelEvent>

#include "WindowFixture.h"

namespace telk::testing {
namespace {

using ::testing::ElementsAre;

// The window after Init, its model list filled and nothing chosen yet.
class ModelListTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        // The answers are taken in the order Init asks: first the carrier address, then the board
        // slot.
        dialogs.Answer("17").Answer("1");
        Trigger("mnuInit");
        ASSERT_EQ(ModelList()->count(), kModelListSize);
        // Clearing here leaves Shown() holding only the boxes a test itself causes, which
        // SelectionStarted relies on.
        dialogs.Clear();
    }

    void Wheel(int notches) {
        QComboBox* list = ModelList();
        const QPointF centre = QRectF(list->rect()).center();
        // One notch is an angle delta of 120 by Qt's convention, so Wheel(-1) turns one notch down
        // and Wheel(3) three notches up; the pixel delta stays zero.
        QWheelEvent event(centre, list->mapToGlobal(centre), QPoint(), QPoint(0, 120 * notches),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        // sendEvent delivers the event at once, so the checks that follow already see its effect.
        QApplication::sendEvent(list, &event);
    }

    /// The selection starts with the serial number question.
    bool SelectionStarted() const { return !dialogs.Shown().empty(); }
};

TEST_F(ModelListTest, TheWheelOverTheClosedListDoesNothing) {
    // Both -1 (no item chosen) and item 9 are tried, so the wheel is checked with and without a
    // current item.
    for (const int current : {-1, 9}) {
        ModelList()->setCurrentIndex(current);
        Wheel(-1);
        Wheel(3);
        EXPECT_EQ(ModelList()->currentIndex(), current);
        EXPECT_FALSE(SelectionStarted()) << "from item " << current;
    }
}

TEST_F(ModelListTest, KeysAndTypingMoveTheItemAndStartNothingUntilEnter) {
    const struct {
        Qt::Key key;
        const char* then;
    } moves[] = {
        {Qt::Key_Down, "LXP210-S-20340-1"},
        {Qt::Key_Down, "LXP210-S-20340-2"},
        {Qt::Key_Up, "LXP210-S-20340-1"},
        {Qt::Key_End, "DW862"},
        {Qt::Key_PageUp, "DW860"},
        {Qt::Key_Home, "LXP210-S-20340-1"},
        {Qt::Key_PageDown, "LXP210-S-20340-2"},
    };
    // The expected names follow the order of the filled list: End reaches its last item, PageUp
    // steps back from there, and Home returns to the first.
    for (const auto& move : moves) {
        QTest::keyClick(ModelList(), move.key);
        EXPECT_EQ(ModelList()->currentText().toStdString(), move.then) << move.key;
    }
    // The closed list is not editable, so the typed letters search its items and land on the
    // matching name; they do not make a new text.
    QTest::keyClicks(ModelList(), QStringLiteral("LX520A"));
    EXPECT_EQ(ModelList()->currentText(), QStringLiteral("LX520A"));
    EXPECT_FALSE(SelectionStarted());

    // Queued answers: serial 4711, revision 2, then No to the final confirmation, so the load is
    // declined.
    dialogs.Answer("4711").Answer("2").No();
    QTest::keyClick(ModelList(), Qt::Key_Return);
    // Lets the command that Return started finish before its prompts are read.
    WaitForCommand();
    EXPECT_THAT(dialogs.Prompts(), ElementsAre("What is the serial number of the board?",
                                               "What is the board revision of the board?\r\n"
                                               "(Rev.X = 0,Rev.A = 1, Rev.B = 2, Rev.C = 3,...to "
                                               "Rev.K = 11)"));
    // Declined, the prepared record does not stay in the boxes.
    EXPECT_EQ(BoxText("NonVolModel"), QStringLiteral("Model"));
    // The boxes still show their captions, so the declined record left nothing behind.
    EXPECT_EQ(BoxText("NonVolSerialNumber"), QStringLiteral("Serial Number"));
}

TEST_F(ModelListTest, ATypedTextThatIsNoNameChoosesNothing) {
    // No item begins with QZ, so the index stays -1. Both Return and keypad Enter are then tried
    // and must start nothing.
    QTest::keyClicks(ModelList(), QStringLiteral("QZ"));
    EXPECT_EQ(ModelList()->currentIndex(), -1);
    QTest::keyClick(ModelList(), Qt::Key_Return);
    QTest::keyClick(ModelList(), Qt::Key_Enter, Qt::KeypadModifier);
    WaitForCommand();
    EXPECT_FALSE(SelectionStarted());
    EXPECT_EQ(BoxText("NonVolModel"), QStringLiteral("Model"));
}

TEST_F(ModelListTest, AnItemPickedFromTheOpenListStartsTheSelectionEvenWhenAlreadyShown) {
    Window().show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Window()));
    // Opens the popup, waits up to 2000 ms for its view, moves the view to the named row and
    // presses Return there, as a user picking with the keyboard would.
    const auto pick = [this](const QString& name) {
        ModelList()->showPopup();
        QAbstractItemView* view = ModelList()->view();
        EXPECT_TRUE(QTest::qWaitFor([view] { return view->isVisible(); }, 2000));
        view->setCurrentIndex(view->model()->index(ModelList()->findText(name), 0));
        QTest::keyClick(view, Qt::Key_Return);
        WaitForCommand();
    };
    // Serial 1, revision 0, then No, so the last box shown is the load confirmation checked below.
    dialogs.Answer("1").Answer("0").No();
    pick(QStringLiteral("LX410"));
    EXPECT_EQ(dialogs.Prompts().size(), 2u);
    EXPECT_EQ(dialogs.Shown().back().text, "Load LX410, serial 1, Rev. 0 into slot 1?");

    dialogs.Clear();
    // The Model box is changed between the two picks. The second pick of the same name must still
    // ask both prompts, now with serial 2.
    GetStation().form.SetText(Field::Model, "0");
    dialogs.Answer("2").Answer("0").No();
    pick(QStringLiteral("LX410"));
    EXPECT_EQ(dialogs.Prompts().size(), 2u) << "the same name picked again runs again";
    EXPECT_EQ(dialogs.Shown().back().text, "Load LX410, serial 2, Rev. 0 into slot 1?");
    Window().close();
}

}  // namespace
}  // namespace telk::testing
