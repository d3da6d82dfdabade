#pragma once

#include <QDialog>
#include <chrono>
#include <string>

class QFontMetrics;
class QLabel;
class QPushButton;

namespace telk {

/// `text` as it wraps into lines `width` pixels wide: a word too long for a line (a file's
/// path) is cut in its middle.
QString Wrappable(const QString& text, const QFontMetrics& metrics, int width);

/// The box a driver call that lasts shows: the step ("Reading the board in slot 2…"), the
/// seconds it has taken, and Cancel, which asks for the driver to be stopped. Modal, shown
/// without a loop of its own: the window's thread goes on running. A driver that cannot be
/// stopped gets no Cancel, and Escape does nothing.
class BusyBox final : public QDialog {
    Q_OBJECT

public:
    explicit BusyBox(QWidget* parent);

    /// Shows the call, or moves to it when the box is already up. `waitNote`, for a wait that is
    /// no driver call, says what Cancel does instead of the driver's note.
    void ShowCall(const QString& step, const std::string& call,
                  std::chrono::steady_clock::time_point started, bool canCancel,
                  const QString& waitNote = {});
    /// Says how long the call has taken so far.
    void Refresh();

Q_SIGNALS:
    /// Cancel was pressed (or Escape, or the box's close button).
    void CancelRequested();

protected:
    void reject() override;

private:
    QString StoppingText() const;

    QLabel* m_step = nullptr;
    QLabel* m_elapsed = nullptr;
    QLabel* m_note = nullptr;
    QPushButton* m_cancel = nullptr;
    std::string m_call;
    bool m_wait = false;  // no driver call: Cancel stops the wait
    std::chrono::steady_clock::time_point m_started;
    bool m_canCancel = false;
    bool m_cancelled = false;
};

}  // namespace telk
