#pragma once

#include <gmock/gmock.h>

#include "station/Station.h"
#include "support/MockDriver.h"
#include "support/ScriptedPorts.h"

namespace telk::testing {

/// A station whose driver is a strict mock, so every driver call must be expected; its dialogs
/// are scripted, its waits counted and its clock fixed.
struct MockStation {
    ::testing::StrictMock<MockDriver> driver;
    ScriptedDialogs dialogs;
    CountingWaiter waiter;
    FixedClock clock;
    Station station{driver, dialogs, waiter, clock};
};

}  // namespace telk::testing
