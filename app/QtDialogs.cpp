#include "app/QtDialogs.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QMetaObject>
#include <QPushButton>
#include <QStringList>
#include <QThread>
#include <chrono>
#include <optional>

#include "app/QtText.h"

namespace telk {
namespace {

// File names as the core holds them, both ways: UTF-8 on Windows, whatever the ANSI code page
// (the core makes its paths from UTF-8 there); the file system's own bytes elsewhere.
std::optional<std::string> ToNativeFileName(const QString& name, QString* refused = nullptr) {
    (void)refused;  // nothing the dialog gives is refused: UTF-8 holds every character
#ifdef _WIN32
    return name.toUtf8().toStdString();
#else
    return QFile::encodeName(name).toStdString();
#endif
}

QString FromNativeFileName(std::string_view name) {
    const QByteArray bytes(name.data(), static_cast<qsizetype>(name.size()));
#ifdef _WIN32
    return QString::fromUtf8(bytes);
#else
    return QFile::decodeName(bytes);
#endif
}

QMessageBox::Icon MessageIcon(MessageKind kind) {
    switch (kind) {
        case MessageKind::Plain:
            break;
        case MessageKind::Information:
            return QMessageBox::Information;
        case MessageKind::Critical:
        case MessageKind::CheckFailed:
            return QMessageBox::Critical;
    }
    return QMessageBox::NoIcon;
}

// Runs `show` on the application's thread, waiting for it when called from another one.
template <typename Show>
void OnGuiThread(Show show) {
    QCoreApplication* application = QCoreApplication::instance();
    if (application == nullptr || QThread::currentThread() == application->thread()) {
        show();
        return;
    }
    QMetaObject::invokeMethod(application, show, Qt::BlockingQueuedConnection);
}

// Keeps keys from a box that has only just opened (see QtDialogs::kSettleMs), and with
// `deliberate` every Enter and Escape. It watches the whole application while the box is up:
// keys go to whichever of the box's children has the focus.
class KeyGuard final : public QObject {
public:
    KeyGuard(const QtDialogs::Milliseconds& now, bool deliberate)
        : m_now(now), m_opened(now()), m_deliberate(deliberate) {
        QCoreApplication::instance()->installEventFilter(this);
    }
    ~KeyGuard() override { QCoreApplication::instance()->removeEventFilter(this); }
    KeyGuard(const KeyGuard&) = delete;
    KeyGuard& operator=(const KeyGuard&) = delete;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        const QEvent::Type type = event->type();
        if (type != QEvent::KeyPress && type != QEvent::ShortcutOverride)
            return QObject::eventFilter(watched, event);
        const auto* key = static_cast<const QKeyEvent*>(event);
        // A key kept out is taken here: as a shortcut override it is accepted, so that no
        // shortcut (a button's Alt+Y) acts on it either.
        const auto keep = [event] {
            event->accept();
            return true;
        };
        if (m_deliberate && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter ||
                             key->key() == Qt::Key_Escape))
            return keep();
        const std::int64_t now = m_now();
        // A key that follows the last one closely belongs to its burst, and a burst that began
        // while the box was settling is kept out whole: the rest of a scan meant for the box
        // before, not an answer to this one.
        const bool newBurst = !m_lastKey || now - *m_lastKey > QtDialogs::kScanGapMs;
        const std::int64_t burstStart = newBurst ? now : m_burstStart;
        if (type == QEvent::KeyPress) {
            m_lastKey = now;
            m_burstStart = burstStart;
        }
        if (burstStart - m_opened < QtDialogs::kSettleMs) return keep();
        return QObject::eventFilter(watched, event);
    }

private:
    const QtDialogs::Milliseconds& m_now;
    std::int64_t m_opened;
    bool m_deliberate;
    std::optional<std::int64_t> m_lastKey;
    std::int64_t m_burstStart = 0;
};

}  // namespace

QtDialogs::QtDialogs() {
    m_now = [] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    };
}

void QtDialogs::Guarded(const std::function<void()>& exec, bool deliberate) {
    const KeyGuard guard(m_now, deliberate);
    exec();
}

QString ShownTitle(std::string_view title) {
    return title.empty() ? FromCp1252(kAppTitle) : DisplayText(title);
}

