#include "operations/WriteJournal.h"

#include <cstddef>
#include <string_view>

#include "nonvol/Cp1252.h"

namespace telk {
namespace {

// The journal speaks UTF-8 (its path above all); the boxes take Windows-1252. A character the
// code page cannot hold is shown as '?', rather than the whole reason being lost.
std::string BoxText(std::string_view utf8) {
    std::string text;
    for (std::size_t pos = 0; pos < utf8.size();) {
        const auto codePoint = DecodeUtf8(utf8, pos);
        const auto byte = codePoint ? UnicodeToCp1252(*codePoint) : std::nullopt;
        text += byte ? static_cast<char>(*byte) : '?';
        if (!codePoint) ++pos;
    }
    return text;
}

}  // namespace

std::optional<OperationResult> BeginWrite(Station& station, const BoardWrite& write) {
    if (!station.journal) return std::nullopt;
    const std::optional<std::string> failure = station.journal->Begin(station, write);
    if (!failure) return std::nullopt;
    OperationResult refused;
    refused.verdict = Verdict::Refused;
    refused.untraced = true;
    refused.refusal = "Nothing was written to the board: " + BoxText(*failure);
    refused.journalFailure = *failure;
    return refused;
}

void FinishWrite(Station& station, OperationResult& result) {
    if (!station.journal) return;
    const std::optional<std::string> failure = station.journal->Finish(result);
    if (!failure) return;
    result.journalFailure = *failure;
    station.dialogs.MessageBox(
        "The board was written, but its journal entry could not be ended: " + BoxText(*failure), {},
        MessageKind::Critical);
}

}  // namespace telk
