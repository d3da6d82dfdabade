#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "nonvol/PackedDate.h"

namespace telk {

/// The application title; a box given no title of its own (an empty title) shows it.
inline constexpr std::string_view kAppTitle = "TELK Non-Vol Programmer";
/// The revision that ends the window title and stands in the About box.
inline constexpr std::string_view kRevision = "1.49.01";

/// Every modal question and message of the program. Texts are Windows-1252 bytes; lines are
/// separated by CR LF. An empty title means the application title.
class Dialogs {
public:
    virtual ~Dialogs() = default;
    /// Input box with OK and Cancel; Cancel gives empty text.
    virtual std::string InputBox(std::string_view prompt, std::string_view title,
                                 std::string_view defaultText) = 0;
    /// Message box with the OK button.
    virtual void MessageBox(std::string_view text, std::string_view title = {}) = 0;
    /// Message box with Yes and No; true for Yes.
    virtual bool AskYesNo(std::string_view text, std::string_view title = {}) = 0;
    /// Save-file dialog starting in `folder` with `previousName`; nothing on Cancel.
    /// `filter` is in the form "Text (*.txt)|*.txt". Unlike the other texts, `folder`,
    /// `previousName` and the name returned are file names in UTF-8 (on Linux, the file system's
    /// bytes), not Windows-1252 text: the core opens the returned name as it is.
    virtual std::optional<std::string> SaveFileName(std::string_view filter,
                                                    std::string_view folder,
                                                    std::string_view previousName) = 0;
};

/// The tick-based pause between a write and its read-back.
class Waiter {
public:
    virtual ~Waiter() = default;
    /// Waits for `ticks` ticks of a 1 ms timer while window events are dispatched.
    virtual void WaitTicks(std::int32_t ticks) = 0;
};

/// Today's local date.
class Clock {
public:
    virtual ~Clock() = default;
    virtual CivilDate Today() = 0;
};

/// The machine's local calendar date.
class SystemClock final : public Clock {
public:
    CivilDate Today() override;
};

}  // namespace telk
