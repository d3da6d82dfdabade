// The window program: picks the carrier, builds the program and hands over to the window.

#include <QApplication>
#include <QMessageBox>
#include <QWindow>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <string>
#include <string_view>

#include "app/NonVolApplication.h"
#include "app/ProgramIcon.h"
#include "app/QtDialogs.h"
#include "app/QtText.h"
#include "app/QtWaiter.h"
#include "operations/SessionStart.h"
#include "platform/SharedLibrary.h"
#include "platform/WholeFile.h"

#ifdef _WIN32
#include <ostream>

#include "platform/ConsoleOutput.h"
#endif

namespace {

// Whether the command line may ask only for --help or --version.
bool MayPrintOnly(int argc, char* argv[]) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument == "-h" || argument == "--help" || argument == "--version") return true;
    }
    return false;
}

#ifdef _WIN32
// Where --help and --version write: see AttachedStandardOutput. Asked only when one of them
// may be printed, so that a window started from a console leaves that console alone.
void* Output() {
    static void* const handle = telk::AttachedStandardOutput();
    return handle;
}
bool HasOutput() { return Output() != nullptr; }
#else
bool HasOutput() { return true; }
#endif

// 4 when standard output cannot take the text, as for the command line.
int PrintOnly(const QString& text) {
#ifdef _WIN32
    telk::ConsoleOutputBuffer buffer(Output());
    std::ostream stream(&buffer);
    // The console's prompt came back as the window program started: the text starts a line of
    // its own.
    if (buffer.IsConsole()) stream << '\n';
    stream << text.toStdString();
    stream.flush();
    return stream ? 0 : 4;
#else
    const QByteArray bytes = text.toLocal8Bit();
    const auto size = static_cast<std::size_t>(bytes.size());
    const bool written =
        std::fwrite(bytes.constData(), 1, size, stdout) == size && std::fflush(stdout) == 0;
    return written ? 0 : 4;
#endif
}

#if !defined(_WIN32) && !defined(__APPLE__)
constexpr const char* kNoDisplay =
    "telk-nonvol: no display to open the window on%s. Run it on a desktop, or under a virtual "
    "display (xvfb-run telk-nonvol), or use the command line, telk-nonvol-cli, which needs "
    "none.\n";

// Where the window would have no display, Qt ends the program with an abort (exit status 134)
// while it starts: said first here instead, as the usage error it is.
bool NoDisplay(int argc, char* argv[]) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument == "-platform" || argument.starts_with("-platform=")) return false;
    }
    const auto set = [](const char* name) {
        const char* value = std::getenv(name);
        return value && *value;
    };
    return !set("QT_QPA_PLATFORM") && !set("DISPLAY") && !set("WAYLAND_DISPLAY");
}

// A display that is named but cannot be reached is found by Qt alone, which then aborts: its
// fatal message ends the program with the same word and status instead.
// Qt's warning before it, which names the display, is printed as it comes.
void NoDisplayHandler(QtMsgType type, const QMessageLogContext&, const QString& message) {
    std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
    if (type != QtFatalMsg) return;
    std::fprintf(stderr, kNoDisplay, " (the display could not be opened)");
    std::fflush(stderr);
    std::_Exit(2);
}
#endif

}  // namespace

