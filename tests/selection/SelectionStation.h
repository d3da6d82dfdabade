#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "catalogue/ModelCatalogue.h"
#include "selection/SelectModel.h"
#include "simulator/BenchFile.h"
#include "simulator/SimulatedCarrier.h"
#include "station/Station.h"
#include "support/ScriptedPorts.h"
#include "support/TempFolder.h"

namespace telk::testing {

inline constexpr std::int16_t kSelectionSlot = 1;

/// A bench file of its own in a fresh folder, removed afterwards.
class TempBench {
public:
    std::filesystem::path File() const { return m_folder / "bench.json"; }

    void PutBoard(const BoardState& board) const {
        Bench bench = LoadBench(File());
        bench.slots.at(kSelectionSlot) = board;
        SaveBench(File(), bench);
    }
    BoardState Board() const { return *LoadBench(File()).slots.at(kSelectionSlot); }

private:
    TempFolder m_folder;
};

/// Every box text of a form, in record order.
inline std::vector<std::string> AllBoxTexts(const Form& form) {
    std::vector<std::string> texts;
    for (const Box& box : AllBoxes()) texts.push_back(form.Text(box));
    return texts;
}

/// The station against a simulated carrier (default bench: erased boards) with an open
/// session on slot 1, and the catalogue of the fixed day.
class SelectionStation : public ::testing::Test {
protected:
    SelectionStation() {
        EXPECT_EQ(carrier.Init("VXI0::17::INSTR", 0, 0, station.DriverSession), 0);
        station.BoardSlot = kSelectionSlot;
    }

    void Select(std::string_view text) { SelectModel(station, catalogue, text); }
    const NonVolRecord& EntryOf(std::string_view name) const {
        return catalogue.Entry(*FindModel(name));
    }

    TempBench bench;
    SimulatedCarrier carrier{bench.File()};
    ScriptedDialogs dialogs;
    CountingWaiter waiter;
    FixedClock clock;
    Station station{carrier, dialogs, waiter, clock};
    ModelCatalogue catalogue = ModelCatalogue::Build(clock.today);
};

}  // namespace telk::testing
