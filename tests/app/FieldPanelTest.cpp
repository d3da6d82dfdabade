/*
 * Tests FieldPanel, a widget that draws its labels and text boxes as items of its own rather than
 * as child widgets. It checks how each item appears to accessibility tools: its role, name, value,
 * state, place, label relations and text read piece by piece. It also checks pointing with real
 * widgets on top, the item elements going away with the panel, box drawing clipped to the frame,
 * control characters drawn as blanks, and a new text repainting only its box. The last test checks
 * the same for the main window's field boxes.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QAccessible>
#include <QImage>
#include <QPaintEvent>
#include <QPlainTextEdit>
#include <QTest>
#include <memory>
#include <vector>

#include "WindowFixture.h"
#include "app/FieldPanel.h"

namespace telk::testing {
namespace {

// A panel with one row: a label and two boxes, the second too narrow for its text.
class FieldPanelTest : public ::testing::Test {
protected:
    // The label covers x 0 to 60 and the boxes 70 to 130 and 140 to 180, all on rows 5 to 24. The
    // sixteen W's are far wider than the narrow box's 40 pixels. Each Add call returns the item's
    // index.
    void SetUp() override {
        panel = std::make_unique<FieldPanel>();
        panel->resize(200, 40);
        label = panel->AddLabel(QStringLiteral("Label1_0"), QRect(0, 5, 60, 19),
                                QStringLiteral("Model Number (Integer)"));
        box = panel->AddBox(QStringLiteral("NonVolModel"), QRect(70, 5, 60, 19));
        narrowBox = panel->AddBox(QStringLiteral("NonVolID"), QRect(140, 5, 40, 19));
        panel->SetText(box, QStringLiteral("10520"));
        panel->SetText(narrowBox, QStringLiteral("WWWWWWWWWWWWWWWW"));
    }

    QAccessibleInterface* Pane() { return QAccessible::queryAccessibleInterface(panel.get()); }
    // The item index is used directly as the child index, which holds only while no widget sits on
    // the panel.
    QAccessibleInterface* Element(int item) { return Pane() ? Pane()->child(item) : nullptr; }

    // The panel drawn on the window's grey.
    QImage Drawn() {
        // The panel is rendered with DrawChildren only, not DrawWindowBackground, so the grey fill
        // shows wherever the panel paints nothing.
        QImage image(panel->size(), QImage::Format_RGB32);
        image.fill(QColor(224, 224, 224));
        panel->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        return image;
    }

    std::unique_ptr<FieldPanel> panel;
    int label = -1;
    int box = -1;
    int narrowBox = -1;
};

TEST_F(FieldPanelTest, EachBoxIsADisabledTextBoxToAccessibilityTools) {
    QAccessibleInterface* pane = Pane();
    ASSERT_NE(pane, nullptr);
    ASSERT_EQ(pane->childCount(), 3);

    QAccessibleInterface* element = pane->child(box);
    ASSERT_NE(element, nullptr);
    // Asking twice gives the same pointer because the panel keeps one interface per item.
    EXPECT_EQ(pane->child(box), element) << "one interface per item, kept";
    EXPECT_EQ(pane->indexOfChild(element), box);
    EXPECT_EQ(element->parent(), pane);
    EXPECT_EQ(element->role(), QAccessible::EditableText);
    EXPECT_EQ(element->text(QAccessible::Name), QStringLiteral("NonVolModel"));
    EXPECT_EQ(element->text(QAccessible::Value), QStringLiteral("10520"));
    EXPECT_TRUE(element->state().disabled);
    EXPECT_TRUE(element->state().readOnly);
    // The rect is in screen coordinates: the box's panel-local corner (70, 5) mapped to global,
    // with the box's 60 by 19 size.
    EXPECT_EQ(element->rect(), QRect(panel->mapToGlobal(QPoint(70, 5)), QSize(60, 19)));

    // The box's Label relation points back to the label element.
    const auto labelledBy = element->relations(QAccessible::Label);
    ASSERT_EQ(labelledBy.size(), 1);
    EXPECT_EQ(labelledBy[0].first, pane->child(label));
}

TEST_F(FieldPanelTest, ABoxsTextCanBeReadPieceByPieceAndLocated) {
    QAccessibleTextInterface* text = Element(box)->textInterface();
    ASSERT_NE(text, nullptr);
    // "10520" has 5 characters.
    EXPECT_EQ(text->characterCount(), 5);
    EXPECT_EQ(text->text(0, -1), QStringLiteral("10520"));
    // text(start, end) takes the characters from start up to but not including end: (1, 3) gives
    // "05". An end of 99 is clamped to 5, a start of -5 is clamped to 0, and a start past the end
    // gives an empty string.
    EXPECT_EQ(text->text(1, 3), QStringLiteral("05"));
    EXPECT_EQ(text->text(3, 99), QStringLiteral("20"));
    EXPECT_EQ(text->text(-5, 2), QStringLiteral("10"));
    EXPECT_EQ(text->text(2, 1), QString());

    const QRect second = text->characterRect(1);
    EXPECT_TRUE(Element(box)->rect().contains(second));
    // offsetAtPoint inverts characterRect: the centre of character 1's rect maps back to 1.
    EXPECT_EQ(text->offsetAtPoint(second.center()), 1);
    EXPECT_TRUE(text->characterRect(-1).isNull());
    // Offsets outside 0 to 4 have no rect; 5 is one past the last character.
    EXPECT_TRUE(text->characterRect(5).isNull());

    // Only the beginning of a long text shows; what lies past the box has no place.
    QAccessibleTextInterface* longText = Element(narrowBox)->textInterface();
    EXPECT_FALSE(longText->characterRect(0).isNull());
    // Character 15 lies past the 40-pixel box, so it has no place on screen.
    EXPECT_TRUE(longText->characterRect(15).isNull());
    EXPECT_TRUE(Element(narrowBox)->rect().contains(longText->characterRect(0)));
}

TEST_F(FieldPanelTest, EachLabelIsStaticTextNamedByItsCaptionAndLabelsItsBoxes) {
    QAccessibleInterface* element = Element(label);
    ASSERT_NE(element, nullptr);
    EXPECT_EQ(element->role(), QAccessible::StaticText);
    EXPECT_EQ(element->text(QAccessible::Name), QStringLiteral("Model Number (Integer)"));
    EXPECT_FALSE(element->state().disabled);

    // The label's Labelled relations name both boxes of the row, in the order they were added.
    const auto labelled = element->relations(QAccessible::Labelled);
    ASSERT_EQ(labelled.size(), 2);
    EXPECT_EQ(labelled[0].first, Element(box));
    EXPECT_EQ(labelled[1].first, Element(narrowBox));
}

TEST_F(FieldPanelTest, PointingFindsTheWidgetOnTopThenTheItemUnderIt) {
    // Find returns the index of the item with that name, or -1; ItemAtPoint takes panel
    // coordinates.
    EXPECT_EQ(panel->Find(QStringLiteral("NonVolID")), narrowBox);
    EXPECT_EQ(panel->Find(QStringLiteral("NonVolNothing")), -1);
    EXPECT_EQ(panel->ItemAtPoint(QPoint(75, 10)), box);
    // x 65 falls in the gap between the label's right edge at 60 and the box starting at 70.
    EXPECT_EQ(panel->ItemAtPoint(QPoint(65, 10)), -1) << "between label and box";

    // A widget on the panel covers the right half of the first box.
    auto* cover = new QPlainTextEdit(panel.get());
    // The cover spans x 100 to 130 over the full height, so it hides the right half of the first
    // box.
    cover->setGeometry(100, 0, 30, 40);
    QAccessibleInterface* pane = Pane();
    // Child widgets come first, so item i becomes child 1 + i.
    ASSERT_EQ(pane->childCount(), 4) << "the widget, then the three items";
    EXPECT_EQ(pane->child(0), QAccessible::queryAccessibleInterface(cover));
    EXPECT_EQ(pane->indexOfChild(Element(1 + box)), 1 + box);

    // childAt takes screen coordinates, so the panel-local point is mapped first.
    const auto at = [&](int x, int y) {
        const QPoint global = panel->mapToGlobal(QPoint(x, y));
        return pane->childAt(global.x(), global.y());
    };
    // x 75 is the uncovered half of the first box, 110 is under the cover and 150 is in the narrow
    // box; (195, 35) lies below the row and right of every box, so nothing is found there.
    EXPECT_EQ(at(75, 10), pane->child(1 + box));
    EXPECT_EQ(at(110, 10), QAccessible::queryAccessibleInterface(cover));
    EXPECT_EQ(at(150, 10), pane->child(1 + narrowBox));
    EXPECT_EQ(at(195, 35), nullptr);
    cover->hide();
    EXPECT_EQ(at(110, 10), pane->child(1 + box)) << "a hidden widget covers nothing";
}

TEST_F(FieldPanelTest, ElementsGoWithThePanel) {
    QAccessibleInterface* element = Element(box);
    ASSERT_NE(element, nullptr);
    const QAccessible::Id id = QAccessible::uniqueId(element);
    const QAccessible::Id paneId = QAccessible::uniqueId(Pane());
    // Destroying the panel must unregister the item elements and the pane, so tools cannot reach
    // interfaces whose widget is gone.
    panel.reset();
    EXPECT_EQ(QAccessible::accessibleInterface(id), nullptr);
    EXPECT_EQ(QAccessible::accessibleInterface(paneId), nullptr);
}

// Whether the columns [left, right) of the boxes' rows of two images are the same.
bool SameColumns(const QImage& a, const QImage& b, int left, int right) {
    // Only rows 5 to 23, the boxes' height, are compared within the given columns.
    for (int x = left; x < right; ++x)
        for (int y = 5; y < 24; ++y)
            if (a.pixelColor(x, y) != b.pixelColor(x, y)) return false;
    return true;
}

TEST_F(FieldPanelTest, ABoxShowsTheBeginningOfItsTextInsideItsFrame) {
    // The panel is rendered three times: with the full sixteen W's, with "WW" only and with no
    // text.
    const QImage longText = Drawn();
    panel->SetText(narrowBox, QStringLiteral("WW"));
    const QImage beginning = Drawn();
    panel->SetText(narrowBox, QString());
    const QImage empty = Drawn();

    EXPECT_FALSE(SameColumns(beginning, empty, 140, 180)) << "the text is drawn";
    // firstTwo is the box's left edge, 140, plus kTextIndent plus the width of "WW" in the panel's
    // font, which gives the columns the first two glyphs occupy in both renderings.
    const int firstTwo = 140 + FieldPanel::kTextIndent +
                         QFontMetrics(panel->font()).horizontalAdvance(QStringLiteral("WW"));
    // The glyph that follows may reach a pixel back into the space of the ones before it.
    EXPECT_TRUE(SameColumns(longText, beginning, 140, firstTwo - 2)) << "its beginning shows";
    // Columns 180 to 200 lie right of the narrow box; matching the empty rendering shows the long
    // text is clipped at the frame.
    EXPECT_TRUE(SameColumns(longText, empty, 180, 200)) << "nothing drawn past the box";
    // Inside an empty box, at (160, 14), the panel shows the disabled Base colour of its palette.
    EXPECT_EQ(empty.pixelColor(160, 14),
              panel->palette().color(QPalette::Disabled, QPalette::Base));
}

TEST_F(FieldPanelTest, ControlCharactersShowAsBlanks) {
    panel->SetText(box, QStringLiteral("A B"));
    const QImage blank = Drawn();
    // The literal is split so that B is not taken into the hex escape, which would make \x01B a
    // single character.
    panel->SetText(box, QStringLiteral("A\x01"
                                       "B"));
    // The \x01 character is drawn exactly like a space across the box's columns 70 to 130.
    EXPECT_TRUE(SameColumns(Drawn(), blank, 70, 130));
}

// Records the regions the panel is asked to paint.
class PaintRecorder final : public QObject {
public:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            regions.push_back(static_cast<QPaintEvent*>(event)->region());
        // Returning false lets the paint event still reach the panel.
        return false;
    }
    std::vector<QRegion> regions;
};

TEST_F(FieldPanelTest, ANewTextRedrawsItsBoxAlone) {
    // Showing the panel, waiting for exposure and processing events lets the first paints finish
    // before the recorder is installed.
    panel->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(panel.get()));
    QApplication::processEvents();
    PaintRecorder recorder;
    panel->installEventFilter(&recorder);

    panel->SetText(box, QStringLiteral("10530"));
    panel->SetText(label, QStringLiteral("Model Number (Integer)"));  // unchanged: no redraw
    QApplication::processEvents();

    // Exactly one paint event arrives, and its region is the changed box's place.
    ASSERT_EQ(recorder.regions.size(), 1u);
    EXPECT_EQ(recorder.regions[0], QRegion(panel->ItemAt(box).place));
}

TEST_F(WindowTest, TheClientAreaShowsEachFieldBoxAsADisabledTextBox) {
    QAccessibleInterface* client = QAccessible::queryAccessibleInterface(Window().centralWidget());
    ASSERT_NE(client, nullptr);
    EXPECT_EQ(Window().centralWidget(), &Window().Fields());
    const auto named = [client](const QString& name) -> QAccessibleInterface* {
        for (int i = 0; i < client->childCount(); ++i)
            if (client->child(i)->text(QAccessible::Name) == name) return client->child(i);
        return nullptr;
    };
    // Each box's accessible name is its control name, with "_" and the index added when the field
    // has more than one box.
    for (const Box& box : AllBoxes()) {
        const QString name =
            QString::fromLatin1(BoxControlName(box.field)) +
            (BoxCount(box.field) > 1 ? QStringLiteral("_%1").arg(box.index) : QString());
        QAccessibleInterface* element = named(name);
        ASSERT_NE(element, nullptr) << name.toStdString();
        EXPECT_EQ(element->role(), QAccessible::EditableText) << name.toStdString();
        EXPECT_TRUE(element->state().disabled) << name.toStdString();
    }

    // Text set through the station's form reaches the box's accessible text.
    GetStation().form.SetText(Field::SerialNumber, "4711");
    EXPECT_EQ(named(QStringLiteral("NonVolSerialNumber"))->textInterface()->text(0, -1),
              QStringLiteral("4711"));

    // The odometer box lies over the client area, and pointing at it finds it.
    auto* odometers = Control<QPlainTextEdit>(QStringLiteral("txtNonVolOdmRelay"));
    // The centre of the odometer box is mapped to screen coordinates, and childAt finds the
    // widget's own interface there.
    const QPoint centre = odometers->mapToGlobal(odometers->rect().center());
    EXPECT_EQ(client->childAt(centre.x(), centre.y()),
              QAccessible::queryAccessibleInterface(odometers));
}

}  // namespace
}  // namespace telk::testing
