#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "station/Ports.h"

namespace telk {

/// The answers the command line gives to the program's questions, taken from its flags. An
/// answer left empty (nullopt, or a list shorter than the switches asked about) takes the
/// question's own default, as pressing OK would.
struct CliAnswers {
    std::string address = "17";
    std::int32_t slot = 1;
    std::optional<std::int32_t> serialNumber;
    std::optional<std::int32_t> revision;
    std::optional<std::int32_t> relays;
    bool twoSwitches = false;
    std::vector<std::int32_t> inputs;
    std::vector<std::int32_t> outputs;
    std::vector<std::int32_t> prismTypes;
    bool eraseOdometers = false;
    /// --allow-duplicate-serial: write a serial number another board was given before.
    bool allowDuplicateSerial = false;
};

/// The Dialogs port of the command line: answers every question by its identifier from
/// CliAnswers. Messages are not kept: each command prints from the result its operation
/// returns.
///
/// An input question asked a second time in one run, as after "Incorrect value, Retry Again",
/// gets Cancel, so a refused answer ends the run instead of being given again and again.
class CliDialogs final : public Dialogs {
public:
    explicit CliDialogs(CliAnswers answers) : m_answers(std::move(answers)) {}

    std::string InputBox(const InputQuestion& question) override;
    void MessageBox(std::string_view, std::string_view, MessageKind) override {}
    bool AskYesNo(const YesNoQuestion& question) override;
    /// Whether a serial number given to another board was refused for want of
    /// --allow-duplicate-serial, so that the refusal can name the option.
    bool DeclinedDuplicateSerial() const { return m_declinedDuplicate; }
    /// Cancelled: the command line names its report file with --report and writes it itself.
    std::optional<std::string> SaveFileName(std::string_view, std::string_view,
                                            std::string_view) override {
        return std::nullopt;
    }

private:
    std::optional<std::string> Answer(const InputQuestion& question) const;

    CliAnswers m_answers;
    std::set<std::pair<QuestionId, int>> m_asked;
    bool m_declinedDuplicate = false;
};

}  // namespace telk
