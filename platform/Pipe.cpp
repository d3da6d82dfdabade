/*
 * Moves an exact number of bytes through a pipe end by looping, because one read or write may move
 * fewer bytes than asked. Each pass shrinks the span by the count the system reports until nothing
 * is left.
 */
#include "platform/Pipe.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>

#include <cerrno>
#endif

namespace telk {

bool ReadFully(std::intptr_t input, std::span<std::uint8_t> into) {
    while (!into.empty()) {
#ifdef _WIN32
        DWORD count = 0;
        if (!ReadFile(reinterpret_cast<HANDLE>(input), into.data(), static_cast<DWORD>(into.size()),
                      &count, nullptr) ||
            count == 0)
            return false;
#else
        const ssize_t count = read(static_cast<int>(input), into.data(), into.size());
        // An interrupted read is retried as it stands. A count of 0 is the end of the input, so a
        // writer that closes early gives false rather than a partial buffer.
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) return false;
#endif
        into = into.subspan(static_cast<std::size_t>(count));
    }
    return true;
}

bool WriteFully(std::intptr_t output, std::span<const std::uint8_t> bytes) {
    while (!bytes.empty()) {
#ifdef _WIN32
        DWORD count = 0;
        if (!WriteFile(reinterpret_cast<HANDLE>(output), bytes.data(),
                       static_cast<DWORD>(bytes.size()), &count, nullptr))
            return false;
#else
        const ssize_t count = write(static_cast<int>(output), bytes.data(), bytes.size());
        // As in ReadFully, an interrupted write is simply tried again.
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) return false;
#endif
        bytes = bytes.subspan(static_cast<std::size_t>(count));
    }
    return true;
}

}  // namespace telk
