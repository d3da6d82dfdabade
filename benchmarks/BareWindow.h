// The yardstick for the window's start and memory: the least a Qt program with a menu and a box
// has to build, and the wait until a window is on screen that both measurements end with.
#pragma once

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QWindow>
#include <memory>

namespace telk::bench {

/// A main window with one menu holding one item, and one box.
inline std::unique_ptr<QMainWindow> BuildBareWindow() {
    auto window = std::make_unique<QMainWindow>();
    QMenu* menu = window->menuBar()->addMenu(QStringLiteral("&File"));
    menu->addAction(QStringLiteral("E&xit"));
    window->setCentralWidget(new QLineEdit(window.get()));
    window->resize(640, 480);
    return window;
}

/// Shows the window and dispatches events until it is exposed and has been drawn once.
/// False when the platform has not exposed it within five seconds.
inline bool ShowUntilExposed(QWidget& window) {
    window.show();
    QElapsedTimer waited;
    waited.start();
    while (window.windowHandle() == nullptr || !window.windowHandle()->isExposed()) {
        if (waited.elapsed() > 5000) return false;
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    // The expose asks for a paint; this draws it.
    QApplication::processEvents();
    return true;
}

/// Without a display the benchmarks still run: Qt's offscreen platform unless one was chosen.
inline void UseOffscreenUnlessChosen() {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
}

}  // namespace telk::bench
