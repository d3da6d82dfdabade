#include "operations/SessionStart.h"

#include <optional>
#include <string>
#include <vector>

#include "catalogue/ModelCatalogue.h"
#include "driver/Status.h"
#include "nonvol/ConversionError.h"
#include "nonvol/TextNumber.h"
#include "station/Questions.h"

namespace telk {
namespace {

// Asks until the answer holds something other than spaces; nothing when the technician
// cancels. An empty answer is never taken for a value: the address "" opens "VXI0::::INSTR".
std::optional<std::string> AskGiven(Dialogs& dialogs, const InputQuestion& question) {
    for (;;) {
        std::optional<std::string> answer = dialogs.InputBoxOrCancel(question);
        if (!answer || answer->find_first_not_of(' ') != std::string::npos) return answer;
    }
}

OperationResult Cancelled() {
    OperationResult result;
    result.verdict = Verdict::Cancelled;
    return result;
}

// The slot a question offers: the one commands go to, or the station's own before the first
// Init.
std::string OfferedSlot(const Station& station) {
    return Decimal(station.ResourceName.empty() ? station.DefaultSlot : station.BoardSlot);
}

std::optional<std::string> AskSlotAnswer(Station& station) {
    const std::string offered = OfferedSlot(station);
    return AskGiven(station.dialogs, {QuestionId::BoardSlot, prompts::kSlot, kAppTitle, offered});
}

// Takes a slot answer. A whole number outside 0 to 5 is stored all the same and only reported:
// board calls pass it on until the next slot prompt.
OperationResult TakeBoardSlot(Station& station, const std::string& answer) {
    OperationResult result;
    try {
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

}  // namespace

OperationResult InitSession(Station& station) {
    // Both answers come before the carrier is opened, so that Cancel at either opens nothing.
    const std::optional<std::string> address =
        AskGiven(station.dialogs,
                 {QuestionId::Address, prompts::kAddress, kAppTitle, station.DefaultAddress});
    if (!address) return Cancelled();
    const std::optional<std::string> slot = AskSlotAnswer(station);
    if (!slot) return Cancelled();

    OperationResult result;
    station.ResourceName = ResourceName(*address);
    // An earlier session is not closed first; the new handle simply replaces it.
    station.InitStatus = station.driver.Init(station.ResourceName, 0, 0, station.DriverSession);
    station.SessionOpen = station.InitStatus == 0;
    result.Called(DriverFunction::Init, station.InitStatus);
    if (station.InitStatus != 0) {
        station.dialogs.MessageBox(
            std::string(captions::kInitError) + StatusHex(station.InitStatus), {},
            MessageKind::Critical);
        result.verdict = Verdict::DriverFailure;
        return result;
    }

    const OperationResult taken = TakeBoardSlot(station, *slot);
    result.verdict = taken.verdict;
    result.refusal = taken.refusal;

    // Init is also how a stopped driver is started again: the list is filled once.
    if (station.form.ModelItems().empty()) FillModelList(station.form);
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
    const std::optional<std::string> answer = AskSlotAnswer(station);
    if (!answer) return Cancelled();
    return TakeBoardSlot(station, *answer);
}

void StartupClose(Station& station) {
    station.LastStatus = station.driver.Close(station.DriverSession);
}

std::optional<std::string> CloseSession(Station& station) {
    if (!station.SessionOpen) return std::nullopt;
    station.SessionOpen = false;
    const Status status = station.driver.Close(station.DriverSession);
    station.LastStatus = status;
    // A library that has stopped took its session with it; that was said when it stopped.
    if (status == 0 || status == kStatusDriverNotRunning) return std::nullopt;
    return "Warning: the driver session could not be closed (qdswTelk_close returned " +
           StatusHex(status) + "): " + station.driver.ErrorMessage(station.DriverSession, status);
}

}  // namespace telk
