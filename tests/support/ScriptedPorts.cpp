/*
 * Implements ScriptedDialogs, which records each dialog shown as a ShownBox in m_shown. It answers
 * from queues filled in advance (inputs, yes/no answers and save names), taking the front first.
 * When a queue is empty, a fixed fallback answer applies. Show also counts calls made from a
 * thread other than m_thread. onShown, when set, sees message and yes/no boxes as they are
 * recorded.
 */
#include "support/ScriptedPorts.h"

namespace telk::testing {

ShownBox& ScriptedDialogs::Show(ShownBox::Kind kind, std::string_view text,
                                std::string_view title) {
    // Calls from any thread but m_thread are counted, so a test can find dialogs shown from
    // elsewhere.
    if (std::this_thread::get_id() != m_thread) ++m_offItsThread;
    // Callers fill the rest of the returned box.
    ShownBox& box = m_shown.emplace_back();
    box.kind = kind;
    box.text = text;
    box.title = title;
    return box;
}

std::string ScriptedDialogs::InputBox(const InputQuestion& question) {
    // A cancel becomes the empty string.
    return InputBoxOrCancel(question).value_or(std::string());
}

std::optional<std::string> ScriptedDialogs::InputBoxOrCancel(const InputQuestion& question) {
    ShownBox& box = Show(ShownBox::Kind::Input, question.prompt, question.title);
    box.defaultText = question.defaultText;
    box.id = question.id;
    box.item = question.item;
    // With nothing scripted, the default text is the answer, and an empty default counts as a
    // cancel.
    if (m_inputs.empty()) {
        if (question.defaultText.empty()) return std::nullopt;
        return std::string(question.defaultText);
    }
    // Queued answers are used in order, one per prompt.
    std::optional<std::string> answer = std::move(m_inputs.front());
    m_inputs.pop_front();
    return answer;
}

void ScriptedDialogs::MessageBox(std::string_view text, std::string_view title, MessageKind kind) {
    Show(ShownBox::Kind::Message, text, title).messageKind = kind;
    // m_shown.back() is the message just recorded.
    if (onShown) onShown(m_shown.back());
}

bool ScriptedDialogs::AskYesNo(const YesNoQuestion& question) {
    ShownBox& box = Show(ShownBox::Kind::YesNo, question.text, question.title);
    box.id = question.id;
    box.defaultYes = question.defaultYes;
    if (onShown) onShown(box);
    // An unscripted question is answered no, whatever defaultYes says.
    if (m_yesNo.empty()) return false;
    const bool answer = m_yesNo.front();
    m_yesNo.pop_front();
    return answer;
}

std::optional<std::string> ScriptedDialogs::SaveFileName(std::string_view filter,
                                                         std::string_view folder,
                                                         std::string_view previousName) {
    // The save dialog is recorded with no text or title, with the previous name as its default;
    // the arguments are also kept in the last* fields for direct checks.
    Show(ShownBox::Kind::SaveFile, {}, {}).defaultText = previousName;
    lastFilter = filter;
    lastFolder = folder;
    lastPreviousName = previousName;
    // No scripted name means the dialog was cancelled.
    if (m_saves.empty()) return std::nullopt;
    auto answer = std::move(m_saves.front());
    m_saves.pop_front();
    return answer;
}

std::vector<std::string> ScriptedDialogs::Messages() const {
    std::vector<std::string> texts;
    // Messages keep the order in which they were shown.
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
