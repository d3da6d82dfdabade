#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QAccessible>
#include <QImage>
#include <QPainter>
#include <memory>
#include <vector>

#include "WindowFixture.h"
#include "app/FieldPanel.h"

namespace telk::testing {
namespace {

// A panel with one row: a label and two boxes, the second too narrow for its text.
class FieldPanelTest : public ::testing::Test {
protected:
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

    QAccessibleInterface* Element(int item) {
        QAccessibleInterface* pane = QAccessible::queryAccessibleInterface(panel.get());
        return pane ? pane->child(item) : nullptr;
    }

    std::unique_ptr<FieldPanel> panel;
    int label = -1;
    int box = -1;
    int narrowBox = -1;
};

TEST_F(FieldPanelTest, EachBoxIsADisabledTextBoxToAccessibilityTools) {
    QAccessibleInterface* pane = QAccessible::queryAccessibleInterface(panel.get());
    ASSERT_NE(pane, nullptr);
    ASSERT_EQ(pane->childCount(), 3);

    QAccessibleInterface* element = pane->child(box);
    ASSERT_NE(element, nullptr);
    EXPECT_EQ(pane->child(box), element) << "one interface per item, kept";
    EXPECT_EQ(pane->indexOfChild(element), box);
    EXPECT_EQ(element->parent(), pane);
    EXPECT_EQ(element->role(), QAccessible::EditableText);
    EXPECT_EQ(element->text(QAccessible::Name), QStringLiteral("NonVolModel"));
    EXPECT_EQ(element->text(QAccessible::Value), QStringLiteral("10520"));
    EXPECT_TRUE(element->state().disabled);
    EXPECT_TRUE(element->state().readOnly);
    EXPECT_EQ(element->rect(), QRect(panel->mapToGlobal(QPoint(70, 5)), QSize(60, 19)));

    QAccessibleTextInterface* text = element->textInterface();
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->characterCount(), 5);
    EXPECT_EQ(text->text(0, -1), QStringLiteral("10520"));
    EXPECT_EQ(text->text(1, 3), QStringLiteral("05"));
    EXPECT_EQ(text->text(3, 99), QStringLiteral("20"));
    const QRect second = text->characterRect(1);
    EXPECT_TRUE(element->rect().contains(second));
    EXPECT_EQ(text->offsetAtPoint(second.center()), 1);

    const auto labelledBy = element->relations(QAccessible::Label);
    ASSERT_EQ(labelledBy.size(), 1);
    EXPECT_EQ(labelledBy[0].first, pane->child(label));
}

TEST_F(FieldPanelTest, EachLabelIsStaticTextNamedByItsCaption) {
    QAccessibleInterface* element = Element(label);
    ASSERT_NE(element, nullptr);
    EXPECT_EQ(element->role(), QAccessible::StaticText);
    EXPECT_EQ(element->text(QAccessible::Name), QStringLiteral("Model Number (Integer)"));
    EXPECT_FALSE(element->state().disabled);
    EXPECT_TRUE(element->relations().isEmpty());
}

TEST_F(FieldPanelTest, FindsItemsByNameAndByPoint) {
    EXPECT_EQ(panel->Find(QStringLiteral("NonVolID")), narrowBox);
    EXPECT_EQ(panel->Find(QStringLiteral("NonVolNothing")), -1);
    EXPECT_EQ(panel->ItemAtPoint(QPoint(75, 10)), box);
    EXPECT_EQ(panel->ItemAtPoint(QPoint(65, 10)), -1) << "between label and box";

    QAccessibleInterface* pane = QAccessible::queryAccessibleInterface(panel.get());
    const QPoint inBox = panel->mapToGlobal(QPoint(150, 10));
    EXPECT_EQ(pane->childAt(inBox.x(), inBox.y()), Element(narrowBox));
    const QPoint outside = panel->mapToGlobal(QPoint(195, 35));
    EXPECT_EQ(pane->childAt(outside.x(), outside.y()), nullptr);
}

TEST_F(FieldPanelTest, ElementsTurnInvalidWithThePanel) {
    QAccessibleInterface* element = Element(box);
    ASSERT_NE(element, nullptr);
    const QAccessible::Id id = QAccessible::uniqueId(element);
    panel.reset();
    EXPECT_EQ(QAccessible::accessibleInterface(id), nullptr) << "deleted with the panel";
}

// Whether any pixel of the column range [left, right) in the rows of the panel's boxes
// differs from the panel's background.
bool Drawn(const QImage& image, int left, int right, QColor background) {
    for (int x = left; x < right; ++x)
        for (int y = 5; y < 24; ++y)
            if (image.pixelColor(x, y) != background) return true;
    return false;
}

TEST_F(FieldPanelTest, ABoxShowsTheBeginningOfAText) {
    const QColor background(224, 224, 224);
    QImage image(panel->size(), QImage::Format_RGB32);
    image.fill(background);
    panel->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);

    EXPECT_TRUE(Drawn(image, 143, 170, background)) << "the text's beginning shows";
    EXPECT_FALSE(Drawn(image, 181, 200, background)) << "nothing drawn past the box";
}

TEST_F(WindowTest, TheFieldBoxesAreDisabledTextBoxesToAccessibilityTools) {
    QAccessibleInterface* pane = QAccessible::queryAccessibleInterface(
        const_cast<FieldPanel*>(&Window().Fields()));
    ASSERT_NE(pane, nullptr);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(Window().centralWidget())->indexOfChild(pane),
              0)
        << "the panel is part of the window's tree";
    int boxes = 0;
    for (int i = 0; i < pane->childCount(); ++i) {
        QAccessibleInterface* element = pane->child(i);
        if (element->role() != QAccessible::EditableText) continue;
        ++boxes;
        EXPECT_TRUE(element->state().disabled) << element->text(QAccessible::Name).toStdString();
    }
    EXPECT_EQ(boxes, static_cast<int>(AllBoxes().size()));

    GetStation().form.SetText(Field::SerialNumber, "4711");
    const int serial = Window().Fields().Find(QStringLiteral("NonVolSerialNumber"));
    EXPECT_EQ(pane->child(serial)->textInterface()->text(0, -1), QStringLiteral("4711"));
}

}  // namespace
}  // namespace telk::testing
