#include "support/ScriptedPorts.h"

namespace telk::testing {

std::string ScriptedDialogs::InputBox(std::string_view prompt, std::string_view title,
                                      std::string_view defaultText) {
    m_shown.push_back({ShownBox::Kind::Input, std::string(prompt), std::string(title),
                       std::string(defaultText)});
    if (m_inputs.empty()) return std::string(defaultText);
    std::string answer = std::move(m_inputs.front());
    m_inputs.pop_front();
    return answer;
}

void ScriptedDialogs::MessageBox(std::string_view text, std::string_view title) {
    m_shown.push_back({ShownBox::Kind::Message, std::string(text), std::string(title), {}});
}

bool ScriptedDialogs::AskYesNo(std::string_view text, std::string_view title) {
    m_shown.push_back({ShownBox::Kind::YesNo, std::string(text), std::string(title), {}});
    if (m_yesNo.empty()) return false;
    const bool answer = m_yesNo.front();
    m_yesNo.pop_front();
    return answer;
}

std::optional<std::string> ScriptedDialogs::SaveFileName(std::string_view filter,
                                                         std::string_view folder,
                                                         std::string_view previousName) {
    m_shown.push_back({ShownBox::Kind::SaveFile, {}, {}, std::string(previousName)});
    lastFilter = filter;
    lastFolder = folder;
    lastPreviousName = previousName;
    if (m_saves.empty()) return std::nullopt;
    auto answer = std::move(m_saves.front());
    m_saves.pop_front();
    return answer;
}

std::vector<std::string> ScriptedDialogs::Messages() const {
    std::vector<std::string> texts;
    for (const auto& box : m_shown)
        if (box.kind == ShownBox::Kind::Message) texts.push_back(box.text);
    return texts;
}

std::vector<std::string> ScriptedDialogs::Prompts() const {
    std::vector<std::string> texts;
    for (const auto& box : m_shown)
        if (box.kind == ShownBox::Kind::Input) texts.push_back(box.text);
    return texts;
}

}  // namespace telk::testing
