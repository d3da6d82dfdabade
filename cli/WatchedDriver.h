#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "driver/Driver.h"

namespace telk {

/// Passes every call to another driver and keeps the status of each kind of board call and
/// the counts of the last odometer read. The operations keep only the latest status of all,
/// and a later call overwrites an earlier failure; the command line needs to know which call
/// failed to name it and choose its exit status.
class WatchedDriver final : public Driver {
public:
    explicit WatchedDriver(Driver& inner) : m_inner(inner) {}

    /// Statuses since the last Forget; nothing for a call that was not made.
    struct Seen {
        std::optional<Status> read;
        std::optional<Status> download;
        std::optional<Status> getOdometers;
        std::optional<Status> resetOdometers;
        /// The counts of relays 1 to n of the last odometer read.
        std::vector<std::int32_t> odometers;
    };
    const Seen& Calls() const { return m_seen; }
    void Forget() { m_seen = {}; }

    Status Init(const std::string& resource, std::int16_t idQuery, std::int16_t reset,
                std::uint32_t& session) override;
    Status Close(std::uint32_t session) override;
    Status ReadNonvol(std::uint32_t session, std::int16_t slot, NonVolImage& image) override;
    Status DownloadNonvol(std::uint32_t session, std::int16_t slot, NonVolImage& image) override;
    Status GetOdometers(std::uint32_t session, std::int16_t slot, std::int32_t count,
                        std::int32_t* counts, std::int32_t& countRef) override;
    Status ResetOdometers(std::uint32_t session, std::int16_t slot, std::int32_t& count) override;
    std::string ErrorMessage(std::uint32_t session, Status status) override;

private:
    Driver& m_inner;
    Seen m_seen;
};

}  // namespace telk
