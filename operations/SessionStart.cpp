#include "operations/SessionStart.h"

#include <string>
#include <vector>

#include "catalogue/ModelCatalogue.h"
#include "nonvol/ConversionError.h"
#include "nonvol/TextNumber.h"
#include "station/Questions.h"

namespace telk {

OperationResult InitSession(Station& station) {
    OperationResult result;
    const std::string address = station.dialogs.InputBox(
        {QuestionId::Address, prompts::kAddress, kAppTitle, station.DefaultAddress});
    station.ResourceName = ResourceName(address);
    // An earlier session is not closed first; the new handle simply replaces it.
    station.InitStatus = station.driver.Init(station.ResourceName, 0, 0, station.DriverSession);
    result.Called(DriverFunction::Init, station.InitStatus);
    if (station.InitStatus != 0) {
        station.dialogs.MessageBox(
            std::string(captions::kInitError) + StatusHex(station.InitStatus), {},
            MessageKind::Critical);
        result.verdict = Verdict::DriverFailure;
        return result;
    }

    const OperationResult slot = AskBoardSlot(station);
    result.verdict = slot.verdict;
    result.refusal = slot.refusal;

    FillModelList(station.form);
    station.form.ShowModelList();
    station.dialogs.MessageBox("Init Complete!");
    return result;
}

void FillModelList(Form& form) {
    std::vector<std::string> names;
    names.reserve(ModelList().size());
    for (const ModelName& model : ModelList()) names.emplace_back(model.name);
    form.AppendModelItems(names);
}

OperationResult AskBoardSlot(Station& station) {
    OperationResult result;
    const std::string answer = station.dialogs.InputBox(
        {QuestionId::BoardSlot, prompts::kSlot, kAppTitle, Decimal(station.DefaultSlot)});
    try {
        // A whole number outside 0 to 5 is stored all the same and only reported: board calls
        // pass it on until the next slot prompt.
        station.BoardSlot = ReadInt16(answer, "Board slot");
    } catch (const ConversionError& error) {
        result.verdict = Verdict::Refused;
        result.refusal = std::string(error.what()) + ". The board slot stays " +
                         Decimal(station.BoardSlot) + ".";
        station.dialogs.MessageBox(result.refusal);
        return result;
    }
    if (station.BoardSlot < 0 || station.BoardSlot > 5) {
        result.verdict = Verdict::Refused;
        result.refusal = "Incorrect board slot value, Retry Again";
        station.dialogs.MessageBox(result.refusal);
    }
    return result;
}

void StartupClose(Station& station) {
    station.LastStatus = station.driver.Close(station.DriverSession);
}

}  // namespace telk
