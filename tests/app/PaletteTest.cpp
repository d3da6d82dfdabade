#include <gtest/gtest.h>

#include <QApplication>
#include <QColor>
#include <QComboBox>
#include <QHash>
#include <QImage>
#include <QScopeGuard>
#include <QTest>
#include <algorithm>
#include <cmath>

#include "WindowFixture.h"
#include "app/Contrast.h"

namespace telk::testing {
namespace {

// The contrast of the text drawn in an area: the commonest colour there is its ground, and the
// pixel that stands out most from it is the core of a glyph.
double TextContrast(const QImage& image, const QRect& area) {
    QHash<QRgb, int> counts;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) ++counts[image.pixel(x, y)];
    QRgb ground = 0;
    int most = 0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > most) std::tie(ground, most) = std::pair(it.key(), it.value());
    double best = 1.0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        best = std::max(best, Contrast(QColor(it.key()), QColor(ground)));
    return best;
}

// A dark scheme as desktops offer it: light text on dark grounds.
QPalette DarkPalette() {
    QPalette dark;
    dark.setColor(QPalette::Window, QColor(45, 45, 45));
    dark.setColor(QPalette::WindowText, QColor(230, 230, 230));
    dark.setColor(QPalette::Base, QColor(30, 30, 30));
    dark.setColor(QPalette::AlternateBase, QColor(45, 45, 45));
    dark.setColor(QPalette::Text, QColor(230, 230, 230));
    dark.setColor(QPalette::Button, QColor(55, 55, 55));
    dark.setColor(QPalette::ButtonText, QColor(230, 230, 230));
    dark.setColor(QPalette::ToolTipBase, QColor(30, 30, 30));
    dark.setColor(QPalette::ToolTipText, QColor(230, 230, 230));
    dark.setColor(QPalette::Highlight, QColor(42, 130, 218));
    dark.setColor(QPalette::HighlightedText, Qt::black);
    for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        dark.setColor(QPalette::Disabled, role, QColor(128, 128, 128));
    return dark;
}

// The window is drawn under the platform's light palette, then under a dark one that the
// platform switches to while the window is up: a box's value, a caption, the chosen model
// name and the status line must each stand out from their ground by at least 4.5 to 1.
TEST_F(WindowTest, TextStaysReadableUnderLightAndDarkPalettes) {
    const QPalette platform = QApplication::palette();
    const auto restore = qScopeGuard([&platform] { QApplication::setPalette(platform); });
    Form& form = GetStation().form;
    form.SetText(Field::SerialNumber, "4711");
    form.AppendModelItems({"LX520A"});
    form.ShowModelList();
    ModelList()->setCurrentIndex(0);
    Window().show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Window()));

    const std::pair<const char*, QPalette> schemes[] = {{"light", platform},
                                                        {"dark", DarkPalette()}};
    for (const auto& [scheme, palette] : schemes) {
        QApplication::setPalette(palette);
        QApplication::processEvents();
        const QImage shot = Window().grab().toImage();
        for (const char* name : {"NonVolSerialNumber", "Label1_5", "NonVolModel1", "lblStatus"}) {
            const QWidget* widget = Control(QLatin1String(name));
            const QRect area(widget->mapTo(&Window(), QPoint(0, 0)), widget->size());
            // Inside the frame, where only the ground and the text are drawn.
            EXPECT_GE(TextContrast(shot, area.adjusted(3, 3, -3, -3)), 4.5)
                << name << " under the " << scheme << " palette";
        }
    }
    Window().close();
}

}  // namespace
}  // namespace telk::testing
