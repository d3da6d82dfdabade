/*
 * Reads, lists and clears the board's relay odometers through the station's driver, with the
 * results in an OperationResult. ShowRelayOdometers fills the odometer box and appends a "RELAY
 * ODOM" section to ReportText. EraseAllOdometers and EraseOdometersAlone ask first and then share
 * ResetAllOdometers. EraseOdometersAlone also wraps the reset in a WriteTransaction, so the counts
 * are journaled before and after.
 */
#include "operations/RelayOdometers.h"

#include <cstdint>
#include <string>
#include <vector>

#include "nonvol/TextNumber.h"
#include "operations/WriteJournal.h"
#include "station/Questions.h"

namespace telk {

OperationResult ShowRelayOdometers(Station& station) {
    OperationResult result;
    station.form.SetOdometerText({});
    const std::int32_t relays = station.ReadRecord.MaxRelays;
    // A relay count above kMaxOdometerRelays is refused before any driver call, so the result
    // records no call.
    if (relays > kMaxOdometerRelays) {
        station.dialogs.MessageBox(kTooManyRelays, "ERROR");
        return result;
    }
    // Zero or negative relays list nothing and call nothing; the box stays cleared.
    if (relays < 1) return result;

    // One spare element: the library may write one past the last relay.
    std::vector<std::int32_t> counts(static_cast<std::size_t>(relays) + 1, 0);
    std::int32_t countRef = relays;
    const Status status = station.driver.GetOdometers(station.DriverSession, station.BoardSlot,
                                                      relays, counts.data(), countRef);
    station.LastStatus = status;
    result.Called(DriverFunction::GetOdometers, status);
    if (status != 0) result.verdict = Verdict::DriverFailure;

    // Counts the driver could not read are never listed: zeros would pass for a board's real
    // counts in the box and in a saved report alike.
    if (status != 0) {
        const std::string notRead = std::string(kOdometersNotRead) + " (" +
                                    station.driver.ErrorMessage(station.DriverSession, status) +
                                    ")\r\n";
        station.form.SetOdometerText(notRead);
        station.ReportText += "\r\nRELAY ODOM\r\n" + notRead;
        return result;
    }
    // On success the box opens with the driver's text for status 0, then one line per relay.
    std::string box = station.driver.ErrorMessage(station.DriverSession, status) + "\r\n";
    station.ReportText += "\r\nRELAY ODOM\r\nRelay, Count\r\n";
    // Relays are numbered from 1 but stored from index 0. For example, with 3 relays the report
    // gains "1,c0", "2,c1" and "3,c2", where cN is counts[N].
    for (std::int32_t k = 1; k <= relays; ++k) {
        const std::string relay = Decimal(k);
        const std::string count = Decimal(counts[static_cast<std::size_t>(k - 1)]);
        box += "Relay: " + relay + " | Count: " + count + "\r\n";
        station.ReportText += relay + "," + count + "\r\n";
    }
    station.form.SetOdometerText(std::move(box));
    // Drops the spare element, so result.odometers holds exactly `relays` counts.
    counts.pop_back();  // the spare element
    result.odometers = std::move(counts);
    return result;
}

// Erasing is never the answer Enter gives: the counts cannot be brought back.
bool AskEraseOdometers(Station& station, bool afterFailedLoad) {
    return station.dialogs.AskYesNo(
        {afterFailedLoad ? QuestionId::EraseOdometersAfterFailedLoad : QuestionId::EraseOdometers,
         prompts::kEraseOdometers, "Load NonVol", false});
}

namespace {

OperationResult Cancelled() {
    OperationResult result;
    result.verdict = Verdict::Cancelled;
    return result;
}

}  // namespace

OperationResult ResetAllOdometers(Station& station) {
    OperationResult result;
    // MaxRelays is passed as read, with no kMaxOdometerRelays check here.
    std::int32_t count = station.ReadRecord.MaxRelays;
    const Status status =
        station.driver.ResetOdometers(station.DriverSession, station.BoardSlot, count);
    station.LastStatus = status;
    result.Called(DriverFunction::ResetOdometers, status);
    // A silent failure would let the technician believe the counts were cleared.
    if (status != 0) {
        ShowDriverFailure(station, captions::kEraseFailed, status);
        result.verdict = Verdict::DriverFailure;
    }
    return result;
}

OperationResult EraseAllOdometers(Station& station, bool afterFailedLoad) {
    if (!AskEraseOdometers(station, afterFailedLoad)) return Cancelled();
    return ResetAllOdometers(station);
}

OperationResult EraseOdometersAlone(Station& station, bool force) {
    if (!AskEraseOdometers(station, false)) return Cancelled();
    // Order matters: Start takes the lock and reads the counts, Begin opens the journal entry, and
    // only then is the reset made. Either refusal returns before anything reaches the board.
    WriteTransaction transaction(station);
    if (auto refused = transaction.Start(true, station.ReadRecord.MaxRelays, force))
        return *refused;
    BoardWrite write;
    write.action = WriteAction::EraseOdometers;
    if (auto refused = transaction.Begin(write)) return *refused;
    OperationResult result = ResetAllOdometers(station);
    // Finish reads the odometers again after the reset and closes the journal entry; the lock goes
    // when the transaction ends.
    transaction.Finish(result);
    return result;
}

}  // namespace telk
