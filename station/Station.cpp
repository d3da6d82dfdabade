/*
 * Reports a failed driver call in a critical box that the session's driver explains.
 */
#include "station/Station.h"

namespace telk {

void ShowDriverFailure(Station& station, std::string_view caption, Status status) {
    station.dialogs.MessageBox(std::string(caption) + StatusHex(status) + "\r\n" +
                                   station.driver.ErrorMessage(station.DriverSession, status),
                               {}, MessageKind::Critical);
}

}  // namespace telk
