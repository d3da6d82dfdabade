#pragma once

#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <utility>
#include <vector>

#include "app/BusyBox.h"

namespace telk::testing {

/// Plays the user at real modal boxes: each step gets the next modal widget that opens and
/// must close it. The busy box is no question: it shows whenever a call lasts long enough (on a
/// busy machine, any call) and goes by itself, so it is passed over. A box that a step leaves open,
/// or that opens with no step left, is rejected, so a test fails instead of hanging.
class ModalScript {
public:
    using Step = std::function<void(QWidget*)>;

    explicit ModalScript(std::vector<Step> steps) : m_steps(std::move(steps)) {
        QObject::connect(&m_timer, &QTimer::timeout, [this] { Poll(); });
        m_timer.start(5);
    }

    /// How many steps have run.
    int Done() const { return m_next; }
    /// Boxes that no step closed.
    int Stray() const { return m_stray; }

private:
    void Poll() {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || !modal->isVisible() || qobject_cast<BusyBox*>(modal)) return;
        if (modal == m_handled) {
            // Still open after its step: give up on it.
            if (++m_waited > 20) CloseStray(modal);
            return;
        }
        m_waited = 0;
        m_handled = modal;
        if (m_next < static_cast<int>(m_steps.size()))
            m_steps[static_cast<std::size_t>(m_next++)](modal);
        else
            CloseStray(modal);
    }

    void CloseStray(QWidget* modal) {
        ++m_stray;
        if (auto* dialog = qobject_cast<QDialog*>(modal))
            dialog->reject();
        else
            modal->close();
    }

    std::vector<Step> m_steps;
    int m_next = 0;
    int m_stray = 0;
    int m_waited = 0;
    QPointer<QWidget> m_handled;
    QTimer m_timer;
};

}  // namespace telk::testing
