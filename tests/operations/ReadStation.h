#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "nonvol/NonVolImage.h"
#include "operations/SessionStart.h"
#include "simulator/BenchFile.h"
#include "simulator/SimulatedCarrier.h"
#include "station/Station.h"
#include "support/ScriptedPorts.h"
#include "support/TempFolder.h"

namespace telk::testing {
namespace {

/// A station on the simulated carrier, its bench file in a fresh folder, its dialogs scripted.
struct SimulatedStation {
    TempFolder folder;
    std::filesystem::path benchPath = folder.Path() / "bench.json";
    SimulatedCarrier carrier{benchPath};
    ScriptedDialogs dialogs;
    CountingWaiter waiter;
    FixedClock clock{CivilDate{2024, 7, 9}};
    Station station{carrier, dialogs, waiter, clock};

    /// Puts a board holding `record` into a slot of the bench.
    void PutBoard(std::size_t slot, const NonVolRecord& record,
                  std::vector<std::int32_t> odometers = {}, BoardFaults faults = {}) {
        Bench bench = LoadBench(benchPath);
        bench.slots.at(slot) = BoardState{ToImage(record), std::move(odometers), faults};
        SaveBench(benchPath, bench);
    }

    /// Changes the faults of the board in a slot.
    void SetFaults(std::size_t slot, const BoardFaults& faults) {
        Bench bench = LoadBench(benchPath);
        bench.slots.at(slot)->faults = faults;
        SaveBench(benchPath, bench);
    }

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
