#include "app/ModelCombo.h"

#include <QKeyEvent>
#include <QScopedValueRollback>
#include <QWheelEvent>

namespace telk {

ModelCombo::ModelCombo(QWidget* parent) : QComboBox(parent) {
    connect(this, &QComboBox::activated, this, [this](int index) {
        if (!m_moving && index >= 0) Q_EMIT Chosen(index);
    });
}

void ModelCombo::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // Enter chooses the name the list shows; with none shown there is nothing to choose.
        if (currentIndex() < 0) {
            event->ignore();
            return;
        }
        event->accept();
        Q_EMIT Chosen(currentIndex());
        return;
    }
    const QScopedValueRollback moving(m_moving, true);
    QComboBox::keyPressEvent(event);
}

void ModelCombo::wheelEvent(QWheelEvent* event) {
    // One notch of a wheel passing over the list is no choice of a board's record.
    event->ignore();
}

void ModelCombo::inputMethodEvent(QInputMethodEvent* event) {
    const QScopedValueRollback moving(m_moving, true);
    QComboBox::inputMethodEvent(event);
}

}  // namespace telk