int main(int argc, char* argv[]) {
    telk::UseSafeLibrarySearch();
    // A file-size limit fails a write (the journal says so) instead of ending the window.
    telk::FailWritesPastFileSizeLimit();
    // Qt reads the arguments itself, as UTF-16 on Windows (QApplication::arguments()).
    if (MayPrintOnly(argc, argv) && HasOutput()) {
        // --help and --version need no display: they work where no window could be shown.
        QCoreApplication core(argc, argv);
        std::string error;
        const auto options = telk::ParseStartOptions(QCoreApplication::arguments(), error);
        if (options && options->printOnly) return PrintOnly(*options->printOnly);
    }
#if !defined(_WIN32) && !defined(__APPLE__)
    if (NoDisplay(argc, argv)) {
        std::fprintf(stderr, kNoDisplay, " (DISPLAY is not set)");
        return 2;
    }
    const QtMessageHandler previous = qInstallMessageHandler(NoDisplayHandler);
    QApplication application(argc, argv);
    qInstallMessageHandler(previous);
#else
    QApplication application(argc, argv);
#endif
    QApplication::setApplicationName(QStringLiteral("telk-nonvol"));
    QApplication::setApplicationVersion(telk::FromCp1252(telk::kRevision));
    QApplication::setWindowIcon(telk::ProgramIcon());
    const QString title = telk::FromCp1252(telk::kAppTitle);

    std::string error;
    auto options = telk::ParseStartOptions(QApplication::arguments(), error);
    if (options && options->printOnly) {
        // Started from the desktop, where no text could be seen.
        if (!HasOutput()) {
            QMessageBox::information(nullptr, title, *options->printOnly);
            return 0;
        }
        return PrintOnly(*options->printOnly);
    }
    // A station file that cannot be used stops the start, with the text the command line gives.
    if (options) options = telk::ApplyStationConfig(std::move(*options), error);
    if (!options) {
        QMessageBox::critical(nullptr, title, QString::fromUtf8(error));
        return 2;
    }

    telk::QtDialogs dialogs;
    // A driver library that stops is said through the window's own dialogs once the window is
    // there: they put the busy box away first, and say nothing more once the window closes.
    telk::Dialogs* stopNotice = &dialogs;
    options->driver.onDriverStopped = [&stopNotice](const std::string& message) {
        stopNotice->MessageBox(message);
    };
    std::unique_ptr<telk::Driver> driver;
    try {
        driver = telk::OpenStartDriver(*options, dialogs);
    } catch (const std::exception& failure) {
        // A library that will not load or a bench file that will not parse: nothing to run on.
        // Its text names the path in UTF-8, on every system.
        QMessageBox::critical(nullptr, title, QString::fromUtf8(failure.what()));
        return 3;
    }

    // Every board write is journaled; a library whose file cannot be read for its digest could
    // not be told apart from another later.
    std::unique_ptr<telk::BoardWriteJournal> journal;
    try {
        journal = telk::OpenJournal(*options);
    } catch (const std::exception& failure) {
        QMessageBox::critical(nullptr, title, QString::fromUtf8(failure.what()));
        return 2;
    }

    telk::QtWaiter waiter;
    telk::SystemClock clock;
    telk::NonVolApplication program(*driver, dialogs, waiter, clock);
    stopNotice = &program.GetStation().dialogs;
    program.GetStation().journal = journal.get();
    try {
        program.UseBoardLocks();
    } catch (const std::exception& failure) {
        QMessageBox::critical(nullptr, title, QString::fromUtf8(failure.what()));
        return 2;
    }
    program.GetStation().DefaultAddress = options->settings.address.value;
    program.GetStation().DefaultSlot = static_cast<std::int16_t>(options->settings.slot.value);
    dialogs.SetParent(&program.Window());
    program.Window().SetDriverDescription(telk::DriverDescription(options->driver),
                                          telk::SimulatesCarrier(options->driver));
    program.Window().show();
    if (qEnvironmentVariableIsSet("TELK_QUIT_WHEN_SHOWN")) {
        // scripts/bench: the start and the peak memory of a window drawn once, then the end.
        while (!program.Window().windowHandle()->isExposed())
            QApplication::processEvents(QEventLoop::WaitForMoreEvents);
        QApplication::processEvents();
        return 0;
    }
    const int status = QApplication::exec();
    // The session the last Init opened ends with the program; a failure there is said, and
    // changes nothing that was done.
    if (const auto warning = telk::CloseSession(program.GetStation()))
        QMessageBox::warning(nullptr, title, telk::FromCp1252(*warning));
    stopNotice = &dialogs;
    return status;
}
