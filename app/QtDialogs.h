#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>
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
    /// The window the boxes are centred on; none until the main window exists.
    void SetParent(QWidget* parent) { m_parent = parent; }

    /// An answer holding a character that Windows-1252 cannot hold is refused with a message
    /// naming that character, and the question is asked again with the answer as typed.
    std::string InputBox(const InputQuestion& question) override;
    /// The same, with Cancel (and Escape) told apart from OK on an empty answer.
    std::optional<std::string> InputBoxOrCancel(const InputQuestion& question) override;
    /// Information and Critical messages show the platform's icon for them.
    void MessageBox(std::string_view text, std::string_view title = {},
                    MessageKind kind = MessageKind::Plain) override;
    /// The question's default answer is the default button.
    bool AskYesNo(const YesNoQuestion& question) override;
    /// The chosen name comes back in the encoding the file system takes narrow names in
    /// (the ANSI code page on Windows, UTF-8 elsewhere), because it is opened as it is.
    std::optional<std::string> SaveFileName(std::string_view filter, std::string_view folder,
                                            std::string_view previousName) override;

private:
    std::optional<std::string> AskSaveFileName(std::string_view filter, std::string_view folder,
                                               std::string_view previousName);

    QPointer<QWidget> m_parent;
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
