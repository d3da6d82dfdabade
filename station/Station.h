#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "driver/Driver.h"
#include "nonvol/NonVolRecord.h"
#include "station/Form.h"
#include "station/Ports.h"
#include "station/WriteJournal.h"

namespace telk {

/// The process-wide state of the program and the ports it talks through. One Station lives
/// for the whole run; every operation takes it.
struct Station {
    Station(Driver& driverPort, Dialogs& dialogsPort, Waiter& waiterPort, Clock& clockPort)
        : driver(driverPort), dialogs(dialogsPort), waiter(waiterPort), clock(clockPort) {}

    Driver& driver;
    Dialogs& dialogs;
    Waiter& waiter;
    Clock& clock;

    std::uint32_t DriverSession = 0;
    std::int16_t BoardSlot = 0;
    std::string ResourceName;
    /// What the address and slot questions of Init offer first (the station file's carrier).
    std::string DefaultAddress = "17";
    std::int16_t DefaultSlot = 1;
    Status LastStatus = 0;
    Status InitStatus = 0;
    /// Whether the last Init opened a session that has not been closed since.
    bool SessionOpen = false;

    NonVolRecord ModelRecord;
    /// The name chosen in the model list that filled ModelRecord; empty before the first.
    std::string ModelName;
    /// The revision question takes only the revisions its prompt offers (0 to 11, Rev.X to
    /// Rev.K), as a window asks it; otherwise any revision a board's byte can hold.
    bool RevisionsAsOffered = false;
    NonVolRecord ReadRecord;
    NonVolRecord LoadRecord;
    /// Report of the last successful read, CR LF line ends, Windows-1252 bytes.
    std::string ReportText;
    /// The name chosen at the previous Save To File.
    std::string ReportFileName;

    Form form;

    /// Where every board write is traced before and after it; none keeps no trace.
    WriteJournal* journal = nullptr;
    /// The locks that keep other programs off a board while it is written; none locks nothing.
    BoardLocks* locks = nullptr;

    /// True while an operation runs; the front ends refuse new commands meanwhile.
    bool busy = false;
};

/// Shows a driver call's failure in a message box: the caption and the status in hexadecimal,
/// then on a line of its own the driver's text for that status.
void ShowDriverFailure(Station& station, std::string_view caption, Status status);

/// Marks the station busy while it lives and restores the previous state however the work
/// ends, so a nested run (a load started by the model selection) leaves it set.
class BusyGuard {
public:
    explicit BusyGuard(Station& station) : m_station(station), m_previous(station.busy) {
        m_station.busy = true;
    }
    ~BusyGuard() { m_station.busy = m_previous; }
    BusyGuard(const BusyGuard&) = delete;
    BusyGuard& operator=(const BusyGuard&) = delete;

private:
    Station& m_station;
    bool m_previous;
};

}  // namespace telk
