// The window program: picks the carrier, builds the program and hands over to the window.

#include <QApplication>
#include <QMessageBox>
#include <QWindow>
#include <exception>
#include <memory>

#include "app/NonVolApplication.h"
#include "app/QtDialogs.h"
#include "app/QtText.h"
#include "app/QtWaiter.h"
#include "driver/LibraryDriver.h"

int main(int argc, char* argv[]) {
    telk::UseSafeLibrarySearch();
    // Qt reads the arguments itself, as UTF-16 on Windows (QApplication::arguments()).
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("telk-nonvol"));
    QApplication::setApplicationVersion(telk::FromCp1252(telk::kRevision));
    const QString title = telk::FromCp1252(telk::kAppTitle);

    std::string error;
    const auto options = telk::ParseStartOptions(QApplication::arguments(), error);
    if (!options) {
        QMessageBox::critical(nullptr, title, QString::fromStdString(error));
        return 2;
    }

    std::unique_ptr<telk::Driver> driver;
    try {
        driver = telk::OpenDriver(options->driver);
    } catch (const std::exception& failure) {
        // A library that will not load or a bench file that will not parse: nothing to run on.
        // Its text names the path in UTF-8, on every system.
        QMessageBox::critical(nullptr, title, QString::fromUtf8(failure.what()));
        return 3;
    }

    telk::QtDialogs dialogs;
    telk::QtWaiter waiter;
    telk::SystemClock clock;
    telk::NonVolApplication program(*driver, dialogs, waiter, clock);
    dialogs.SetParent(&program.Window());
    program.Window().show();
    if (qEnvironmentVariableIsSet("TELK_QUIT_WHEN_SHOWN")) {
        // scripts/bench: the start and the peak memory of a window drawn once, then the end.
        while (!program.Window().windowHandle()->isExposed())
            QApplication::processEvents(QEventLoop::WaitForMoreEvents);
        QApplication::processEvents();
        return 0;
    }
    return QApplication::exec();
}
