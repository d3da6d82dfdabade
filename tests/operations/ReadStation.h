#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "nonvol/NonVolImage.h"
#include "operations/SessionStart.h"
#include "support/SimulatedStation.h"

namespace telk::testing {
namespace {

/// The simulated station on the operations tests' day, opened through Init as at the screen.
struct ReadStation : SimulatedStation {
    ReadStation() : SimulatedStation(CivilDate{2024, 7, 9}) {}

    /// Puts a board holding `record` into a slot of the bench.
    void PutBoard(std::size_t slot, const NonVolRecord& record,
                  std::vector<std::int32_t> odometers = {}, BoardFaults faults = {}) {
        bench.PutBoard(BoardState{ToImage(record), std::move(odometers), faults}, slot);
    }

    /// Changes the faults of the board in a slot.
    void SetFaults(std::size_t slot, const BoardFaults& faults) { bench.SetFaults(faults, slot); }

    /// Init with the default address and the given slot answer; forgets the boxes it showed.
    void Open(const std::string& slot = "1") {
        dialogs.Answer("17").Answer(slot);
        InitSession(station);
        ASSERT_EQ(station.InitStatus, 0);
        dialogs.Clear();
    }
};

}  // namespace
}  // namespace telk::testing
