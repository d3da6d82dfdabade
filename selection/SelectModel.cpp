#include "selection/SelectModel.h"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "nonvol/ConversionError.h"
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

// The serial number starts empty and an empty answer is asked again: Enter alone never gives
// a board a number. Nothing when the technician cancels.
std::optional<std::string> AskSerialNumber(Dialogs& dialogs) {
    for (;;) {
        std::optional<std::string> answer = dialogs.InputBoxOrCancel(
            {QuestionId::SerialNumber, prompts::kSerialNumber, "Input the Serial Number", ""});
        if (!answer || answer->find_first_not_of(' ') != std::string::npos) return answer;
    }
}

// Nothing when the technician cancelled the serial number question.
std::optional<UnitAnswers> AskUnitAnswers(Dialogs& dialogs, const NonVolRecord& entry) {
    const std::optional<std::string> serial = AskSerialNumber(dialogs);
    if (!serial) return std::nullopt;
    UnitAnswers answers;
    answers.serialNumber = ReadInt32(*serial, "Serial Number");
    // Not bounded here: a revision the byte field cannot hold is refused by the load.
    answers.revision = ReadInt16(dialogs.InputBox({QuestionId::Revision, prompts::kRevision,
                                                   "Input the Board Revision", "0"}),
                                 "Board Revision");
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

OperationResult OfferLoad(Station& station, std::string_view model) {
    if (!station.dialogs.AskYesNo(
            {QuestionId::LoadOffer, prompts::kLoadOffer, "Load NonVol", false})) {
        OperationResult declined;
        declined.verdict = Verdict::Cancelled;
        return declined;
    }
    LoadOptions options;
    options.action = WriteAction::SelectModel;
    options.model = model;
    // The boards with fitted options are read back and checked like every other: a board that
    // kept nothing must not be called complete.
    return LoadAndCheck(station, options);
}

OperationResult Refusal(Dialogs& dialogs, std::string reason) {
    dialogs.MessageBox(reason);
    OperationResult result;
    result.verdict = Verdict::Refused;
    result.refusal = std::move(reason);
    return result;
}

}  // namespace

OperationResult SelectModel(Station& station, const ModelCatalogue& catalogue,
                            std::string_view text) {
    const BusyGuard busy(station);
    // A text that names no model keeps the previous entry; the run goes on with it.
    const auto found = FindModel(text);
    if (found) station.ModelRecord = catalogue.Entry(*found);
    const NonVolRecord& entry = station.ModelRecord;

    // Every question comes before any box changes, so a Cancel leaves the boxes as they were.
    std::optional<UnitAnswers> answers;
    try {
        answers = AskUnitAnswers(station.dialogs, entry);
    } catch (const ConversionError& error) {
        return Refusal(station.dialogs, error.what());
    }
    if (!answers) {
        OperationResult cancelled;
        cancelled.verdict = Verdict::Cancelled;
        return cancelled;
    }
    ShowPreparedRecord(station.form, entry, *answers);
    OperationResult result = OfferLoad(station, found ? text : std::string_view());
    // The load refuses a box only before it writes anything; this run's handler says why.
    if (result.verdict == Verdict::Refused) return Refusal(station.dialogs, result.refusal);
    return result;
}

}  // namespace telk
