#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "nonvol/PackedDate.h"
#include "station/Revision.h"

namespace telk {

/// The application title; a box given no title of its own (an empty title) shows it.
inline constexpr std::string_view kAppTitle = "TELK Non-Vol Programmer";

/// What a question asks, whatever its words: a front end that answers without anyone at the
/// screen (the command line, the tests) knows a question by this and never by its text.
enum class QuestionId {
    Address,         ///< the carrier's bus address
    BoardSlot,       ///< the slot of the board under test
    SerialNumber,    ///< the serial number of the board being prepared
    Revision,        ///< its board revision
    RelayCount,      ///< the relays fitted to a 430 board
    TwoSwitches,     ///< whether a 710 board has two optical switches
    SwitchInputs,    ///< the inputs of optical switch `item` (1 or 2)
    SwitchOutputs,   ///< the outputs of optical switch `item` (1 or 2)
    PrismCount,      ///< the prism switches fitted to a 714 board
    PrismType,       ///< the type of prism switch `item` (1 to 6)
    LoadOffer,       ///< whether to load the prepared record now
    LoadConfirm,     ///< whether to load the record the boxes show (Load Non-Vol Data)
    EraseOdometers,  ///< whether to erase the relay odometers after a load
    /// The same, after a load whose download failed: the board may not hold the new record,
    /// so an unattended answer keeps the counts.
    EraseOdometersAfterFailedLoad,
    /// Whether to write a serial number that another board was given before.
    DuplicateSerial,
};

/// An input box: what it asks and the words it asks in.
struct InputQuestion {
    QuestionId id;
    std::string_view prompt;
    std::string_view title;  ///< empty: the application title
    std::string_view defaultText;
    /// Which switch a question about one of several switches means (1 for the only switch of a
    /// one-switch board); 0 for the other questions.
    int item = 0;
};

/// A message box with Yes and No.
struct YesNoQuestion {
    QuestionId id;
    std::string_view text;
    std::string_view title;  ///< empty: the application title
    /// The answer Enter gives: the button a technician confirms without reading.
    bool defaultYes = true;
};

/// What a message box reports, so a window can show it with the matching icon.
enum class MessageKind {
    Plain,        ///< a step done or a note
    Information,  ///< a check that passed
    Critical,     ///< a driver call that failed, or a write refused
    /// A read-back check that failed: a window makes its box need a deliberate answer (Enter
    /// alone, as a scanner sends it, does not close it).
    CheckFailed,
};

/// Every modal question and message of the program. Texts are Windows-1252 bytes; lines are
/// separated by CR LF. An empty title means the application title.
class Dialogs {
public:
    virtual ~Dialogs() = default;
    /// Input box with OK and Cancel; Cancel gives empty text.
    virtual std::string InputBox(const InputQuestion& question) = 0;
    /// The same box, telling Cancel (nothing) from OK on an empty answer (an empty text).
    /// A front end that cannot tell them apart gives nothing for both, as this one does.
    virtual std::optional<std::string> InputBoxOrCancel(const InputQuestion& question) {
        std::string answer = InputBox(question);
        if (answer.empty()) return std::nullopt;
        return answer;
    }
    /// Message box with the OK button.
    virtual void MessageBox(std::string_view text, std::string_view title = {},
                            MessageKind kind = MessageKind::Plain) = 0;
    /// Message box with Yes and No; true for Yes.
    virtual bool AskYesNo(const YesNoQuestion& question) = 0;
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
