#include "cli/CliDialogs.h"

#include <cstddef>

#include "nonvol/TextNumber.h"

namespace telk {
namespace {

std::optional<std::string> Text(const std::optional<std::int32_t>& value) {
    if (!value) return std::nullopt;
    return Decimal(*value);
}

// The answer for switch `item` (from 1) of a list flag, or the question's default when the
// flag gave fewer.
std::optional<std::string> Nth(const std::vector<std::int32_t>& values, int item) {
    const auto index = static_cast<std::size_t>(item - 1);
    if (item < 1 || index >= values.size()) return std::nullopt;
    return Decimal(values[index]);
}

}  // namespace

std::optional<std::string> CliDialogs::Answer(const InputQuestion& question) const {
    switch (question.id) {
        case QuestionId::Address:
            return m_answers.address;
        case QuestionId::BoardSlot:
            return Decimal(m_answers.slot);
        case QuestionId::SerialNumber:
            return Text(m_answers.serialNumber);
        case QuestionId::Revision:
            return Text(m_answers.revision);
        case QuestionId::RelayCount:
            return Text(m_answers.relays);
        case QuestionId::TwoSwitches:
            return std::string(m_answers.twoSwitches ? "1" : "0");
        case QuestionId::SwitchInputs:
            return Nth(m_answers.inputs, question.item);
        case QuestionId::SwitchOutputs:
            return Nth(m_answers.outputs, question.item);
        case QuestionId::PrismCount:
            if (m_answers.prismTypes.empty()) return std::nullopt;
            return Decimal(static_cast<std::int32_t>(m_answers.prismTypes.size()));
        case QuestionId::PrismType:
            return Nth(m_answers.prismTypes, question.item);
        case QuestionId::LoadOffer:
        case QuestionId::LoadConfirm:
        case QuestionId::EraseOdometers:
        case QuestionId::EraseOdometersAfterFailedLoad:
        case QuestionId::DuplicateSerial:
            break;
    }
    return std::string();  // no input box asks these: Cancel
}

std::string CliDialogs::InputBox(const InputQuestion& question) {
    // A question asked again means the first answer was refused; giving it again would never
    // end, so the run is cancelled instead.
    if (!m_asked.emplace(question.id, question.item).second) return {};
    return Answer(question).value_or(std::string(question.defaultText));
}

bool CliDialogs::AskYesNo(const YesNoQuestion& question) {
    // Only the erase question that follows a load is ever answered Yes, and only when the flag
    // asks for it. After a failed download the board may not hold the record the counts were
    // meant to start with, so they are kept and the command says so. The load offer is
    // declined: the command line runs the full load and check itself, so that the models with
    // fitted options are read back too.
    if (question.id == QuestionId::DuplicateSerial) {
        m_declinedDuplicate = !m_answers.allowDuplicateSerial;
        return m_answers.allowDuplicateSerial;
    }
    return question.id == QuestionId::EraseOdometers && m_answers.eraseOdometers;
}

}  // namespace telk
