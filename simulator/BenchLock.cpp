#include "simulator/BenchLock.h"

#include <system_error>

#include "platform/Utf8Path.h"
#include "simulator/BenchFile.h"

namespace telk {
namespace {

// The bench's folder is made here, not at the first write: the lock file goes in it first.
FileLock LockBeside(const std::filesystem::path& benchFile) {
    try {
        const std::filesystem::path target = WriteTarget(benchFile);
        if (target.has_parent_path()) {
            std::error_code error;
            std::filesystem::create_directories(target.parent_path(), error);
            if (error)
                throw WholeFileError("folder " + PathToUtf8(target.parent_path()) +
                                     " cannot be created: " + error.message());
        }
        return FileLock(LockFileFor(target));
    } catch (const WholeFileError& error) {
        throw BenchFileError("Bench file " + PathToUtf8(benchFile) +
                             " cannot be locked: " + error.what());
    }
}

}  // namespace

BenchLock::BenchLock(const std::filesystem::path& benchFile) : m_lock(LockBeside(benchFile)) {
    try {
        RemoveLeftoverTemporaries(WriteTarget(benchFile));
    } catch (const WholeFileError&) {
        // A link that cannot be followed now fails the write that follows, with its reason.
    }
}

}  // namespace telk
