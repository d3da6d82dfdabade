/*
 * Wraps long text for display and shows a modal, non-blocking progress box for a long driver call.
 * ShowCall fills in the step, the note and Cancel for the current call. It clears the cancelled
 * state only when a different call begins or the box was hidden. Refresh rewrites the elapsed
 * seconds from m_started, and within this file only ShowCall calls it. Cancel, Escape and the
 * close button all arrive at reject. reject emits CancelRequested once per call and leaves the box
 * up.
 */
#include "app/BusyBox.h"

#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>
#include <QStringList>
#include <QVBoxLayout>

#include "app/Controls.h"
#include "station/Ports.h"

namespace telk {

// Splitting is on single spaces, so runs of spaces give empty words that join back unchanged. Only
// a word wider than the given width is shortened; it keeps its beginning and its end.
QString Wrappable(const QString& text, const QFontMetrics& metrics, int width) {
    // A word too long for a line (a path) loses its middle, so both its ends still show.
    QStringList words = text.split(QLatin1Char(' '));
    for (QString& word : words)
        if (metrics.horizontalAdvance(word) > width)
            word = metrics.elidedText(word, Qt::ElideMiddle, width);
    return words.join(QLatin1Char(' '));
}

BusyBox::BusyBox(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint) {
    setObjectName(QStringLiteral("BusyBox"));
    setWindowTitle(FromCp1252(kAppTitle));
    setWindowModality(Qt::ApplicationModal);
    auto* layout = new QVBoxLayout(this);
    m_step = Named(new QLabel(this), QStringLiteral("BusyStep"));
    // Plain text keeps a step that contains markup characters from being read as rich text.
    m_step->setTextFormat(Qt::PlainText);
    // A step may name a file (the lock another program holds): it wraps, never cut at its end.
    m_step->setWordWrap(true);
    m_elapsed = Named(new QLabel(this), QStringLiteral("BusyElapsed"));
    m_elapsed->setTextFormat(Qt::PlainText);
    m_note = Named(new QLabel(this), QStringLiteral("BusyNote"));
    m_note->setTextFormat(Qt::PlainText);
    m_note->setWordWrap(true);
    m_cancel = Named(new QPushButton(QStringLiteral("Cancel"), this), QStringLiteral("BusyCancel"));
    m_cancel->setAutoDefault(false);
    layout->addWidget(m_step);
    layout->addWidget(m_elapsed);
    layout->addWidget(m_note);
    layout->addWidget(m_cancel, 0, Qt::AlignRight);
    setMinimumWidth(Twips(5400));
    // Cancel goes through reject, the same path as Escape, so all three share reject's guard
    // against a second request.
    connect(m_cancel, &QPushButton::clicked, this, &BusyBox::reject);
}

void BusyBox::ShowCall(const QString& step, const std::string& call,
                       std::chrono::steady_clock::time_point started, bool canCancel,
                       const QString& waitNote) {
    // A repeated ShowCall for the same call and start time keeps a pending cancel. Cancel stays
    // disabled and the stopping note stays. A new call, a new start time or a hidden box starts
    // over.
    if (!isVisible() || call != m_call || started != m_started) m_cancelled = false;
    m_call = call;
    m_started = started;
    m_canCancel = canCancel;
    m_wait = !waitNote.isEmpty();
    // The wrap width is the minimum width less twice the left margin, which treats the right
    // margin as equal to the left.
    m_step->setText(Wrappable(step, m_step->fontMetrics(),
                              minimumWidth() - 2 * layout()->contentsMargins().left()));
    // The tooltip and accessible description carry the full step, since Wrappable may have cut the
    // middle of a long word.
    m_step->setToolTip(step);
    m_step->setAccessibleDescription(step);
    m_cancel->setVisible(canCancel);
    m_cancel->setEnabled(!m_cancelled);
    if (m_cancelled)
        m_note->setText(StoppingText());
    else if (m_wait)
        m_note->setText(waitNote);
    else if (canCancel)
        m_note->setText(
            QStringLiteral("Cancel stops the driver library at once; Init starts it again."));
    else
        m_note->setText(QStringLiteral("The built-in simulator finishes this on its own."));
    Refresh();
    // show() returns at once; the caller's thread keeps running while the modal box is up.
    if (!isVisible()) show();
}

void BusyBox::Refresh() {
    // The cast truncates, so 1.9 seconds shows as 1 s.
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(
        std::chrono::steady_clock::now() - m_started);
    m_elapsed->setText(QStringLiteral("%1 s so far (%2)")
                           .arg(seconds.count())
                           .arg(QString::fromStdString(m_call)));
}

void BusyBox::reject() {
    // The box goes away only when the call ends; closing it asks for the stop.
    if (!m_canCancel || m_cancelled) return;
    // The flag and the disabled button stop a second click from emitting again. ShowCall with a
    // different call clears the flag.
    m_cancelled = true;
    m_cancel->setEnabled(false);
    m_note->setText(StoppingText());
    Q_EMIT CancelRequested();
}

QString BusyBox::StoppingText() const {
    // m_wait chooses between the wait's text and the driver's text, matching the note ShowCall
    // chose.
    return (m_wait ? QStringLiteral("Stopping the wait")
                   : QStringLiteral("Stopping the driver library")) +
           QChar(0x2026);
}

}  // namespace telk
