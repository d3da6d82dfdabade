#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "station/WriteJournal.h"

namespace telk {

/// The board locks of a machine as lock files (flock; LockFileEx on Windows) in one folder
/// for every program and user (BoardLockFolder), one file for each carrier resource and slot,
/// so that every program writing a board, whatever its journal or driver, takes its turn.
class BoardFileLocks final : public BoardLocks {
public:
    /// `waiting` is told, once for a lock, when another program has held that board for over a
    /// second; the text names the board. With `keepWaiting`, the wait after that ends, and Lock
    /// throws, once it says no; without it, the wait lasts until the other program lets go.
    /// The folder is the machine's, unless `folder` names one; it is found at the first lock.
    explicit BoardFileLocks(std::function<void(const std::string&)> waiting,
                            std::function<bool()> keepWaiting = {},
                            std::optional<std::filesystem::path> folder = std::nullopt);

    /// Throws std::runtime_error naming the lock file (or its folder) and the reason.
    std::unique_ptr<HeldBoardLock> Lock(const std::string& resource, int slot) override;

    /// The lock file of the board in `slot` of the carrier named `resource`. Throws
    /// FolderError when no lock folder can be used.
    std::filesystem::path LockFile(const std::string& resource, int slot);

private:
    std::optional<std::filesystem::path> m_folder;
    std::function<void(const std::string&)> m_waiting;
    std::function<bool()> m_keepWaiting;
};

}  // namespace telk
