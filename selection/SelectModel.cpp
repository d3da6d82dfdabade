#include "selection/SelectModel.h"

#include <cstdint>
#include <exception>
#include <string>

#include "nonvol/TextNumber.h"
#include "operations/BoxText.h"
#include "operations/LoadAndCheck.h"
#include "selection/ConfigurableModels.h"
#include "station/Questions.h"

namespace telk {
namespace {

// What the technician answered for this one board.
struct UnitAnswers {
    std::int32_t serialNumber = 0;
    std::int16_t revision = 0;
    FittedOptions options;
};

UnitAnswers AskUnitAnswers(Dialogs& dialogs, const NonVolRecord& entry) {
    UnitAnswers answers;
    answers.serialNumber = ReadInt32(
        dialogs.InputBox(prompts::kSerialNumber, "Input the Serial Number", "0"), "Serial Number");
    // Not bounded here: a revision the byte field cannot hold is refused by the load.
    answers.revision = ReadInt16(
        dialogs.InputBox(prompts::kRevision, "Input the Board Revision", "0"), "Board Revision");
    answers.options = AskFittedOptions(dialogs, entry);
    return answers;
}

// The prepared record, box by box in record order. The sixteenth user data box is left alone:
// the board keeps that byte for itself.
void ShowPreparedRecord(Form& form, const NonVolRecord& entry, const UnitAnswers& answers) {
    NonVolRecord shown = entry;
    shown.RelayMap = answers.options.RelayMap;
    shown.Expand = answers.options.Expand;
    for (const Box& box : AllBoxes()) {
        if (box == Box{Field::UserDataArea, 15}) continue;
        switch (box.field) {
            case Field::SerialNumber:
                form.SetText(box, Decimal(answers.serialNumber));
                break;
            case Field::HwRev:
                form.SetText(box, Decimal(answers.revision));
                break;
            // A new board starts with a clear micro status, whatever the entry or a read held.
            case Field::MicroStatus:
                form.SetText(box, "0");
                break;
            default:
                form.SetText(box, BoxText(shown, box));
                break;
        }
    }
}

void OfferLoad(Station& station, bool loadOnly) {
    if (!station.dialogs.AskYesNo(prompts::kLoadOffer, "Load NonVol")) return;
    if (!loadOnly) {
        LoadAndCheck(station);
        return;
    }
    // A refused write has been shown by the load; it must never be called complete.
    if (LoadBoardRecord(station) == 0) station.dialogs.MessageBox("NonVol Load Complete");
}

}  // namespace

void SelectModel(Station& station, const ModelCatalogue& catalogue, std::string_view text) {
    const BusyGuard busy(station);
    try {
        // A text that names no model keeps the previous entry; the run goes on with it.
        if (const auto found = FindModel(text)) station.ModelRecord = catalogue.Entry(*found);
        const NonVolRecord& entry = station.ModelRecord;

        // Every question comes before any box changes, so a Cancel leaves the boxes as they were.
        const UnitAnswers answers = AskUnitAnswers(station.dialogs, entry);
        ShowPreparedRecord(station.form, entry, answers);
        OfferLoad(station, IsConfigurable(entry.Model));
    } catch (const std::exception& error) {
        station.dialogs.MessageBox(error.what());
    }
}

}  // namespace telk
