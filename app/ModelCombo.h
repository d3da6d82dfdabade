#pragma once

#include <QComboBox>

namespace telk {

/// The model list NonVolModel1. Choosing a name prepares a board's record and may write it, so
/// a choice is made on purpose only: an item picked from the open list, or Enter on the closed
/// list. The wheel over the closed list does nothing; Up, Down, Page Up, Page Down, Home, End
/// and typed letters move the current item and start nothing until Enter.
class ModelCombo final : public QComboBox {
    Q_OBJECT

public:
    explicit ModelCombo(QWidget* parent = nullptr);

Q_SIGNALS:
    /// The user chose the name at `index`.
    void Chosen(int index);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;

private:
    // Qt reports every change of the current item as an activation; while a key only moves
    // the item, that report is not a choice.
    bool m_moving = false;
};

}  // namespace telk
