#include "operations/RelayOdometers.h"

#include <cstdint>
#include <string>
#include <vector>

#include "nonvol/TextNumber.h"
#include "station/Questions.h"

namespace telk {
namespace {

constexpr std::int32_t kMaxOdometerRelays = 256;

}  // namespace

void ShowRelayOdometers(Station& station) {
    station.form.SetOdometerText({});
    const std::int32_t relays = station.ReadRecord.MaxRelays;
    if (relays > kMaxOdometerRelays) {
        station.dialogs.MessageBox("Max relays > 256. Cannot read odometers!", "ERROR");
        return;
    }
    if (relays < 1) return;

    // One spare element: the library may write one past the last relay.
    std::vector<std::int32_t> counts(static_cast<std::size_t>(relays) + 1, 0);
    std::int32_t countRef = relays;
    const Status status = station.driver.GetOdometers(station.DriverSession, station.BoardSlot,
                                                      relays, counts.data(), countRef);
    station.LastStatus = status;

    // The counts are listed even after a failure, under the driver's own word for it.
    std::string box = station.driver.ErrorMessage(station.DriverSession, status) + "\r\n";
    station.ReportText += "\r\nRELAY ODOM\r\nRelay, Count\r\n";
    for (std::int32_t k = 1; k <= relays; ++k) {
        const std::string relay = Decimal(k);
        const std::string count = Decimal(counts[static_cast<std::size_t>(k - 1)]);
        box += "Relay: " + relay + " | Count: " + count + "\r\n";
        station.ReportText += relay + "," + count + "\r\n";
    }
    station.form.SetOdometerText(std::move(box));
}

void EraseAllOdometers(Station& station) {
    if (!station.dialogs.AskYesNo(prompts::kEraseOdometers, "Load NonVol")) return;
    std::int32_t count = station.ReadRecord.MaxRelays;
    const Status status =
        station.driver.ResetOdometers(station.DriverSession, station.BoardSlot, count);
    station.LastStatus = status;
    // A silent failure would let the technician believe the counts were cleared.
    if (status != 0) ShowDriverFailure(station, captions::kEraseFailed, status);
}

}  // namespace telk
