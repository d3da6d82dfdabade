#pragma once

#include <filesystem>

#include "platform/FileLock.h"

namespace telk {

/// The lock of a bench file, held for the life of the object: whoever changes a bench takes it
/// before reading the file and keeps it until the changed bench has been renamed into place,
/// so that processes sharing a bench (the window, command lines, the simulator library) never
/// write back a bench another one has changed meanwhile. The lock file lies beside the bench
/// (beside its target, for a symlink); taking the lock also removes the temporary files a
/// killed writer left there. Throws BenchFileError naming the bench.
class BenchLock {
public:
    explicit BenchLock(const std::filesystem::path& benchFile);

private:
    FileLock m_lock;
};

}  // namespace telk
