#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "station/WriteJournal.h"

namespace telk {

/// The board locks of a station as lock files (flock; LockFileEx on Windows) in the folder
/// "board-locks" beside its journal, one file for each carrier resource and slot, so that every
/// program writing through that journal, whatever its driver, takes its turn on a board.
class BoardFileLocks final : public BoardLocks {
public:
    /// `waiting` is told, once for a lock, when another program has held that board for over a
    /// second; the text names the board. With `keepWaiting`, the wait after that ends, and Lock
    /// throws, once it says no; without it, the wait lasts until the other program lets go.
    BoardFileLocks(const std::filesystem::path& journalFile,
                   std::function<void(const std::string&)> waiting,
                   std::function<bool()> keepWaiting = {});

    /// Throws std::runtime_error naming the lock file and the reason.
    std::unique_ptr<HeldBoardLock> Lock(const std::string& resource, int slot) override;

    /// The lock file of the board in `slot` of the carrier named `resource`.
    std::filesystem::path LockFile(const std::string& resource, int slot) const;

private:
    std::filesystem::path m_folder;
    std::function<void(const std::string&)> m_waiting;
    std::function<bool()> m_keepWaiting;
};

}  // namespace telk
