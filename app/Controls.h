// What the windows share in building their controls.
#pragma once

#include <QFont>
#include <QRect>
#include <QString>
#include <QWidget>

#include "app/QtText.h"

namespace telk {

/// Gives a control its name, which the code and the tests find it by. Accessibility tools
/// name it by what the user reads: its caption, its text, or the label beside it.
template <typename Control>
Control* Named(Control* control, const QString& name) {
    control->setObjectName(name);
    return control;
}

/// A rectangle given in twips.
inline QRect TwipsRect(int left, int top, int width, int height) {
    return QRect(Twips(left), Twips(top), Twips(width), Twips(height));
}

/// The text of both windows: Arial 8.25 point bold. The form is laid out for Arial's metrics;
/// where there is no Arial (wine, a bare Linux) Liberation Sans has the same metrics, where
/// another substitute would cut the captions.
inline QFont FormFont() {
    QFont font(QStringLiteral("Arial"));
    font.setFamilies({QStringLiteral("Arial"), QStringLiteral("Liberation Sans")});
    font.setPointSizeF(8.25);
    font.setBold(true);
    return font;
}

}  // namespace telk
