#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "nonvol/NonVolImage.h"
#include "operations/SessionStart.h"
#include "simulator/BenchFile.h"
#include "simulator/SimulatedCarrier.h"
#include "station/Station.h"
#include "support/ScriptedPorts.h"

namespace telk::testing {
namespace {

/// A fresh folder under the system's temporary folder, removed with all it holds.
class TempFolder {
public:
    TempFolder() {
        std::random_device random;
        m_path = std::filesystem::temp_directory_path() /
                 ("telk-ops-" + std::to_string(random()) + std::to_string(random()));
        std::filesystem::create_directories(m_path);
    }
    ~TempFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& Path() const { return m_path; }

    /// The names of the entries in the folder, sorted.
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(m_path))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

private:
    std::filesystem::path m_path;
};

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