QString QtFileFilter(std::string_view filter) {
    const QStringList parts = FromCp1252(filter).split(QLatin1Char('|'));
    QStringList filters;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        const QString& description = parts[i];
        QString patterns = parts[i + 1];
        patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
        // Qt takes the patterns from the parentheses; a description that already shows them
        // is used as it stands.
        if (description.contains(QLatin1Char('(') + patterns + QLatin1Char(')')))
            filters << description;
        else
            filters << description + QStringLiteral(" (") + patterns + QLatin1Char(')');
    }
    return filters.join(QStringLiteral(";;"));
}

QString SaveDialogStart(const QString& folder, const QString& previousName) {
    return QDir(folder.isEmpty() ? QStringLiteral(".") : folder).filePath(previousName);
}

std::string QtDialogs::InputBox(const InputQuestion& question) {
    return InputBoxOrCancel(question).value_or(std::string());
}

std::optional<std::string> QtDialogs::InputBoxOrCancel(const InputQuestion& question) {
    std::optional<std::string> given;
    OnGuiThread([&] {
        QString answer = FromCp1252(question.defaultText);
        for (;;) {
            bool accepted = false;
            Guarded([&] {
                answer = QInputDialog::getText(m_parent, ShownTitle(question.title),
                                               DisplayText(question.prompt), QLineEdit::Normal,
                                               answer, &accepted);
            });
            if (!accepted) return;
            QString refused;
            if (std::optional<std::string> bytes = ToCp1252(answer, &refused)) {
                given = std::move(bytes);
                return;
            }
            QMessageBox::warning(
                m_parent, ShownTitle({}),
                QStringLiteral("The character \"%1\" cannot be used here.").arg(refused));
        }
    });
    return given;
}

void QtDialogs::MessageBox(std::string_view text, std::string_view title, MessageKind kind) {
    OnGuiThread([&] {
        QMessageBox box(MessageIcon(kind), ShownTitle(title), DisplayText(text),
                        QMessageBox::NoButton, m_parent);
        QPushButton* ok = box.addButton(QMessageBox::Ok);
        const bool deliberate = kind == MessageKind::CheckFailed;
        if (deliberate) {
            // No default: the Enter that a scanner sends, or a second one, must not take a FAIL
            // off the screen before anyone has read it.
            ok->setAutoDefault(false);
            ok->setDefault(false);
        } else {
            box.setDefaultButton(ok);
        }
        Guarded([&box] { box.exec(); }, deliberate);
    });
}

bool QtDialogs::AskYesNo(const YesNoQuestion& question) {
    bool yes = false;
    OnGuiThread([&] {
        QMessageBox box(QMessageBox::NoIcon, ShownTitle(question.title), DisplayText(question.text),
                        QMessageBox::Yes | QMessageBox::No, m_parent);
        box.setDefaultButton(question.defaultYes ? QMessageBox::Yes : QMessageBox::No);
        Guarded([&] { yes = box.exec() == QMessageBox::Yes; });
    });
    return yes;
}

std::optional<std::string> QtDialogs::SaveFileName(std::string_view filter, std::string_view folder,
                                                   std::string_view previousName) {
    std::optional<std::string> name;
    OnGuiThread([&] { name = AskSaveFileName(filter, folder, previousName); });
    return name;
}

std::optional<std::string> QtDialogs::AskSaveFileName(std::string_view filter,
                                                      std::string_view folder,
                                                      std::string_view previousName) {
    QString start = SaveDialogStart(FromNativeFileName(folder), FromNativeFileName(previousName));
    for (;;) {
        // The dialog asks before an existing file is replaced: it starts at the previous
        // name, so one Enter would otherwise overwrite the previous board's report. No default
        // suffix: the name is taken as typed.
        const QString chosen =
            QFileDialog::getSaveFileName(m_parent, {}, start, QtFileFilter(filter));
        if (chosen.isEmpty()) return std::nullopt;
        QString refused;
        if (std::optional<std::string> name = ToNativeFileName(chosen, &refused)) return name;
        QMessageBox::warning(
            m_parent, ShownTitle({}),
            QStringLiteral("The character \"%1\" cannot be used in a file name.").arg(refused));
        start = chosen;
    }
}

}  // namespace telk
