#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace telk {

/// A child process whose standard input and output are pipes to this object (the driver host):
/// started with the platform's own calls, its pipes inherited by it alone. What it writes to
/// its standard error reaches this program's: on Linux through a pipe copied until the process
/// ends, so that nothing it started keeps this program's standard error open. It never outlives the
/// program: on Linux it is killed when the program ends (the host asks for that itself), on Windows
/// it runs in a job object that ends with the program or with this object, and takes everything it
/// started with it. On Windows every wait on a pipe also ends when the process ends or the
/// deadline passes, whoever else holds the process's ends. Destroying the object closes its
/// input, waits a moment for it to end and kills it if it has not.
class ChildProcess {
public:
    using Deadline = std::chrono::steady_clock::time_point;

    /// Starts `program` with `arguments`. Throws std::system_error when it cannot be started,
    /// its text naming the process as `name` does ("the driver host").
    ChildProcess(const std::filesystem::path& program,
                 const std::vector<std::filesystem::path::string_type>& arguments,
                 const std::string& name);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    /// Writes all of `bytes` to the process's input; false when it no longer reads it, or
    /// (where a write can wait, on Windows) when it has not taken them by `deadline`.
    bool Send(std::span<const std::uint8_t> bytes, Deadline deadline = Deadline::max());

    enum class Received { All, Ended, TimedOut };
    /// Reads exactly `into.size()` bytes from the process's output. `Ended`: the process closed
    /// its output (it ended, most likely); `TimedOut`: not all of them came before `deadline`.
    Received Receive(std::span<std::uint8_t> into, Deadline deadline);

    /// Kills the process and waits for its end.
    void Kill();
    /// Kills the process without waiting, from any thread: the reading under way ends as if the
    /// process had ended by itself, and Interrupted() says why.
    void Interrupt();
    /// Whether Interrupt() was called.
    bool Interrupted() const;
    /// Waits for the end of a process that closed its output, killing it after `grace`; says
    /// how it ended ("signal 11", "exit status 0").
    std::string WaitForEnd(std::chrono::milliseconds grace);

    /// The process's id while it has not been waited for; 0 afterwards.
    long Id() const;

private:
    struct Platform;
    std::unique_ptr<Platform> m_platform;
};

}  // namespace telk
