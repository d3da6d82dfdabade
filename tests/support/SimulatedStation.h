#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>

#include "nonvol/PackedDate.h"
#include "simulator/BenchFile.h"
#include "simulator/SimulatedCarrier.h"
#include "station/Station.h"
#include "support/ScriptedPorts.h"
#include "support/TempFolder.h"

namespace telk::testing {

/// The slot a bench fixture fills and opens unless told another.
inline constexpr std::int16_t kBenchSlot = 1;

/// The bench file of a test's own folder. Until a board is put in, the file does not exist and
/// the carrier simulates the default bench of erased boards.
class TempBench {
public:
    explicit TempBench(const TempFolder& folder) : m_file(folder / "bench.json") {}

    const std::filesystem::path& File() const { return m_file; }

    /// Puts a board into a slot.
    void PutBoard(const BoardState& board, std::size_t slot = kBenchSlot) const {
        Bench bench = LoadBench(m_file);
        bench.slots.at(slot) = board;
        SaveBench(m_file, bench);
    }

    /// The board of a slot as the bench file now holds it.
    BoardState Board(std::size_t slot = kBenchSlot) const {
        return *LoadBench(m_file).slots.at(slot);
    }

    /// Changes the faults of the board in a slot.
    void SetFaults(const BoardFaults& faults, std::size_t slot = kBenchSlot) const {
        Bench bench = LoadBench(m_file);
        bench.slots.at(slot)->faults = faults;
        SaveBench(m_file, bench);
    }

private:
    std::filesystem::path m_file;
};

/// The station on a simulated carrier whose bench lives in a fresh folder: dialogs scripted,
/// waits counted, the clock fixed on the day given (a record's dates depend on it).
struct SimulatedStation {
    explicit SimulatedStation(CivilDate today) : clock(today) {}

    /// Opens a session on the carrier directly, without the questions Init asks.
    void OpenSlot(std::int16_t slot = kBenchSlot) {
        EXPECT_EQ(carrier.Init("VXI0::17::INSTR", 0, 0, station.DriverSession), 0);
        station.BoardSlot = slot;
    }

    TempFolder folder;
    TempBench bench{folder};
    SimulatedCarrier carrier{bench.File()};
    ScriptedDialogs dialogs;
    CountingWaiter waiter;
    FixedClock clock;
    Station station{carrier, dialogs, waiter, clock};
};

}  // namespace telk::testing
