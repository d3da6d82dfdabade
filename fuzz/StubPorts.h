#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "station/Ports.h"

namespace telk::fuzz {

/// Dialogs that take every default: an input box its default text, a Yes/No box No, a save
/// dialog Cancel. Counts the OK boxes so a target can tell whether one was shown.
class DefaultDialogs final : public Dialogs {
public:
    std::string InputBox(std::string_view, std::string_view,
                         std::string_view defaultText) override {
        return std::string(defaultText);
    }
    void MessageBox(std::string_view, std::string_view) override { ++messages; }
    bool AskYesNo(std::string_view, std::string_view) override { return false; }
    std::optional<std::string> SaveFileName(std::string_view, std::string_view,
                                            std::string_view) override {
        return std::nullopt;
    }
    int messages = 0;
};

/// Returns at once: no fuzz run should sleep.
class NoWaiter final : public Waiter {
public:
    void WaitTicks(std::int32_t) override {}
};

/// Always the same day, so a run does not depend on when it ran.
class FixedDay final : public Clock {
public:
    CivilDate Today() override { return {2024, 7, 9}; }
};

}  // namespace telk::fuzz
