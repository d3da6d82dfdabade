#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "driver/Driver.h"
#include "nonvol/NonVolImage.h"
#include "nonvol/NonVolRecord.h"
#include "station/WriteJournal.h"

namespace telk {

/// "PASS", "FAIL", ...: how a verdict is named in a result a program reads.
std::string_view VerdictName(Verdict verdict);

/// What an operation did, as a value: the front ends print from it, and nobody has to
/// reconstruct it from the texts the technician was shown.
struct OperationResult {
    Verdict verdict = Verdict::Done;
    /// Every driver call made, in order, with its status.
    std::vector<DriverCallStatus> calls;
    /// The record downloaded to the board, when a download was made.
    std::optional<NonVolRecord> written;
    /// The record a successful read returned.
    std::optional<NonVolRecord> readBack;
    /// The same read as the board gave it, its padding bytes included.
    std::optional<NonVolImage> readBackImage;
    /// The counts of relays 1 to n when the odometers were read, as the driver left them even
    /// when its call failed (the window lists them all the same).
    std::optional<std::vector<std::int32_t>> odometers;
    /// The differences of a check, one line each without its line end; empty on PASS.
    std::vector<std::string> differences;
    /// Why the input was refused (Verdict::Refused): the conversion failure's text.
    std::string refusal;
    /// Refused because the journal could not be written, not because of an answer or a box.
    bool untraced = false;
    /// Refused because the board's present record, or the relay odometers an erase would
    /// clear, could not be read first (nor kept in the journal); `refusal` says so, with the
    /// failed call's status.
    bool boardUnread = false;
    /// Why the journal could not be written, when it could not: the file and the reason, UTF-8.
    std::string journalFailure;

    /// Records a driver call.
    void Called(DriverFunction function, Status status) { calls.push_back({function, status}); }
    /// The status of the last call of `function`; nothing when it was not made.
    std::optional<Status> StatusOf(DriverFunction function) const;
    /// The first call that failed, leaving out those in `ignored`.
    std::optional<DriverCallStatus> FirstFailure(
        std::initializer_list<DriverFunction> ignored = {}) const;
    /// Takes in what a step of this operation did: its calls after these, and the records and
    /// counts it found. The verdict stays this result's own.
    void Append(const OperationResult& step);
};

}  // namespace telk
