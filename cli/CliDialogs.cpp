#include "cli/CliDialogs.h"

#include <cstddef>
#include <utility>

#include "nonvol/TextNumber.h"

namespace telk {

namespace {

// The answer at `index` of a list flag, or the question's default when the flag gave fewer.
std::optional<std::string> Nth(const std::vector<std::string>& values, std::size_t index) {
    if (index < values.size()) return values[index];
    return std::nullopt;
}

}  // namespace

CliDialogs::CliDialogs(CliAnswers answers) : m_answers(std::move(answers)) {}

std::optional<std::optional<std::string>> CliDialogs::InputAnswer(std::string_view prompt) const {
    using Answer = std::optional<std::string>;
    if (prompt == prompts::kAddress) return Answer{m_answers.address};
    if (prompt == prompts::kSlot) return Answer{m_answers.slot};
    if (prompt == prompts::kSerialNumber) return m_answers.serialNumber;
    if (prompt == prompts::kRevision) return m_answers.revision;
    if (prompt == prompts::kRelays) return m_answers.relays;
    if (prompt == prompts::kTwoSwitches) return Answer{m_answers.twoSwitches ? "1" : "0"};
    if (prompt == prompts::kInputs || prompt == prompts::kInputs1) return Nth(m_answers.inputs, 0);
    if (prompt == prompts::kOutputs || prompt == prompts::kOutputs1)
        return Nth(m_answers.outputs, 0);
    if (prompt == prompts::kInputs2) return Nth(m_answers.inputs, 1);
    if (prompt == prompts::kOutputs2) return Nth(m_answers.outputs, 1);
    if (prompt == prompts::kPrismCount) {
        if (m_answers.prismTypes.empty()) return Answer{};
        return Answer{Decimal(static_cast<std::int64_t>(m_answers.prismTypes.size()))};
    }
    for (int n = 1; n <= 6; ++n) {
        if (prompt == prompts::PrismType(n))
            return Nth(m_answers.prismTypes, static_cast<std::size_t>(n - 1));
    }
    return std::nullopt;
}

std::string CliDialogs::InputBox(std::string_view prompt, std::string_view /*title*/,
                                 std::string_view defaultText) {
    const auto answer = InputAnswer(prompt);
    if (!answer) {
        m_unanswered.emplace_back(prompt);
        return {};
    }
    // A question asked again means the first answer was refused; giving it again would never
    // end, so the run is cancelled instead.
    if (!m_asked.emplace(prompt).second) return {};
    return answer->value_or(std::string(defaultText));
}

void CliDialogs::MessageBox(std::string_view text, std::string_view title) {
    m_messages.push_back({std::string(text), std::string(title)});
}

bool CliDialogs::AskYesNo(std::string_view text, std::string_view /*title*/) {
    m_asked.emplace(text);
    if (text == prompts::kEraseOdometers) return m_answers.eraseOdometers;
    // The offer is declined: the command line runs the full load and check itself, so that
    // the models with fitted options are read back too.
    if (text == prompts::kLoadOffer) return false;
    m_unanswered.emplace_back(text);
    return false;
}

std::optional<std::string> CliDialogs::SaveFileName(std::string_view /*filter*/,
                                                    std::string_view /*folder*/,
                                                    std::string_view /*previousName*/) {
    // The command line names its report file with --report and writes it itself.
    m_unanswered.emplace_back("the save-file dialog");
    return std::nullopt;
}

std::vector<CollectedMessage> CliDialogs::TakeMessages() { return std::exchange(m_messages, {}); }

bool CliDialogs::WasAsked(std::string_view prompt) const {
    return m_asked.find(prompt) != m_asked.end();
}

}  // namespace telk
