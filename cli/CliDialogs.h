#pragma once

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "station/Ports.h"
#include "station/Questions.h"

namespace telk {

/// The answers the command line gives to the program's questions, taken from its flags. An
/// input answer left empty (nullopt) takes the question's own default, as pressing OK would.
struct CliAnswers {
    std::string address = "17";
    std::string slot = "1";
    std::optional<std::string> serialNumber;
    std::optional<std::string> revision;
    std::optional<std::string> relays;
    bool twoSwitches = false;
    std::vector<std::string> inputs;
    std::vector<std::string> outputs;
    std::vector<std::string> prismTypes;
    bool eraseOdometers = false;
};

/// A message box the core showed: its text and title, Windows-1252 bytes as given.
struct CollectedMessage {
    std::string text;
    std::string title;
};

/// The Dialogs port of the command line: answers every question it knows from CliAnswers and
/// keeps the message boxes so that the command decides what to print.
///
/// A question it does not know is recorded as unanswered and gets Cancel (empty text, or No):
/// the command treats that as a fault of the program. A question asked a second time in one
/// run, as after "Incorrect value, Retry Again", gets Cancel too, so a refused answer ends the
/// run instead of being given again and again.
class CliDialogs final : public Dialogs {
public:
    explicit CliDialogs(CliAnswers answers);

    std::string InputBox(std::string_view prompt, std::string_view title,
                         std::string_view defaultText) override;
    void MessageBox(std::string_view text, std::string_view title) override;
    bool AskYesNo(std::string_view text, std::string_view title) override;
    std::optional<std::string> SaveFileName(std::string_view filter, std::string_view folder,
                                            std::string_view previousName) override;

    /// The message boxes shown since the last TakeMessages, oldest first.
    std::vector<CollectedMessage> TakeMessages();
    /// Questions this class has no answer for, in the order they came.
    const std::vector<std::string>& Unanswered() const { return m_unanswered; }
    /// Whether a question was asked since the last Forget.
    bool WasAsked(std::string_view prompt) const;
    /// Starts a new run: every question may be answered once more.
    void Forget() { m_asked.clear(); }

private:
    std::optional<std::optional<std::string>> InputAnswer(std::string_view prompt) const;

    CliAnswers m_answers;
    std::vector<CollectedMessage> m_messages;
    std::vector<std::string> m_unanswered;
    std::set<std::string, std::less<>> m_asked;
};

}  // namespace telk
