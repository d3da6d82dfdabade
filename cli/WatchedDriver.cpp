/*
 * Forwards each driver call unchanged to the wrapped driver. The four board calls also store their
 * status in m_seen, one slot per kind of call, so a later call of another kind cannot hide an
 * earlier failure.
 */
#include "cli/WatchedDriver.h"

namespace telk {

Status WatchedDriver::Init(const std::string& resource, std::int16_t idQuery, std::int16_t reset,
                           std::uint32_t& session) {
    return m_inner.Init(resource, idQuery, reset, session);
}

Status WatchedDriver::Close(std::uint32_t session) { return m_inner.Close(session); }

Status WatchedDriver::ReadNonvol(std::uint32_t session, std::int16_t slot, NonVolImage& image) {
    m_seen.read = m_inner.ReadNonvol(session, slot, image);
    return *m_seen.read;
}

Status WatchedDriver::DownloadNonvol(std::uint32_t session, std::int16_t slot, NonVolImage& image) {
    m_seen.download = m_inner.DownloadNonvol(session, slot, image);
    return *m_seen.download;
}

Status WatchedDriver::GetOdometers(std::uint32_t session, std::int16_t slot, std::int32_t count,
                                   std::int32_t* counts, std::int32_t& countRef) {
    m_seen.getOdometers = m_inner.GetOdometers(session, slot, count, counts, countRef);
    // Cleared first, so a read given no buffer or a count of zero leaves an empty list rather than
    // the previous read's counts. Only the first count values are copied, not the extra value the
    // buffer holds.
    m_seen.odometers.clear();
    if (counts != nullptr && count > 0) m_seen.odometers.assign(counts, counts + count);
    return *m_seen.getOdometers;
}

Status WatchedDriver::ResetOdometers(std::uint32_t session, std::int16_t slot,
                                     std::int32_t& count) {
    m_seen.resetOdometers = m_inner.ResetOdometers(session, slot, count);
    return *m_seen.resetOdometers;
}

std::string WatchedDriver::ErrorMessage(std::uint32_t session, Status status) {
    return m_inner.ErrorMessage(session, status);
}

}  // namespace telk
