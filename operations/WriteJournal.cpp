#include "operations/WriteJournal.h"

#include <algorithm>
#include <cstddef>
#include <stdexcept>
#include <string_view>
#include <tuple>
#include <utility>

#include "nonvol/Cp1252.h"
#include "operations/ReadBoardRecord.h"
#include "operations/RelayOdometers.h"
#include "station/Questions.h"

namespace telk {
namespace {

// The journal speaks UTF-8 (its path above all); the boxes take Windows-1252. A character the
// code page cannot hold is shown as '?', rather than the whole reason being lost.
std::string BoxText(std::string_view utf8) {
    std::string text;
    for (std::size_t pos = 0; pos < utf8.size();) {
        const auto codePoint = DecodeUtf8(utf8, pos);
        const auto byte = codePoint ? UnicodeToCp1252(*codePoint) : std::nullopt;
        text += byte ? static_cast<char>(*byte) : '?';
        if (!codePoint) ++pos;
    }
    return text;
}

OperationResult Untraced(const std::string& reason) {
    OperationResult refused;
    refused.verdict = Verdict::Refused;
    refused.untraced = true;
    refused.refusal = "Nothing was written to the board: " + BoxText(reason);
    refused.journalFailure = reason;
    return refused;
}

// The counts of relays 1 to n that say all the board holds: the record's relays, and every
// relay whose count is not 0 in `counts` or `other`; the counters past them are 0 throughout.
std::size_t CountsKept(std::int32_t relays, const std::vector<std::int32_t>& counts,
                       const std::vector<std::int32_t>& other = {}) {
    std::size_t kept =
        static_cast<std::size_t>(std::clamp<std::int32_t>(relays, 0, kMaxOdometerRelays));
    for (const auto* list : {&counts, &other})
        for (std::size_t i = list->size(); i > kept; --i)
            if ((*list)[i - 1] != 0) {
                kept = i;
                break;
            }
    return std::min(kept, counts.size());
}

}  // namespace

std::optional<std::vector<std::int32_t>> WriteTransaction::ReadCounts(
    std::int32_t relays, std::vector<DriverCallStatus>& calls) {
    // A reset clears every counter the board has, whatever its record says of its relays, so
    // all that a board can have are read; a library that refuses so many is asked for the
    // record's relays instead.
    const auto read = [&](std::int32_t count) {
        std::vector<std::int32_t> counts(static_cast<std::size_t>(count) + 1, 0);
        std::int32_t countRef = count;
        const Status status = m_station.driver.GetOdometers(
            m_station.DriverSession, m_station.BoardSlot, count, counts.data(), countRef);
        calls.push_back({DriverFunction::GetOdometers, status});
        counts.pop_back();  // the spare element the library may write
        return std::make_pair(status, counts);
    };
    auto [status, counts] = read(kMaxOdometerRelays);
    if (status != 0 && relays > 0 && relays < kMaxOdometerRelays)
        std::tie(status, counts) = read(relays);
    // What a failed call left in the array was never read from the board.
    if (status != 0) return std::nullopt;
    return counts;
}

std::optional<OperationResult> WriteTransaction::Start(bool eraseExpected, std::int32_t relays,
                                                       bool force) {
    if (m_station.locks) {
        try {
            m_lock = m_station.locks->Lock(m_station.ResourceName, m_station.BoardSlot);
        } catch (const std::runtime_error& error) {
            return Untraced(error.what());
        }
    }
    // A library that answers success without filling the buffer has read nothing, and must
    // not leave an invented record.
    const ImageRead imageRead = ReadBoardImage(m_station);
    m_write.beforeStatus = imageRead.status;
    m_write.calls.insert(m_write.calls.end(), imageRead.calls.begin(), imageRead.calls.end());
    const bool read = imageRead.Read();
    if (read) m_write.before = imageRead.image;
    if (!read && !force) {
        OperationResult refused;
        refused.verdict = Verdict::Refused;
        refused.boardUnread = true;
        refused.calls = imageRead.calls;
        refused.refusal =
            std::string("Nothing was written to the board: ") + kBoardUnread + ".\r\n" +
            (m_write.beforeStatus != 0
                 ? std::string(captions::kReadFailed) + StatusHex(m_write.beforeStatus) + "\r\n" +
                       m_station.driver.ErrorMessage(m_station.DriverSession, m_write.beforeStatus)
                 : std::string(kNothingRead));
        return refused;
    }
    if (!read) m_write.forced.push_back(std::string("written although ") + kBoardUnread);
    if (eraseExpected) {
        m_write.odometersBefore = ReadCounts(relays, m_write.calls);
        if (m_write.odometersBefore) {
            m_write.odometersBefore->resize(CountsKept(relays, *m_write.odometersBefore));
        } else if (!force) {
            // Counts that were never read cannot be kept: an erase would lose them for good.
            const Status status = m_write.calls.back().status;
            OperationResult refused;
            refused.verdict = Verdict::Refused;
            refused.boardUnread = true;
            refused.calls = m_write.calls;
            refused.refusal = std::string("Nothing was written to the board: ") + kOdometersUnread +
                              ".\r\n" + std::string(captions::kOdometersFailed) +
                              StatusHex(status) + "\r\n" +
                              m_station.driver.ErrorMessage(m_station.DriverSession, status);
            return refused;
        } else {
            m_write.forced.push_back(std::string("erased although ") + kOdometersUnread);
        }
    }
    return std::nullopt;
}

std::optional<OperationResult> WriteTransaction::Begin(BoardWrite write) {
    write.resource = m_station.ResourceName;
    write.slot = m_station.BoardSlot;
    write.before = m_write.before;
    write.beforeStatus = m_write.beforeStatus;
    write.odometersBefore = m_write.odometersBefore;
    write.forced.insert(write.forced.begin(), m_write.forced.begin(), m_write.forced.end());
    write.calls = m_write.calls;
    write.dialogs = &m_station.dialogs;
    m_write = std::move(write);
    if (!m_station.journal) return std::nullopt;
    if (const auto failure = m_station.journal->Begin(m_write)) return Untraced(*failure);
    m_begun = true;
    return std::nullopt;
}

void WriteTransaction::Finish(OperationResult& result) {
    if (!m_begun) return;
    m_begun = false;
    BoardWriteEnd end;
    end.verdict = result.verdict;
    // The record went onto the board and read back whole: the board holds it, whatever failed
    // after, so the entry is a PASS (its serial number given) with that failure beside it.
    const auto later = result.FirstFailure({DriverFunction::GetOdometers});
    if (result.verdict == Verdict::DriverFailure && later && result.written &&
        result.readBackImage && result.differences.empty() &&
        result.StatusOf(DriverFunction::DownloadNonvol) == 0) {
        end.verdict = Verdict::Pass;
        end.laterFailure = later;
    }
    end.readBack = result.readBackImage;
    end.differences = result.differences;
    end.calls = m_write.calls;
    end.calls.insert(end.calls.end(), result.calls.begin(), result.calls.end());
    if (m_write.odometersBefore && result.StatusOf(DriverFunction::ResetOdometers)) {
        const std::vector<std::int32_t>& before = *m_write.odometersBefore;
        if (auto after = ReadCounts(static_cast<std::int32_t>(before.size()), end.calls)) {
            after->resize(std::max(before.size(), CountsKept(0, *after)));
            end.odometersAfter = std::move(after);
        }
    }
    const std::optional<std::string> failure = m_station.journal->Finish(end);
    if (!failure) return;
    result.journalFailure = *failure;
    m_station.dialogs.MessageBox(
        "The board was written, but its journal entry could not be ended: " + BoxText(*failure), {},
        MessageKind::Critical);
}

}  // namespace telk
