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

// The prepared record in the boxes, as a read shows a record. The revision is shown as it
// was answered: the byte field may not hold it, and the load refuses it then.
void ShowPreparedRecord(Form& form, const NonVolRecord& entry, const UnitAnswers& answers) {
    NonVolRecord shown = entry;
    shown.SerialNumber = answers.serialNumber;
    shown.RelayMap = answers.options.RelayMap;
    shown.Expand = answers.options.Expand;
    // A new board starts with a clear micro status, whatever the entry or a read held.
    shown.MicroStatus = {};
    ShowRecordInBoxes(form, shown);
    form.SetText(Field::HwRev, Decimal(answers.revision));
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
