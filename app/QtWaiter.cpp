#include "app/QtWaiter.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>

namespace telk {

QtWaiter::QtWaiter() {
    m_timer1.setObjectName(QStringLiteral("Timer1"));
    m_timer1.setTimerType(Qt::PreciseTimer);
    // The counter is 16 bits wide and wraps like one.
    QObject::connect(&m_timer1, &QTimer::timeout,
                     [this] { m_tickCounter = static_cast<std::int16_t>(m_tickCounter + 1); });
}

void QtWaiter::WaitTicks(std::int32_t ticks) {
    if (QThread::currentThread() != m_timer1.thread()) {
        WaitTicksOnThisThread(ticks);
        return;
    }
    m_tickCounter = 0;
    if (ticks <= 0) return;

    ++m_depth;
    m_timer1.start(1);
    while (m_tickCounter < ticks) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    if (--m_depth == 0) m_timer1.stop();
}

void QtWaiter::WaitTicksOnThisThread(std::int32_t ticks) {
    if (ticks <= 0) return;
    // A timer of this thread's own, counted in an event loop of its own: the window's thread
    // goes on drawing meanwhile.
    QEventLoop loop;
    QTimer timer;
    timer.setTimerType(Qt::PreciseTimer);
    std::int32_t counted = 0;
    QObject::connect(&timer, &QTimer::timeout, &loop, [&] {
        if (++counted >= ticks) loop.quit();
    });
    timer.start(1);
    loop.exec();
}

}  // namespace telk
