#pragma once

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

#include "driver/Driver.h"
#include "platform/Error.h"

namespace telk {

/// A driver library that could not be loaded: the file, or one of the seven symbols, is
/// missing. The message names the path or the symbol.
class DriverLoadError : public Error {
public:
    explicit DriverLoadError(const std::string& message) : Error(ErrorKind::Driver, message) {}
};

/// Binds the seven C functions of a driver library loaded from exactly the given path
/// (never searched for in the current folder; on Windows its dependencies come only from its
/// own folder and the system's). Unloads it on destruction.
class LibraryDriver final : public Driver {
public:
    explicit LibraryDriver(const std::filesystem::path& path);
    ~LibraryDriver() override;
    LibraryDriver(const LibraryDriver&) = delete;
    LibraryDriver& operator=(const LibraryDriver&) = delete;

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
    struct Symbols;
    void* m_handle = nullptr;
    std::unique_ptr<Symbols> m_symbols;
};

/// Refuses, before anything opens it, a driver library path that names no regular file
/// (symlinks followed): a FIFO would block whoever opens it, a device might never end. Throws
/// DriverLoadError naming the path and what it is.
void CheckDriverLibraryFile(const std::filesystem::path& path);

}  // namespace telk
