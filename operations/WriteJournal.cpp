#include "operations/WriteJournal.h"

namespace telk {

std::optional<OperationResult> BeginWrite(Station& station, const BoardWrite& write) {
    if (!station.journal) return std::nullopt;
    const std::optional<std::string> failure = station.journal->Begin(station, write);
    if (!failure) return std::nullopt;
    OperationResult refused;
    refused.verdict = Verdict::Refused;
    refused.untraced = true;
    refused.refusal = "Nothing was written to the board: " + *failure;
    refused.journalFailure = *failure;
    return refused;
}

void FinishWrite(Station& station, OperationResult& result) {
    if (!station.journal) return;
    const std::optional<std::string> failure = station.journal->Finish(result);
    if (!failure) return;
    result.journalFailure = *failure;
    station.dialogs.MessageBox(
        "The board was written, but its journal entry could not be "
        "ended: " +
            *failure,
        {}, MessageKind::Critical);
}

}  // namespace telk
