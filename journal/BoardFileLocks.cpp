/*
 * Gives each board, named by its carrier resource and slot, a lock file in one shared folder, and
 * holds that file's lock through a HeldFileLock. Lock builds the file name with LockFile, creates
 * the folder, then waits on the lock, with a one-second delay before the `waiting` text is sent.
 * m_folder is found at the first LockFile call and reused after that. Folder and lock failures
 * become std::runtime_error messages that name the board.
 */
#include "journal/BoardFileLocks.h"

#include <chrono>
#include <stdexcept>
#include <system_error>
#include <utility>

#include "journal/Sha256.h"
#include "platform/FileLock.h"
#include "platform/Folders.h"
#include "platform/Utf8Path.h"
#include "platform/WholeFile.h"

namespace telk {
namespace {

// The board stays locked for as long as this object holds its FileLock.
class HeldFileLock final : public HeldBoardLock {
public:
    HeldFileLock(const std::filesystem::path& file, const std::function<void()>& waiting,
                 const std::function<bool()>& keepWaiting)
        : m_lock(file, std::chrono::seconds(1), waiting, keepWaiting) {}

private:
    FileLock m_lock;
};

}  // namespace

BoardFileLocks::BoardFileLocks(std::function<void(const std::string&)> waiting,
                               std::function<bool()> keepWaiting,
                               std::optional<std::filesystem::path> folder)
    : m_folder(std::move(folder)),
      m_waiting(std::move(waiting)),
      m_keepWaiting(std::move(keepWaiting)) {}

std::filesystem::path BoardFileLocks::LockFile(const std::string& resource, int slot) {
    // BoardLockFolder runs only on the first call; a FolderError it throws leaves m_folder empty,
    // so the next call tries again.
    if (!m_folder) m_folder = BoardLockFolder();
    // The resource's letters that every file system takes, for whoever looks in the folder,
    // and its digest, so that two resources never share a file.
    std::string name;
    // Each byte that is not an ASCII letter or digit becomes '_', one per byte of a multibyte
    // character, so "PXI1::5" gives "PXI1__5".
    for (const char c : resource)
        name +=
            (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ? c : '_';
    // Long names are cut to 40 characters; the digest added next still keeps the files of two
    // resources apart.
    if (name.size() > 40) name.resize(40);
    // The result looks like "PXI1__5-<16 hex digits>-slot2.lock".
    name += "-" + Sha256Hex(resource).substr(0, 16) + "-slot" + std::to_string(slot) + ".lock";
    return *m_folder / name;
}

std::unique_ptr<HeldBoardLock> BoardFileLocks::Lock(const std::string& resource, int slot) {
    const std::string board = "the board in slot " + std::to_string(slot) + " of " + resource;
    std::filesystem::path file;
    try {
        file = LockFile(resource, slot);
    } catch (const FolderError& error) {
        throw std::runtime_error("the lock of " + board + " cannot be taken: " + error.what());
    }
    try {
        std::error_code error;
        // A folder error is turned into a WholeFileError so that it reaches the same handler as a
        // failure to take the lock.
        std::filesystem::create_directories(*m_folder, error);
        if (error) throw WholeFileError("its folder cannot be created: " + error.message());
        return std::make_unique<HeldFileLock>(
            file,
            [this, &board, &file] {
                if (m_waiting)
                    m_waiting("Waiting for " + board +
                              ": another program is writing it (its lock is " + PathToUtf8(file) +
                              ")");
            },
            m_keepWaiting);
    } catch (const WholeFileError& error) {
        // If keepWaiting has said no, the failure is reported as a stopped wait rather than as a
        // lock-file error.
        if (m_keepWaiting && !m_keepWaiting())
            throw std::runtime_error("the wait for " + board + " was stopped");
        throw std::runtime_error("the lock of " + board + ", " + PathToUtf8(file) +
                                 ", cannot be taken: " + error.what());
    }
}

}  // namespace telk
