/*
 * Checks QtWaiter's tick wait. Timer1 stays idle until WaitTicks runs it at a 1 ms interval; the
 * wait adds its ticks to TickCounter while still dispatching window events, and stops the timer
 * when it ends. A wait started from inside another wait shares the same counter and timer.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTimer>

#include "app/QtWaiter.h"

namespace telk::testing {
namespace {

TEST(QtWaiter, TimerIsIdleUntilAWait) {
    QtWaiter waiter;
    EXPECT_FALSE(waiter.Timer1().isActive());
    EXPECT_EQ(waiter.TickCounter(), 0);
}

TEST(QtWaiter, ZeroTicksReturnAtOnceWithoutDispatchingEvents) {
    QtWaiter waiter;
    bool dispatched = false;
    // This event runs at the first dispatch, so dispatched stays false only if the zero and
    // negative waits never process events.
    QTimer::singleShot(0, [&] { dispatched = true; });
    waiter.WaitTicks(0);
    waiter.WaitTicks(-5);
    EXPECT_FALSE(dispatched);
    EXPECT_FALSE(waiter.Timer1().isActive());
    // The queued event is dispatched here so it cannot run during a later test.
    QCoreApplication::processEvents();  // leave no event behind for other tests
}

TEST(QtWaiter, CountsTicksWhileDispatchingThenStopsTheTimer) {
    QtWaiter waiter;
    bool dispatched = false;
    QTimer::singleShot(0, [&] { dispatched = true; });
    waiter.WaitTicks(10);
    EXPECT_TRUE(dispatched) << "window events run during the wait";
    EXPECT_EQ(waiter.TickCounter(), 10);
    EXPECT_FALSE(waiter.Timer1().isActive());
    EXPECT_EQ(waiter.Timer1().interval(), 1);

    // Nothing counts once the wait is over.
    QTimer::singleShot(0, [] {});
    // The timer is stopped, so dispatching events afterwards adds no ticks.
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    EXPECT_EQ(waiter.TickCounter(), 10);
}

TEST(QtWaiter, AWaitInsideAWaitSharesTheCountAndBothEnd) {
    QtWaiter waiter;
    bool innerDone = false;
    // The inner wait runs inside the outer wait's event dispatch and adds to the same counter. The
    // outer wait can therefore see 10 ticks sooner, which is why the check below is at least 10.
    QTimer::singleShot(0, [&] {
        waiter.WaitTicks(10);
        innerDone = true;
        // The timer is still running after the inner wait returns, because the outer wait has not
        // finished.
        EXPECT_TRUE(waiter.Timer1().isActive()) << "the outer wait still needs the timer";
    });
    waiter.WaitTicks(10);
    EXPECT_TRUE(innerDone);
    EXPECT_GE(waiter.TickCounter(), 10);
    EXPECT_FALSE(waiter.Timer1().isActive());
}

}  // namespace
}  // namespace telk::testing
