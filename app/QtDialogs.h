#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "station/Ports.h"

namespace telk {

/// The Dialogs port answered with Qt's modal boxes. Texts cross between Windows-1252 and
/// Unicode here and nowhere else. Asked from another thread (a driver library's stop is told
/// from the thread of the call), a box is shown on the application's thread all the same, and
/// the asking thread waits for it.
class QtDialogs final : public Dialogs {
public:
    /// A monotonic clock in milliseconds; tests drive their own.
    using Milliseconds = std::function<std::int64_t()>;

    /// How long after a box opens the keys that reach it are not taken as its answer: the
    /// Enter a scanner sends after a serial, or a second scan, lands in the next box before
    /// anyone has read it.
    static constexpr std::int64_t kSettleMs = 300;
    /// Keys that follow each other within this many milliseconds are one burst (a scan).
    static constexpr std::int64_t kScanGapMs = 40;

    QtDialogs();
    /// The clock the settling time is measured on.
    void SetClock(Milliseconds now) { m_now = std::move(now); }

    /// The window the boxes are centred on; none until the main window exists.
    void SetParent(QWidget* parent) { m_parent = parent; }

    /// An answer holding a character that Windows-1252 cannot hold is refused with a message
    /// naming that character, and the question is asked again with the answer as typed.
    std::string InputBox(const InputQuestion& question) override;
    /// The same, with Cancel (and Escape) told apart from OK on an empty answer.
    std::optional<std::string> InputBoxOrCancel(const InputQuestion& question) override;
    /// Information and Critical messages show the platform's icon for them. A failed check's
    /// box has no default button, and neither Enter nor Escape closes it: only a deliberate
    /// click (or Space on its button) does.
    void MessageBox(std::string_view text, std::string_view title = {},
                    MessageKind kind = MessageKind::Plain) override;
    /// The question's default answer is the default button. In every box, a key pressed in
    /// the first kSettleMs after it opened, and a burst of keys (a scan) that began then, is
    /// not taken as its answer.
    bool AskYesNo(const YesNoQuestion& question) override;
    /// The chosen name comes back in the encoding the file system takes narrow names in
    /// (the ANSI code page on Windows, UTF-8 elsewhere), because it is opened as it is.
    std::optional<std::string> SaveFileName(std::string_view filter, std::string_view folder,
                                            std::string_view previousName) override;

private:
    std::optional<std::string> AskSaveFileName(std::string_view filter, std::string_view folder,
                                               std::string_view previousName);

    /// Runs `exec` (which shows one modal box) with the settling rule on its keys; with
    /// `deliberate`, Enter and Escape never answer it.
    void Guarded(const std::function<void()>& exec, bool deliberate = false);

    QPointer<QWidget> m_parent;
    Milliseconds m_now;
};

/// The title a box shows: its own, or the application title when it has none.
QString ShownTitle(std::string_view title);

/// A filter of the form "Text (*.txt)|*.txt" (description and pattern in pairs) in Qt's
/// form "Text (*.txt)"; several pairs are joined with ";;".
QString QtFileFilter(std::string_view filter);

/// Where the save dialog starts: the previous name inside the folder (an absolute previous
/// name stands alone), or the folder itself when there is no previous name.
QString SaveDialogStart(const QString& folder, const QString& previousName);

}  // namespace telk
