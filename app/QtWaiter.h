#pragma once

#include <QTimer>
#include <cstdint>

#include "station/Ports.h"

namespace telk {

/// The Waiter port: counts ticks of a 1 ms timer, Timer1, while window events are dispatched,
/// so the window stays live during the pause between a write and its read-back. Called on
/// another thread, it counts the ticks of a timer of that thread instead.
class QtWaiter final : public Waiter {
public:
    QtWaiter();

    /// Waits until Timer1 has ticked `ticks` times since the wait began. The length is a
    /// count of timer events, not of milliseconds. A wait started inside another (from an
    /// event dispatched meanwhile) restarts the shared count; the timer keeps running until
    /// the outermost wait ends, so the outer one can still finish.
    void WaitTicks(std::int32_t ticks) override;

    std::int16_t TickCounter() const { return m_tickCounter; }
    const QTimer& Timer1() const { return m_timer1; }

private:
    /// The same wait on a thread other than the window's (the worker that runs the driver
    /// calls): ticks of a timer of that thread, counted in an event loop of its own.
    static void WaitTicksOnThisThread(std::int32_t ticks);

    QTimer m_timer1;
    std::int16_t m_tickCounter = 0;
    int m_depth = 0;
};

}  // namespace telk
