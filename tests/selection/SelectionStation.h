#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "catalogue/ModelCatalogue.h"
#include "selection/SelectModel.h"
#include "station/Station.h"
#include "support/SimulatedStation.h"

namespace telk::testing {

inline constexpr std::int16_t kSelectionSlot = kBenchSlot;  // the slot the bench fixture fills

/// Every box text of a form, in record order.
inline std::vector<std::string> AllBoxTexts(const Form& form) {
    std::vector<std::string> texts;
    for (const Box& box : AllBoxes()) texts.push_back(form.Text(box));
    return texts;
}

/// The station against a simulated carrier (default bench: erased boards) with an open
/// session on slot 1, and the catalogue of the fixed day.
class SelectionStation : public ::testing::Test, protected SimulatedStation {
protected:
    SelectionStation() : SimulatedStation(CivilDate{2020, 3, 15}) { OpenSlot(kSelectionSlot); }

    OperationResult Select(std::string_view text) { return SelectModel(station, catalogue, text); }
    const NonVolRecord& EntryOf(std::string_view name) const {
        return catalogue.Entry(*FindModel(name));
    }

    ModelCatalogue catalogue = ModelCatalogue::Build(clock.today);
};

}  // namespace telk::testing
