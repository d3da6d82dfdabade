/*
 * Simulates a carrier over a bench file that every call reads again; in memory it keeps only open
 * sessions, the fault statuses it has seen and the last bench error. Each board call goes through
 * FindBoard, which checks the session and slot, loads the bench (taking the BenchLock first for a
 * change) and records the board's faults. A change edits that loaded copy and hands it to Save
 * while the caller's lock is still alive.
 */
#include "simulator/SimulatedCarrier.h"

#include <utility>

#include "nonvol/Cp1252.h"

namespace telk {
namespace {

// A negative int16 fails the first test, so both -1 and 6 are refused.
bool ValidSlot(std::int16_t slot) {
    return slot >= 0 && static_cast<std::size_t>(slot) < kSlotCount;
}

// Zero means no fault and is never added; the set is what lets ErrorMessage recognise a simulated
// fault.
void AddFaults(const BoardState& board, std::set<Status>& statuses) {
    for (const Status fault : {board.faults.read, board.faults.download, board.faults.getOdometers,
                               board.faults.resetOdometers}) {
        if (fault != 0) {
            statuses.insert(fault);
        }
    }
}

}  // namespace

SimulatedCarrier::SimulatedCarrier(std::filesystem::path benchFile)
    : m_benchFile(std::move(benchFile)) {
    // Read once now so that a broken bench file stops the program at the start, not at the
    // first board call.
    LoadBench(m_benchFile);
}

Status SimulatedCarrier::Init(const std::string& resource, std::int16_t /*idQuery*/,
                              std::int16_t /*reset*/, std::uint32_t& session) {
    // Zeroed first so every failure hands back 0, since handles start at 1.
    session = 0;
    Bench bench;
    try {
        bench = LoadBench(m_benchFile);
    } catch (const BenchFileError& error) {
        // Kept so ErrorMessage can give this path and reason for kStatusBenchFile.
        m_lastBenchError = error.what();
        return kStatusBenchFile;
    }
    // The address is read at each Init, so an edited address affects only later Inits; sessions
    // already open stay open.
    if (resource != ResourceName(bench.address)) {
        return kStatusResourceNotFound;
    }
    session = m_nextSession++;
    m_openSessions.insert(session);
    return 0;
}

Status SimulatedCarrier::Close(std::uint32_t session) {
    // erase returns 0 for an unknown or already closed handle.
    if (m_openSessions.erase(session) == 0) {
        return kStatusInvalidSession;
    }
    return 0;
}

Status SimulatedCarrier::CheckSession(std::uint32_t session) const {
    return m_openSessions.contains(session) ? 0 : kStatusInvalidSession;
}

Status SimulatedCarrier::FindBoard(std::uint32_t session, std::int16_t slot, Bench& bench,
                                   BoardState*& board, std::optional<BenchLock>* lock) {
    board = nullptr;
    if (const Status status = CheckSession(session); status != 0) {
        return status;
    }
    if (!ValidSlot(slot)) {
        return kStatusInvalidSlot;
    }
    try {
        // Locking before the read keeps other processes from changing the file between this read
        // and the caller's Save.
        if (lock) lock->emplace(m_benchFile);
        bench = LoadBench(m_benchFile);
    } catch (const BenchFileError& error) {
        m_lastBenchError = error.what();
        return kStatusBenchFile;
    }
    // The pointer points into the caller's Bench and is valid only while that object lives
    // unchanged.
    auto& state = bench.slots[static_cast<std::size_t>(slot)];
    if (!state) {
        return kStatusEmptySlot;
    }
    // Recorded even when this call will not return them.
    AddFaults(*state, m_faultStatuses);
    board = &*state;
    return 0;
}

Status SimulatedCarrier::Save(const Bench& bench) {
    try {
        SaveBench(m_benchFile, bench);
    } catch (const BenchFileError& error) {
        m_lastBenchError = error.what();
        return kStatusBenchFile;
    }
    return 0;
}

Status SimulatedCarrier::ReadNonvol(std::uint32_t session, std::int16_t slot, NonVolImage& image) {
    Bench bench;
    BoardState* board = nullptr;
    if (const Status status = FindBoard(session, slot, bench, board); status != 0) {
        return status;
    }
    // The read fault is returned before the copy, leaving `image` as passed.
    if (board->faults.read != 0) {
        return board->faults.read;
    }
    image = board->image;
    return 0;
}

Status SimulatedCarrier::DownloadNonvol(std::uint32_t session, std::int16_t slot,
                                        NonVolImage& image) {
    std::optional<BenchLock> lock;
    Bench bench;
    BoardState* board = nullptr;
    if (const Status status = FindBoard(session, slot, bench, board, &lock); status != 0) {
        return status;
    }
    if (board->faults.download != 0) {
        return board->faults.download;
    }
    // Success without a Save, so the file keeps the old image.
    if (board->faults.ignoreWrites) {
        return 0;
    }
    board->image = image;
    // The names were checked when the bench was read, so this cannot throw.
    AlterImage(board->faults.alterOnWrite, board->image);
    // The lock in `lock` is released only when this function returns, after the write.
    return Save(bench);
}

Status SimulatedCarrier::GetOdometers(std::uint32_t session, std::int16_t slot, std::int32_t count,
                                      std::int32_t* counts, std::int32_t& countRef) {
    Bench bench;
    BoardState* board = nullptr;
    if (const Status status = FindBoard(session, slot, bench, board); status != 0) {
        return status;
    }
    if (board->faults.getOdometers != 0) {
        return board->faults.getOdometers;
    }
    // A count of 0 with a null buffer writes nothing and succeeds.
    if (count < 0 || (count > 0 && counts == nullptr)) {
        return kStatusInvalidCount;
    }
    const auto wanted = static_cast<std::size_t>(count);
    for (std::size_t relay = 0; relay < wanted; ++relay) {
        // Odometers {5, 7} with count 4 give counts {5, 7, 0, 0}.
        counts[relay] = relay < board->odometers.size() ? board->odometers[relay] : 0;
    }
    countRef = count;
    return 0;
}

Status SimulatedCarrier::ResetOdometers(std::uint32_t session, std::int16_t slot,
                                        std::int32_t& /*count*/) {
    std::optional<BenchLock> lock;
    Bench bench;
    BoardState* board = nullptr;
    if (const Status status = FindBoard(session, slot, bench, board, &lock); status != 0) {
        return status;
    }
    if (board->faults.resetOdometers != 0) {
        return board->faults.resetOdometers;
    }
    // Relays that are not listed already read as 0, so zeroing the list in place is enough.
    for (std::int32_t& odometer : board->odometers) {
        odometer = 0;
    }
    return Save(bench);
}

std::string SimulatedCarrier::ErrorMessage(std::uint32_t /*session*/, Status status) {
    switch (status) {
        case 0:
            return "No error";
        case kStatusInvalidSession:
        case kStatusResourceNotFound:
        case kStatusInvalidSlot:
        case kStatusEmptySlot:
        case kStatusInvalidCount:
            return OwnStatusText(status);
        case kStatusBenchFile:
            // A driver's text is Windows-1252; the path in the bench's message is UTF-8.
            return m_lastBenchError.empty() ? OwnStatusText(status)
                                            : Utf8ToCp1252Lossy(m_lastBenchError);
        default:
            break;
    }
    // A fault of the bench gets its text even when the call that returned it ran before the
    // file was edited, or in no call of this object yet.
    try {
        for (const auto& board : LoadBench(m_benchFile).slots) {
            if (board) {
                AddFaults(*board, m_faultStatuses);
            }
        }
    } catch (const BenchFileError&) {
        // The statuses already seen still have their texts.
    }
    // Statuses stay in the set after the bench drops them, so a fault removed from the file still
    // gets the simulated-fault text.
    if (m_faultStatuses.contains(status)) {
        return "Simulated fault (status " + StatusHex(status) + ")";
    }
    return "Unknown status " + StatusHex(status);
}

}  // namespace telk
