/*
 * Names verdicts for program-readable output and answers questions about an operation's recorded
 * driver calls. StatusOf gives a function's last status, FirstFailure gives the earliest nonzero
 * status outside an ignore list, and Append merges a step's calls in order.
 */
#include "operations/OperationResult.h"

#include <algorithm>

namespace telk {

std::string_view VerdictName(Verdict verdict) {
    switch (verdict) {
        case Verdict::Done:
            return "DONE";
        case Verdict::Pass:
            return "PASS";
        case Verdict::Fail:
            return "FAIL";
        case Verdict::DriverFailure:
            return "DRIVER FAILURE";
        case Verdict::Cancelled:
            return "CANCELLED";
        case Verdict::Refused:
            return "REFUSED";
    }
    // A value no case names falls out of the switch and gets an empty name.
    return {};
}

std::optional<Status> OperationResult::StatusOf(DriverFunction function) const {
    // Walks backwards so that a function called twice, such as a second ReadNonvol into the other
    // pattern, reports its later status.
    for (auto call = calls.rbegin(); call != calls.rend(); ++call)
        if (call->function == function) return call->status;
    return std::nullopt;
}

std::optional<DriverCallStatus> OperationResult::FirstFailure(
    std::initializer_list<DriverFunction> ignored) const {
    for (const DriverCallStatus& call : calls) {
        if (call.status == 0) continue;
        if (std::find(ignored.begin(), ignored.end(), call.function) != ignored.end()) continue;
        return call;
    }
    return std::nullopt;
}

void OperationResult::Append(const OperationResult& step) {
    calls.insert(calls.end(), step.calls.begin(), step.calls.end());
    // Only values the step holds replace this result's, so a step that found nothing never clears
    // what an earlier step recorded.
    if (step.written) written = step.written;
    if (step.readBack) readBack = step.readBack;
    if (step.readBackImage) readBackImage = step.readBackImage;
    if (step.odometers) odometers = step.odometers;
}

}  // namespace telk
