#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "station/Ports.h"

/// Ports that need no one at the screen, for the programs that run the core unattended: the
/// fuzz targets and the benchmarks (header-only, as neither links the tests' support library).
namespace telk::testing {

/// Dialogs that need no one: an input box takes its default text, a Yes/No box No (whatever
/// its default, so nothing is loaded or erased unasked), a save dialog Cancel. Counts the boxes and
/// keeps the last message, so a run can tell what was shown.
class DefaultDialogs final : public Dialogs {
public:
    std::string InputBox(const InputQuestion& question) override {
        ++boxes;
        return std::string(question.defaultText);
    }
    void MessageBox(std::string_view text, std::string_view, MessageKind) override {
        ++boxes;
        ++messages;
        lastMessage = text;
    }
    bool AskYesNo(const YesNoQuestion&) override {
        ++boxes;
        return false;
    }
    std::optional<std::string> SaveFileName(std::string_view, std::string_view,
                                            std::string_view) override {
        ++boxes;
        return std::nullopt;
    }
    int boxes = 0;     // of every kind
    int messages = 0;  // OK boxes
    std::string lastMessage;
};

/// Returns at once: an unattended run should not sleep.
class NoWaiter final : public Waiter {
public:
    void WaitTicks(std::int32_t) override {}
};

/// Always the same day, so a run does not depend on when it ran.
class FixedDay final : public Clock {
public:
    explicit FixedDay(CivilDate day = {2024, 7, 9}) : m_day(day) {}
    CivilDate Today() override { return m_day; }

private:
    CivilDate m_day;
};

}  // namespace telk::testing
