/*
 * Checks the Qt side of the dialogs in two ways. The text conversion, file filter, save start path
 * and title helpers are called directly with fixed inputs. The modal tests open real QMessageBox,
 * QInputDialog and QFileDialog windows. Each modal test gives a ModalScript one step per box it
 * expects; the step reads the box it is handed and then closes it, and the test expects Done to
 * equal the step count and Stray to be zero. Tests that depend on key timing swap in a clock over
 * a local counter with SetClock, so time moves only when the test adds to that counter.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QFile>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <cstdint>
#include <memory>
#include <utility>

#include "ModalScript.h"
#include "app/QtDialogs.h"
#include "app/QtText.h"

namespace telk::testing {
namespace {

TEST(QtText, Windows1252CrossesBothWays) {
    // \xE9 and \x80 are single Windows-1252 bytes; they must read as é and €, and the reverse
    // conversion must give back exactly those two bytes.
    EXPECT_EQ(FromCp1252("Caf\xE9 \x80"), QString::fromUtf8("Café €"));
    EXPECT_EQ(ToCp1252(QString::fromUtf8("Café €")), std::optional<std::string>("Caf\xE9 \x80"));
    // The explicit length of 3 keeps the embedded NUL; built from a plain C string, the view would
    // stop after "a".
    EXPECT_EQ(FromCp1252(std::string_view("a\0b", 3)).size(), 3) << "a NUL byte is kept";

    // When a character has no Windows-1252 byte, ToCp1252 returns nullopt and writes the refused
    // character into this optional out parameter.
    QString refused;
    EXPECT_EQ(ToCp1252(QString::fromUtf8("Stra\u0101e"), &refused), std::nullopt);
    EXPECT_EQ(refused, QString::fromUtf8("\u0101"));
    // A character outside the Basic Multilingual Plane, which QString holds as a surrogate pair,
    // is refused too; the out parameter is left off here.
    EXPECT_EQ(ToCp1252(QString::fromUtf8("\U0001F600")), std::nullopt);
}

TEST(QtText, DisplayTextBreaksLinesAtLineFeeds) {
    // CR LF, a lone CR and a lone LF each become a single LF, so "one\r\ntwo" yields one break,
    // not two.
    EXPECT_EQ(DisplayText("one\r\ntwo\rthree\nfour"), QStringLiteral("one\ntwo\nthree\nfour"));
}

// One input in description|pattern form, paired with the Qt filter string it should become.
struct FilterCase {
    const char* filter;
    const char* qt;
};

TEST(QtDialogsFilter, DescriptionAndPatternPairsBecomeQtFilters) {
    // A description without parentheses gets its pattern appended; several pairs are joined with
    // ";;"; semicolon-separated patterns become space-separated; an empty filter stays empty.
    const FilterCase cases[] = {
        {"Text (*.txt)|*.txt", "Text (*.txt)"},
        {"Text|*.txt", "Text (*.txt)"},
        {"Text (*.txt)|*.txt|All Files (*.*)|*.*", "Text (*.txt);;All Files (*.*)"},
        {"Pictures|*.bmp;*.ico", "Pictures (*.bmp *.ico)"},
        {"", ""},
    };
    // Streaming the input names the failing case in the message.
    for (const FilterCase& c : cases) EXPECT_EQ(QtFileFilter(c.filter), QString(c.qt)) << c.filter;
}

TEST(QtDialogsFilter, SaveDialogStartsAtThePreviousNameInTheFolder) {
    // An empty name gives just the folder; a relative name is joined under the folder; an absolute
    // name is used unchanged; an empty folder counts as ".".
    EXPECT_EQ(SaveDialogStart(".", ""), QStringLiteral("."));
    EXPECT_EQ(SaveDialogStart(".", "report.txt"), QStringLiteral("./report.txt"));
    EXPECT_EQ(SaveDialogStart(".", "/data/report.txt"), QStringLiteral("/data/report.txt"));
    EXPECT_EQ(SaveDialogStart("", "r.txt"), QStringLiteral("./r.txt"));
}

TEST(QtDialogsFilter, AnEmptyTitleIsTheApplicationTitle) {
    EXPECT_EQ(ShownTitle(""), QStringLiteral("TELK Non-Vol Programmer"));
    EXPECT_EQ(ShownTitle("Load NonVol"), QStringLiteral("Load NonVol"));
}

// The few tests below drive real modal boxes.

TEST(QtDialogsModal, MessageBoxShowsTextWithLineBreaksUnderTheAppTitle) {
    // These are captured inside the step because the box no longer exists once MessageBox returns.
    QString title, text;
    ModalScript script({[&](QWidget* widget) {
        auto* box = qobject_cast<QMessageBox*>(widget);
        ASSERT_NE(box, nullptr);
        title = box->windowTitle();
        text = box->text();
        // Clicking Ok ends the modal loop; without a click, MessageBox would never return.
        box->button(QMessageBox::Ok)->click();
    }});
    QtDialogs dialogs;
    // The CR LF in the input shows up in the box as a single LF.
    dialogs.MessageBox("NonVol Load/Check Complete-FAIL\r\nSerial No Loaded: 5");
    EXPECT_EQ(script.Done(), 1);
    EXPECT_EQ(script.Stray(), 0);
    EXPECT_EQ(title, QStringLiteral("TELK Non-Vol Programmer"));
    EXPECT_EQ(text, QStringLiteral("NonVol Load/Check Complete-FAIL\nSerial No Loaded: 5"));
}

TEST(QtDialogsModal, YesNoAnswers) {
    // The test runs once per button; AskYesNo must return true only for Yes.
    for (const auto button : {QMessageBox::Yes, QMessageBox::No}) {
        QString title;
        ModalScript script({[&](QWidget* widget) {
            auto* box = qobject_cast<QMessageBox*>(widget);
            ASSERT_NE(box, nullptr);
            title = box->windowTitle();
            box->button(button)->click();
        }});
        QtDialogs dialogs;
        // The question's third field becomes the window title, so this box shows "Load NonVol"
        // instead of the application title.
        EXPECT_EQ(dialogs.AskYesNo(
                      {QuestionId::LoadOffer, "Do you want to load Non-Vol?", "Load NonVol"}),
                  button == QMessageBox::Yes);
        EXPECT_EQ(title, QStringLiteral("Load NonVol"));
        EXPECT_EQ(script.Stray(), 0);
    }
}

// Enter confirms the default button: it must never be the one that erases the counts.
TEST(QtDialogsModal, TheQuestionsDefaultAnswerIsTheDefaultButton) {
    // The question's fourth field chooses which button is the default.
    for (const bool defaultYes : {true, false}) {
        QAbstractButton* defaultButton = nullptr;
        QAbstractButton* expected = nullptr;
        ModalScript script({[&](QWidget* widget) {
            auto* box = qobject_cast<QMessageBox*>(widget);
            ASSERT_NE(box, nullptr);
            defaultButton = box->defaultButton();
            expected = box->button(defaultYes ? QMessageBox::Yes : QMessageBox::No);
            // The test always clicks No; only which button was the default is checked.
            box->button(QMessageBox::No)->click();
        }});
        QtDialogs dialogs;
        dialogs.AskYesNo({QuestionId::EraseOdometers, "Do you want to erase the Relay Odometer?",
                          "Load NonVol", defaultYes});
        EXPECT_EQ(script.Done(), 1);
        // This makes sure the expected button was found, so a missing default cannot pass by
        // matching a null.
        EXPECT_NE(expected, nullptr);
        EXPECT_EQ(defaultButton, expected) << "default Yes: " << defaultYes;
    }
}

TEST(QtDialogsModal, AMessagesKindChoosesItsIconAndNothingElse) {
    // CheckFailed shares Critical's icon; the two kinds differ only in their default button, which
    // AFailedChecksBoxNeedsADeliberateAnswer checks.
    const std::pair<MessageKind, QMessageBox::Icon> cases[] = {
        {MessageKind::Plain, QMessageBox::NoIcon},
        {MessageKind::Information, QMessageBox::Information},
        {MessageKind::Critical, QMessageBox::Critical},
        {MessageKind::CheckFailed, QMessageBox::Critical},
    };
    for (const auto& [kind, icon] : cases) {
        // Question is an icon no case expects, so a step that never ran cannot pass.
        QMessageBox::Icon shown = QMessageBox::Question;
        QString title, text;
        int buttons = 0;
        ModalScript script({[&](QWidget* widget) {
            auto* box = qobject_cast<QMessageBox*>(widget);
            ASSERT_NE(box, nullptr);
            shown = box->icon();
            title = box->windowTitle();
            text = box->text();
            // Every kind must offer exactly one button.
            buttons = static_cast<int>(box->buttons().size());
            box->button(QMessageBox::Ok)->click();
        }});
        QtDialogs dialogs;
        dialogs.MessageBox("NonVol Load/Check Complete-PASS", {}, kind);
        EXPECT_EQ(script.Done(), 1);
        EXPECT_EQ(shown, icon) << static_cast<int>(kind);
        EXPECT_EQ(title, QStringLiteral("TELK Non-Vol Programmer"));
        EXPECT_EQ(text, QStringLiteral("NonVol Load/Check Complete-PASS"));
        EXPECT_EQ(buttons, 1);
    }
}

// Types `keys` into `target` one after another, `gapMs` apart on the dialogs' clock.
void TypeAt(std::int64_t& now, QWidget* target, const QString& keys, std::int64_t gapMs) {
    // The clock moves before each key, so the first key lands gapMs after the start. For example,
    // from 50000 with "37\n" at 5 ms, the keys land at 50005, 50010 and 50015.
    for (const QChar key : keys) {
        now += gapMs;
        // A line feed in keys is pressed as Return; any other character is typed as itself.
        if (key == QLatin1Char('\n'))
            QTest::keyClick(target, Qt::Key_Return);
        else
            QTest::keyClicks(target, QString(key));
    }
}

// What lands in a box in its first 300 ms is no answer: a scanner's extra Enter, or a second
// scan (keys 5 ms apart) that began then. A person's keys after that are.
TEST(QtDialogsModal, KeysInABoxsFirstMomentsAreNoAnswer) {
    std::int64_t now = 50000;
    QtDialogs dialogs;
    // The dialogs now read time from now, which only the test changes.
    dialogs.SetClock([&now] { return now; });
    QString afterScan;
    bool openAfterEnter = false;
    auto script = std::make_unique<ModalScript>(std::vector<ModalScript::Step>{
        [&](QWidget* widget) {
            auto* edit = widget->findChild<QLineEdit*>();
            ASSERT_NE(edit, nullptr);
            // The scan and its Enter land within 15 ms of the box opening, inside the 300 ms
            // window, so the text is dropped and the box stays open (checked below).
            TypeAt(now, edit, QStringLiteral("37\n"), 5);
            afterScan = edit->text();
            openAfterEnter = widget->isVisible();
            // A second later the window has long passed, so "42" typed 120 ms apart is accepted
            // together with its Enter.
            now += 1000;
            TypeAt(now, edit, QStringLiteral("42\n"), 120);
        },
        [&](QWidget* widget) {
            // A scan begun after the settling time is the answer, Enter and all.
            now += 400;
            TypeAt(now, widget->findChild<QLineEdit*>(), QStringLiteral("3\n"), 5);
        }});
    // The fields are id, prompt, an empty title that falls back to the application title, and an
    // empty default.
    const InputQuestion revision{QuestionId::Revision, "Revision?", "", ""};
    EXPECT_EQ(dialogs.InputBox(revision), "42");
    EXPECT_EQ(afterScan, QString());
    EXPECT_TRUE(openAfterEnter);
    EXPECT_EQ(dialogs.InputBox(revision), "3");
    EXPECT_EQ(script->Stray(), 0);
    // The input-box script is ended before the question's own script is created.
    script.reset();

    bool yesNoOpen = false;
    ModalScript question({[&](QWidget* widget) {
        // Enter at 100 ms is ignored, so the box stays open; Enter at 500 ms takes the default,
        // which is No because the question's default is false.
        now += 100;
        QTest::keyClick(widget, Qt::Key_Return);
        yesNoOpen = widget->isVisible();
        now += 400;
        QTest::keyClick(widget, Qt::Key_Return);
    }});
    EXPECT_FALSE(dialogs.AskYesNo({QuestionId::LoadOffer, "Load?", "Load NonVol", false}));
    EXPECT_TRUE(yesNoOpen);
    EXPECT_EQ(question.Done(), 1);
    EXPECT_EQ(question.Stray(), 0);
}

// A failed check's box has no default button: neither Enter nor Escape, however late, closes
// it. Any other box's OK takes Enter once it has settled.
TEST(QtDialogsModal, AFailedChecksBoxNeedsADeliberateAnswer) {
    // Critical is the control case: it has the same icon, but its OK takes Enter.
    for (const MessageKind kind : {MessageKind::CheckFailed, MessageKind::Critical}) {
        std::int64_t now = 50000;
        QtDialogs dialogs;
        dialogs.SetClock([&now] { return now; });
        bool openAfterKeys = false;
        QAbstractButton* defaultButton = nullptr;
        ModalScript script({[&](QWidget* widget) {
            auto* box = qobject_cast<QMessageBox*>(widget);
            ASSERT_NE(box, nullptr);
            defaultButton = box->defaultButton();
            // At 2000 ms every key is well past the settling time, so only the missing default
            // button can keep the box open.
            now += 2000;
            for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape}) {
                QTest::keyClick(box, key);
                // If the box is still open, the same key goes straight to the Ok button, so focus
                // on that button does not close it either.
                if (box->isVisible()) QTest::keyClick(box->button(QMessageBox::Ok), key);
            }
            openAfterKeys = box->isVisible();
            // The box is closed by a click so that MessageBox returns.
            if (openAfterKeys) box->button(QMessageBox::Ok)->click();
        }});
        dialogs.MessageBox("NonVol Load/Check Complete-FAIL\r\nHwRev: 2 -> 9", {}, kind);
        EXPECT_EQ(script.Done(), 1);
        EXPECT_EQ(script.Stray(), 0);
        EXPECT_EQ(openAfterKeys, kind == MessageKind::CheckFailed);
        if (kind == MessageKind::CheckFailed) {
            EXPECT_EQ(defaultButton, nullptr);
        }
    }
}

TEST(QtDialogsModal, InputBoxGivesTheAnswerOrEmptyTextOnCancel) {
    QString title, prompt, shownDefault;
    ModalScript script({[&](QWidget* widget) {
                            auto* box = qobject_cast<QInputDialog*>(widget);
                            ASSERT_NE(box, nullptr);
                            title = box->windowTitle();
                            prompt = box->labelText();
                            shownDefault = box->textValue();
                            // é fits in Windows-1252, so the answer comes back as the single byte
                            // \xE9.
                            box->setTextValue(QString::fromUtf8("r\u00E9v 5"));
                            box->accept();
                        },
                        [](QWidget* widget) { qobject_cast<QDialog*>(widget)->reject(); }});
    QtDialogs dialogs;
    // The fourth field, "17", is the text shown in the edit when the box opens.
    const InputQuestion address{QuestionId::Address, "What is the address of UUT", "", "17"};
    EXPECT_EQ(dialogs.InputBox(address), "r\xE9v 5");
    EXPECT_EQ(title, QStringLiteral("TELK Non-Vol Programmer"));
    EXPECT_EQ(prompt, QStringLiteral("What is the address of UUT"));
    EXPECT_EQ(shownDefault, QStringLiteral("17"));
    EXPECT_EQ(dialogs.InputBox(address), "");
    EXPECT_EQ(script.Done(), 2);
    EXPECT_EQ(script.Stray(), 0);
}

TEST(QtDialogsModal, AnAnswerWindows1252CannotHoldIsAskedAgain) {
    // ā has no Windows-1252 byte, so this answer cannot be converted.
    const QString foreign = QString::fromUtf8("5\u0101");
    QString warning, askedAgainWith;
    // The steps are: the refused answer, a warning box naming the refused character, then the
    // input box again.
    ModalScript script({[&](QWidget* widget) {
                            auto* box = qobject_cast<QInputDialog*>(widget);
                            ASSERT_NE(box, nullptr);
                            box->setTextValue(foreign);
                            box->accept();
                        },
                        [&](QWidget* widget) {
                            auto* box = qobject_cast<QMessageBox*>(widget);
                            ASSERT_NE(box, nullptr);
                            warning = box->text();
                            box->accept();
                        },
                        [&](QWidget* widget) {
                            auto* box = qobject_cast<QInputDialog*>(widget);
                            ASSERT_NE(box, nullptr);
                            askedAgainWith = box->textValue();
                            box->setTextValue(QStringLiteral("5"));
                            box->accept();
                        }});
    QtDialogs dialogs;
    EXPECT_EQ(dialogs.InputBox(
                  {QuestionId::SerialNumber, "What is the serial number of the board?", "", "0"}),
              "5");
    EXPECT_TRUE(warning.contains(QString::fromUtf8("\u0101"))) << warning.toStdString();
    // The second input box opens with the refused text still in it, so the user can correct it.
    EXPECT_EQ(askedAgainWith, foreign);
    EXPECT_EQ(script.Stray(), 0);
}

TEST(QtDialogsModal, SaveDialogOffersTextFilesAndAddsNoSuffix) {
    QTemporaryDir folder;
    // The name has no suffix; the expected result is exactly this path, so no .txt is appended
    // even though the filter is for text files.
    const QString typed = folder.filePath(QStringLiteral("report"));

    QStringList filters;
    ModalScript script({[&](QWidget* widget) {
                            auto* dialog = qobject_cast<QFileDialog*>(widget);
                            ASSERT_NE(dialog, nullptr);
                            filters = dialog->nameFilters();
                            dialog->selectFile(typed);
                            static_cast<QDialog*>(dialog)->accept();
                        },
                        [](QWidget* widget) { qobject_cast<QDialog*>(widget)->reject(); }});
    QtDialogs dialogs;
    EXPECT_EQ(dialogs.SaveFileName("Text (*.txt)|*.txt", folder.path().toStdString(), ""),
              std::optional<std::string>(typed.toStdString()));
    // The dialog shows the translated filter, not the description|pattern input.
    EXPECT_EQ(filters, QStringList{QStringLiteral("Text (*.txt)")});
    // Cancelling gives nullopt, which the caller can tell apart from any chosen name.
    EXPECT_EQ(dialogs.SaveFileName("Text (*.txt)|*.txt", ".", "report.txt"), std::nullopt)
        << "Cancel";
    EXPECT_EQ(script.Stray(), 0);
}

}  // namespace
}  // namespace telk::testing
