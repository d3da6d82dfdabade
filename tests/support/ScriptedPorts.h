#pragma once

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "station/Ports.h"

namespace telk::testing {

/// One box the program showed: its kind, text (prompt), title and default answer; for a
/// question its identifier, for a message its kind.
struct ShownBox {
    enum class Kind { Input, Message, YesNo, SaveFile } kind = Kind::Message;
    std::string text;
    std::string title;
    std::string defaultText;
    std::optional<QuestionId> id;
    int item = 0;
    bool defaultYes = false;
    MessageKind messageKind = MessageKind::Plain;
};

/// Answers every question from a script and records every box it was shown. An input box
/// with no scripted answer takes its default (Cancel when the default is empty); a Yes/No box
/// with none answers No; a save dialog with none is cancelled. A scripted empty answer is OK
/// on an empty box, which InputBoxOrCancel tells from Cancel().
class ScriptedDialogs final : public Dialogs {
public:
    ScriptedDialogs& Answer(std::string text) {
        m_inputs.push_back(std::move(text));
        return *this;
    }
    ScriptedDialogs& Cancel() {
        m_inputs.push_back(std::nullopt);
        return *this;
    }
    ScriptedDialogs& Yes() {
        m_yesNo.push_back(true);
        return *this;
    }
    ScriptedDialogs& No() {
        m_yesNo.push_back(false);
        return *this;
    }
    ScriptedDialogs& SaveAs(std::optional<std::string> name) {
        m_saves.push_back(std::move(name));
        return *this;
    }

    std::string InputBox(const InputQuestion& question) override;
    std::optional<std::string> InputBoxOrCancel(const InputQuestion& question) override;
    void MessageBox(std::string_view text, std::string_view title, MessageKind kind) override;
    bool AskYesNo(const YesNoQuestion& question) override;
    std::optional<std::string> SaveFileName(std::string_view filter, std::string_view folder,
                                            std::string_view previousName) override;

    const std::vector<ShownBox>& Shown() const { return m_shown; }
    /// Texts of the OK message boxes, in order.
    std::vector<std::string> Messages() const;
    /// Prompts of the input boxes, in order.
    std::vector<std::string> Prompts() const;
    void Clear() { m_shown.clear(); }
    /// How many boxes were shown from a thread other than the one that made these dialogs (the
    /// window's, in the window's tests: a box from another thread would be a widget made there).
    int ShownOffItsThread() const { return m_offItsThread; }

    /// Called as each message or Yes/No box is shown, before it is answered: what a test sees
    /// of the program's state while the box is open.
    std::function<void(const ShownBox&)> onShown;

    /// What the last save dialog was given.
    std::string lastFilter, lastFolder, lastPreviousName;

private:
    ShownBox& Show(ShownBox::Kind kind, std::string_view text, std::string_view title);

    std::deque<std::optional<std::string>> m_inputs;
    std::deque<bool> m_yesNo;
    std::deque<std::optional<std::string>> m_saves;
    std::vector<ShownBox> m_shown;
    std::thread::id m_thread = std::this_thread::get_id();
    int m_offItsThread = 0;
};

/// Counts the ticks it was asked to wait, without waiting; `onWait`, when set, runs in the
/// wait (between a load's download and its read-back).
class CountingWaiter final : public Waiter {
public:
    void WaitTicks(std::int32_t ticks) override {
        waits.push_back(ticks);
        if (onWait) onWait();
    }
    std::vector<std::int32_t> waits;
    std::function<void()> onWait;
};

/// A clock that always shows the same day.
class FixedClock final : public Clock {
public:
    explicit FixedClock(CivilDate date = {2020, 3, 15}) : today(date) {}
    CivilDate Today() override { return today; }
    CivilDate today;
};

}  // namespace telk::testing
