#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "driver/Driver.h"
#include "driver/HostProtocol.h"
#include "driver/Status.h"

namespace telk {

/// How long a call may take before its library is taken for hung, unless told otherwise.
inline constexpr std::chrono::seconds kDefaultDriverTimeout{30};

class ChildProcess;

/// A driver library held in a telk-driver-host process: the seven calls go to the host and
/// come back with exactly what the library gave. A crash, an exit or a hang of the library
/// ends that host, never the program: the call returns one of the statuses above, and every
/// later call kStatusDriverNotRunning until Init starts a fresh host.
class HostedDriver final : public Driver {
public:
    /// Told once for each host that stops or is killed, with the message that names the call.
    using StopNotice = std::function<void(const std::string& message)>;

    /// Starts `host` on `library` and waits for it to load the library. Throws DriverLoadError
    /// when `library` is no regular file, the host cannot be started or the library cannot be
    /// loaded (the host's reason). `timeout` bounds each call; the loading, in each host
    /// started, is bounded by `loadTimeout` (nothing: `timeout` too).
    HostedDriver(std::filesystem::path host, std::filesystem::path library,
                 std::chrono::milliseconds timeout = kDefaultDriverTimeout, StopNotice notice = {},
                 std::optional<std::chrono::milliseconds> loadTimeout = std::nullopt);
    ~HostedDriver() override;
    HostedDriver(const HostedDriver&) = delete;
    HostedDriver& operator=(const HostedDriver&) = delete;

    /// Starts a fresh host first when the last one stopped.
    Status Init(const std::string& resource, std::int16_t idQuery, std::int16_t reset,
                std::uint32_t& session) override;
    Status Close(std::uint32_t session) override;
    Status ReadNonvol(std::uint32_t session, std::int16_t slot, NonVolImage& image) override;
    Status DownloadNonvol(std::uint32_t session, std::int16_t slot, NonVolImage& image) override;
    Status GetOdometers(std::uint32_t session, std::int16_t slot, std::int32_t count,
                        std::int32_t* counts, std::int32_t& countRef) override;
    Status ResetOdometers(std::uint32_t session, std::int16_t slot, std::int32_t& count) override;
    /// Our own statuses have our own texts; the library is asked for all others.
    std::string ErrorMessage(std::uint32_t session, Status status) override;

    /// Kills the host at once, from any thread: the call under way returns
    /// kStatusDriverStopped with the text "Stopped by the technician during qdswTelk_..." (told
    /// to the StopNotice like any stop), and Init starts a fresh host. Always true.
    bool Interrupt() override;

    /// The host's process id while one runs, else 0.
    long HostProcessId() const;

private:
    void Start();
    /// Sends a request and hands the answer to `read`; returns what `read` returns, or the
    /// status of a host that failed on the way.
    template <typename Read>
    Status Exchange(host::Call call, const host::FrameWriter& request, Read read);
    void Stopped(std::string message);
    /// Ends the host (already killed or ended) and forgets it.
    void DropProcess();
    /// Read and download: the image goes to the library and comes back.
    Status ExchangeImage(host::Call call, std::uint32_t session, std::int16_t slot,
                         NonVolImage& image);

    std::filesystem::path m_host;
    std::filesystem::path m_library;
    std::chrono::milliseconds m_timeout;
    std::chrono::milliseconds m_loadTimeout;
    StopNotice m_notice;
    std::unique_ptr<ChildProcess> m_process;
    /// The host being started, while Start() waits for it to load the library.
    ChildProcess* m_starting = nullptr;
    /// Held while m_process or m_starting changes: Interrupt() comes from another thread.
    mutable std::mutex m_processLock;
    /// What the last host's failure was, for ErrorMessage.
    std::string m_stopMessage;
    std::string m_notRunningMessage;
};

/// The folder of this program's executable, or an empty path when it cannot be told.
std::filesystem::path ProgramFolder();

#ifndef _WIN32
/// ProgramFolder from the system's link to the executable, `selfLink`; where that cannot be
/// read (no /proc), from the name the program was started by. Never the current folder.
std::filesystem::path ProgramFolderFrom(const std::filesystem::path& selfLink);
#endif

/// The file name of the host for a library of `bitness` (32 or 64): telk-driver-host on Linux,
/// telk-driver-host32.exe or telk-driver-host64.exe on Windows.
std::filesystem::path DriverHostName(int bitness);

/// Where the host named `name` is: beside the program, else in ../libexec/telk-nonvol/ from
/// it. Nothing when it is in neither, or `programFolder` is not a full path.
std::optional<std::filesystem::path> FindDriverHost(const std::filesystem::path& programFolder,
                                                    const std::filesystem::path& name);

/// The bitness of a Windows library from its PE header (32 or 64), or nothing when the file
/// is not one.
std::optional<int> LibraryBitness(const std::filesystem::path& library);

/// The host for `library` beside the program in `programFolder`. Throws DriverLoadError when
/// `library` is no regular file, or there is no host; on Windows one of the library's bitness,
/// else the message names both bitnesses.
std::filesystem::path ChooseDriverHost(
    const std::filesystem::path& library,
    const std::filesystem::path& programFolder = ProgramFolder());

}  // namespace telk
