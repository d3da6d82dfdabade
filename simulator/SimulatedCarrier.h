#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string>

#include "driver/Driver.h"
#include "driver/Status.h"
#include "simulator/BenchFile.h"
#include "simulator/BenchLock.h"

namespace telk {

/// The carrier simulated in a bench file (six slots, boards with a 132-byte memory, relay
/// odometers and injectable faults).
///
/// The file is read on construction (a missing file is the default bench; an unreadable one
/// throws BenchFileError) and read again at every call, so a technician editing it while the
/// program runs, or a test, sees the change at the next call. Every change (a download, an
/// odometer reset) holds the bench's lock from its read to its write, so processes sharing the
/// bench keep each other's changes, and writes the file whole and renames it into place.
/// Sessions live in this object only.
///
/// Its statuses are the simulator's of OwnStatus (driver/Status.h), each with its text from
/// ErrorMessage; a bench file's names the path and the reason (Windows-1252, as every driver
/// text; '?' for a character of the path it cannot hold). A fault configured in the bench
/// returns the configured status instead.
class SimulatedCarrier final : public Driver {
public:
    explicit SimulatedCarrier(std::filesystem::path benchFile);

    /// Opens only "VXI0::" + address + "::INSTR"; session handles count up from 1.
    Status Init(const std::string& resource, std::int16_t idQuery, std::int16_t reset,
                std::uint32_t& session) override;
    /// Closing a session that is not open returns kStatusInvalidSession and does nothing else.
    Status Close(std::uint32_t session) override;
    Status ReadNonvol(std::uint32_t session, std::int16_t slot, NonVolImage& image) override;
    /// Stores the image, then applies the board's alterOnWrite fields, then saves the bench.
    Status DownloadNonvol(std::uint32_t session, std::int16_t slot, NonVolImage& image) override;
    /// Writes exactly counts[0..count-1] (relays not listed in the bench count 0) and sets
    /// countRef to count.
    Status GetOdometers(std::uint32_t session, std::int16_t slot, std::int32_t count,
                        std::int32_t* counts, std::int32_t& countRef) override;
    /// Sets every listed odometer to 0, keeping the list's length; `count` is left as given.
    Status ResetOdometers(std::uint32_t session, std::int16_t slot, std::int32_t& count) override;
    /// A text for every status: "No error" for 0, the carrier's own statuses, "Simulated fault
    /// (status BFFF0015)" for a fault of the bench, and a generic text naming any other.
    std::string ErrorMessage(std::uint32_t session, Status status) override;

    /// The bench file this carrier keeps its boards in.
    const std::filesystem::path& BenchPath() const { return m_benchFile; }

private:
    Status CheckSession(std::uint32_t session) const;
    /// Reads the bench and finds the board; on failure returns its status and leaves `board`
    /// null. Given `lock`, the bench is locked first for a change, and stays locked while
    /// `lock` holds it.
    Status FindBoard(std::uint32_t session, std::int16_t slot, Bench& bench, BoardState*& board,
                     std::optional<BenchLock>* lock = nullptr);
    Status Save(const Bench& bench);

    std::filesystem::path m_benchFile;
    std::set<std::uint32_t> m_openSessions;
    std::uint32_t m_nextSession = 1;
    std::set<Status> m_faultStatuses;
    std::string m_lastBenchError;
};

}  // namespace telk
