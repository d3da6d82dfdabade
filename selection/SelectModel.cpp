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

// The answer starts empty and an empty answer is asked again: Enter alone never gives a board
// a serial number or a revision. Nothing when the technician cancels.
std::optional<std::string> AskUntilAnswered(Dialogs& dialogs, const InputQuestion& question) {
    for (;;) {
        std::optional<std::string> answer = dialogs.InputBoxOrCancel(question);
        if (!answer || answer->find_first_not_of(' ') != std::string::npos) return answer;
    }
}

std::string Trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(' ');
    if (first == std::string_view::npos) return {};
    return std::string(text.substr(first, text.find_last_not_of(' ') - first + 1));
}

// A revision as the prompt offers it, "Rev.X" (0) to "Rev.K" (11), or as a number.
std::int16_t ReadRevision(std::string_view answer) {
    const std::string text = Trimmed(answer);
    if (text.size() >= 5 && (text[0] == 'R' || text[0] == 'r') &&
        (text[1] == 'E' || text[1] == 'e') && (text[2] == 'V' || text[2] == 'v') &&
        text[3] == '.') {
        const std::string letter = Trimmed(std::string_view(text).substr(4));
        if (letter.size() == 1) {
            const char c = static_cast<char>(letter[0] & ~0x20);
            if (c == 'X') return 0;
            if (c >= 'A' && c <= 'K') return static_cast<std::int16_t>(c - 'A' + 1);
        }
    }
    return ReadInt16(text, "Board Revision");
}

// Nothing when the technician cancelled a question. Where only the offered revisions are taken,
// any other is said and asked again: a scanner's second serial must not become a revision.
std::optional<UnitAnswers> AskUnitAnswers(Station& station, const NonVolRecord& entry) {
    Dialogs& dialogs = station.dialogs;
    const std::optional<std::string> serial = AskUntilAnswered(
        dialogs, {QuestionId::SerialNumber, prompts::kSerialNumber, "Input the Serial Number", ""});
    if (!serial) return std::nullopt;
    UnitAnswers answers;
    answers.serialNumber = ReadInt32(*serial, "Serial Number");
    for (;;) {
        const std::optional<std::string> revision = AskUntilAnswered(
            dialogs, {QuestionId::Revision, prompts::kRevision, "Input the Board Revision", ""});
        if (!revision) return std::nullopt;
        // Not bounded otherwise: a revision the byte field cannot hold is refused by the load.
        answers.revision = ReadRevision(*revision);
        if (!station.RevisionsAsOffered || (answers.revision >= 0 && answers.revision <= 11)) break;
        dialogs.MessageBox("Board Revision: '" + Trimmed(*revision) +
                           std::string(prompts::kRevisionNotOffered));
    }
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

// The model as the load question names it: the name chosen, or its code when none was.
std::string ModelShown(std::string_view name, const NonVolRecord& entry) {
    if (!name.empty()) return std::string(name);
    return "model " + Decimal(entry.Model);
}

OperationResult OfferLoad(Station& station, std::string_view model, const UnitAnswers& answers) {
    const std::string question =
        prompts::LoadConfirm(ModelShown(model, station.ModelRecord), answers.serialNumber,
                             answers.revision, station.BoardSlot);
    if (!station.dialogs.AskYesNo({QuestionId::LoadOffer, question, "Load NonVol", false})) {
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
    if (found) station.ModelName = std::string(text);
    const NonVolRecord& entry = station.ModelRecord;

    // Every question comes before any box changes, so a Cancel leaves the boxes as they were.
    std::optional<UnitAnswers> answers;
    try {
        answers = AskUnitAnswers(station, entry);
    } catch (const ConversionError& error) {
        return Refusal(station.dialogs, error.what());
    }
    if (!answers) {
        OperationResult cancelled;
        cancelled.verdict = Verdict::Cancelled;
        return cancelled;
    }
    ShowPreparedRecord(station.form, entry, *answers);
    OperationResult result = OfferLoad(station, found ? text : std::string_view(), *answers);
    // The load refuses a box only before it writes anything; this run's handler says why.
    if (result.verdict == Verdict::Refused) return Refusal(station.dialogs, result.refusal);
    return result;
}

}  // namespace telk
