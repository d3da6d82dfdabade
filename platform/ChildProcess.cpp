#include "platform/ChildProcess.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <mutex>
#include <system_error>
#include <thread>

#ifdef _WIN32
#ifndef _WIN32_WINNT
#define _WIN32_WINNT 0x0601
#endif
#include <windows.h>

#include <atomic>
#include <cstdio>
#else
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#endif

#include "platform/Utf8Path.h"

#ifndef _WIN32
extern char** environ;
#endif

namespace telk {
namespace {

constexpr std::chrono::milliseconds kEndGrace{1000};

[[noreturn]] void ThrowSystemError(int code, const std::string& what) {
    throw std::system_error(code, std::system_category(), what);
}

}  // namespace

#ifdef _WIN32

namespace {

/// The exit code a host killed for not answering ends with.
constexpr UINT kKilledExitCode = 0xDEAD;

/// Room in each pipe for a request of any usual size whether or not the host reads yet; a
/// larger one is written as the host reads it, within the call's time limit.
constexpr DWORD kPipeBufferSize = 64 * 1024;

/// One argument as CommandLineToArgvW reads it back: quoted, with the backslashes before a
/// quote doubled.
void AppendArgument(std::wstring& line, const std::wstring& argument) {
    if (!line.empty()) line += L' ';
    line += L'"';
    std::size_t backslashes = 0;
    for (const wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        line.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        line += c;
    }
    line.append(backslashes * 2, L'\\');
    line += L'"';
}

class Handle {
public:
    Handle() = default;
    explicit Handle(HANDLE handle) : m_handle(handle) {}
    ~Handle() { Reset(); }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    HANDLE Get() const { return m_handle; }
    bool Valid() const { return m_handle != nullptr && m_handle != INVALID_HANDLE_VALUE; }
    HANDLE* Out() {
        Reset();
        return &m_handle;
    }
    void Reset() {
        if (Valid()) CloseHandle(m_handle);
        m_handle = nullptr;
    }

private:
    HANDLE m_handle = nullptr;
};

/// A name no other pipe on the machine has: this process's id, a count, and the time.
std::wstring UniquePipeName() {
    static std::atomic<unsigned long> count{0};
    LARGE_INTEGER now{};
    QueryPerformanceCounter(&now);
    wchar_t name[96];
    std::swprintf(name, std::size(name), L"\\\\.\\pipe\\telk-child-%lu-%lu-%llx",
                  static_cast<unsigned long>(GetCurrentProcessId()), ++count,
                  static_cast<unsigned long long>(now.QuadPart));
    return name;
}

/// One pipe between this program and the host: this program's end for overlapped I/O, which
/// no other process inherits, and the host's end for plain blocking I/O, inheritable so that
/// the host's start can hand it on (the attribute list names the only handles it passes).
void MakePipe(bool toHost, Handle& ours, Handle& hosts, const std::string& name) {
    const std::wstring pipeName = UniquePipeName();
    *ours.Out() = CreateNamedPipeW(
        pipeName.c_str(),
        (toHost ? PIPE_ACCESS_OUTBOUND : PIPE_ACCESS_INBOUND) | FILE_FLAG_OVERLAPPED |
            FILE_FLAG_FIRST_PIPE_INSTANCE,
        PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, 1,
        kPipeBufferSize, kPipeBufferSize, 0, nullptr);
    if (!ours.Valid())
        ThrowSystemError(static_cast<int>(GetLastError()), "cannot make " + name + "'s pipes");
    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    *hosts.Out() = CreateFileW(pipeName.c_str(), toHost ? GENERIC_READ : GENERIC_WRITE, 0,
                               &inheritable, OPEN_EXISTING, 0, nullptr);
    if (!hosts.Valid())
        ThrowSystemError(static_cast<int>(GetLastError()), "cannot make " + name + "'s pipes");
}

}  // namespace

struct ChildProcess::Platform {
    Handle process;
    Handle job;
    Handle toHost;
    Handle fromHost;
    /// Set when the I/O of each direction completes.
    Handle written{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
    Handle read{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
    DWORD id = 0;
    std::atomic<bool> interrupted{false};
    /// Held while the process and job handles are closed, so that Interrupt() from another
    /// thread never uses a closed one.
    std::mutex handleLock;

    enum class Io { Done, Ended, TimedOut };

    /// Reads into or writes from `bytes` (up to `size`) on `pipe`, as much as one operation
    /// moves. The wait ends with the I/O, with the host's end, or at the deadline, whichever
    /// comes first: whoever else holds the host's end of the pipe (a child of the library, a
    /// console host) cannot keep it waiting. I/O that did not complete is cancelled before
    /// this returns, so that nothing writes to `bytes` afterwards.
    Io Transfer(bool write, std::uint8_t* bytes, DWORD size, DWORD& moved, Deadline deadline) {
        const HANDLE pipe = write ? toHost.Get() : fromHost.Get();
        const HANDLE event = write ? written.Get() : read.Get();
        OVERLAPPED overlapped{};
        overlapped.hEvent = event;
        ResetEvent(event);
        moved = 0;
        const BOOL done = write ? WriteFile(pipe, bytes, size, nullptr, &overlapped)
                                : ReadFile(pipe, bytes, size, nullptr, &overlapped);
        if (!done && GetLastError() != ERROR_IO_PENDING) return Io::Ended;
        Io outcome = Io::Done;
        if (!done) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            const DWORD wait =
                deadline == Deadline::max()
                    ? INFINITE
                    : static_cast<DWORD>(std::clamp<long long>(left.count(), 0, INFINITE - 1));
            const std::array<HANDLE, 2> objects{event, process.Get()};
            const DWORD woke = WaitForMultipleObjects(static_cast<DWORD>(objects.size()),
                                                      objects.data(), FALSE, wait);
            if (woke != WAIT_OBJECT_0) {
                outcome = woke == WAIT_TIMEOUT ? Io::TimedOut : Io::Ended;
                CancelIoEx(pipe, &overlapped);
            }
        }
        // Waits for the cancelled I/O as well: it may have completed before the cancel did.
        if (GetOverlappedResult(pipe, &overlapped, &moved, TRUE) && moved > 0) return Io::Done;
        return outcome == Io::Done ? Io::Ended : outcome;
    }

    /// Ends the host and everything it started, and waits for the host's end.
    void EndAll() {
        if (job.Valid()) TerminateJobObject(job.Get(), kKilledExitCode);
        TerminateProcess(process.Get(), kKilledExitCode);
        WaitForSingleObject(process.Get(), INFINITE);
    }

    /// Forgets the host; closing the job kills whatever it started and is still running.
    void Release() {
        {
            const std::lock_guard<std::mutex> hold(handleLock);
            process.Reset();
            job.Reset();
        }
        toHost.Reset();
        fromHost.Reset();
        id = 0;
    }
};

ChildProcess::ChildProcess(const std::filesystem::path& program,
                           const std::vector<std::filesystem::path::string_type>& arguments,
                           const std::string& name)
    : m_platform(std::make_unique<Platform>()) {
    Platform& p = *m_platform;
    if (!p.written.Valid() || !p.read.Valid())
        ThrowSystemError(static_cast<int>(GetLastError()), "cannot make " + name + "'s pipes");
    Handle hostInput;
    Handle hostOutput;
    MakePipe(true, p.toHost, hostInput, name);
    MakePipe(false, p.fromHost, hostOutput, name);
    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    Handle hostError(CreateFileW(L"NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                 &inheritable, OPEN_EXISTING, 0, nullptr));
    const HANDLE ownError = GetStdHandle(STD_ERROR_HANDLE);
    if (ownError != nullptr && ownError != INVALID_HANDLE_VALUE) {
        // The library's own complaints go where the program's go.
        DuplicateHandle(GetCurrentProcess(), ownError, GetCurrentProcess(), hostError.Out(), 0,
                        TRUE, DUPLICATE_SAME_ACCESS);
    }

    std::array<HANDLE, 3> inherited{hostInput.Get(), hostOutput.Get(), hostError.Get()};
    const bool hasError = hostError.Valid();
    const DWORD inheritedCount = hasError ? 3 : 2;
    SIZE_T size = 0;
    InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    std::vector<unsigned char> listBytes(size);
    auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(listBytes.data());
    if (!InitializeProcThreadAttributeList(list, 1, 0, &size))
        ThrowSystemError(static_cast<int>(GetLastError()), "cannot start " + name);
    struct ListGuard {
        LPPROC_THREAD_ATTRIBUTE_LIST list;
        ~ListGuard() { DeleteProcThreadAttributeList(list); }
    } guard{list};
    if (!UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited.data(),
                                   inheritedCount * sizeof(HANDLE), nullptr, nullptr))
        ThrowSystemError(static_cast<int>(GetLastError()), "cannot start " + name);

    STARTUPINFOEXW startup{};
    startup.StartupInfo.cb = sizeof startup;
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    startup.StartupInfo.hStdInput = hostInput.Get();
    startup.StartupInfo.hStdOutput = hostOutput.Get();
    startup.StartupInfo.hStdError = hasError ? hostError.Get() : nullptr;
    startup.lpAttributeList = list;

    std::wstring line;
    AppendArgument(line, program.wstring());
    for (const std::wstring& argument : arguments) AppendArgument(line, argument);

    // Everything the host starts stays in its job (no breakaway is allowed) and ends when the
    // job's last handle, this object's, is closed: the host's end ends its children.
    *p.job.Out() = CreateJobObjectW(nullptr, nullptr);
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    if (!p.job.Valid() || !SetInformationJobObject(p.job.Get(), JobObjectExtendedLimitInformation,
                                                   &limits, sizeof limits))
        ThrowSystemError(static_cast<int>(GetLastError()), "cannot make " + name + "'s job");

    PROCESS_INFORMATION started{};
    // Suspended until it is in the job, so that nothing it does escapes the job. Detached: the
    // host needs no console (its standard handles are the pipes and this program's standard
    // error), and a console of its own would be one more process holding its handles.
    if (!CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, TRUE,
                        EXTENDED_STARTUPINFO_PRESENT | CREATE_SUSPENDED | DETACHED_PROCESS, nullptr,
                        nullptr, &startup.StartupInfo, &started))
        ThrowSystemError(static_cast<int>(GetLastError()),
                         "cannot start " + name + " " + PathToUtf8(program));
    Handle thread(started.hThread);
    *p.process.Out() = started.hProcess;
    p.id = started.dwProcessId;
    if (!AssignProcessToJobObject(p.job.Get(), p.process.Get())) {
        const auto error = static_cast<int>(GetLastError());
        p.EndAll();
        ThrowSystemError(error, "cannot put " + name + " in its job");
    }
    ResumeThread(thread.Get());
}

ChildProcess::~ChildProcess() {
    Platform& p = *m_platform;
    if (!p.process.Valid()) return;
    // The host ends at the end of its input; one that does not, within the grace, is killed.
    p.toHost.Reset();
    if (WaitForSingleObject(p.process.Get(), static_cast<DWORD>(kEndGrace.count())) !=
        WAIT_OBJECT_0)
        p.EndAll();
    p.Release();
}

bool ChildProcess::Send(std::span<const std::uint8_t> bytes, Deadline deadline) {
    Platform& p = *m_platform;
    while (!bytes.empty()) {
        DWORD count = 0;
        // Written from, never to.
        auto* from = const_cast<std::uint8_t*>(bytes.data());
        if (p.Transfer(true, from, static_cast<DWORD>(bytes.size()), count, deadline) !=
            Platform::Io::Done)
            return false;
        bytes = bytes.subspan(count);
    }
    return true;
}

ChildProcess::Received ChildProcess::Receive(std::span<std::uint8_t> into, Deadline deadline) {
    Platform& p = *m_platform;
    while (!into.empty()) {
        DWORD count = 0;
        switch (p.Transfer(false, into.data(), static_cast<DWORD>(into.size()), count, deadline)) {
            case Platform::Io::Done:
                break;
            case Platform::Io::Ended:
                return Received::Ended;
            case Platform::Io::TimedOut:
                return Received::TimedOut;
        }
        into = into.subspan(count);
    }
    return Received::All;
}

void ChildProcess::Kill() {
    Platform& p = *m_platform;
    if (!p.process.Valid()) return;
    p.EndAll();
    p.Release();
}

void ChildProcess::Interrupt() {
    Platform& p = *m_platform;
    p.interrupted = true;
    const std::lock_guard<std::mutex> hold(p.handleLock);
    if (!p.process.Valid()) return;
    if (p.job.Valid()) TerminateJobObject(p.job.Get(), kKilledExitCode);
    TerminateProcess(p.process.Get(), kKilledExitCode);
}

std::string ChildProcess::WaitForEnd(std::chrono::milliseconds grace) {
    Platform& p = *m_platform;
    if (WaitForSingleObject(p.process.Get(), static_cast<DWORD>(grace.count())) != WAIT_OBJECT_0)
        p.EndAll();
    DWORD code = 0;
    GetExitCodeProcess(p.process.Get(), &code);
    p.Release();
    char text[32];
    // Exceptions (an access violation is C0000005) read best in hexadecimal.
    std::snprintf(text, sizeof text, code >= 0x10000 ? "exit code 0x%lX" : "exit code %lu",
                  static_cast<unsigned long>(code));
    return text;
}

long ChildProcess::Id() const { return static_cast<long>(m_platform->id); }

#else  // POSIX

namespace {

void CloseDescriptor(int& fd) {
    if (fd >= 0) close(fd);
    fd = -1;
}

std::string EndText(int status) {
    if (WIFSIGNALED(status)) return "signal " + std::to_string(WTERMSIG(status));
    if (WIFEXITED(status)) return "exit status " + std::to_string(WEXITSTATUS(status));
    return "status " + std::to_string(status);
}

/// Milliseconds for poll() until `deadline`: 0 when it has passed.
int MillisecondsUntil(ChildProcess::Deadline deadline) {
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    return static_cast<int>(std::clamp<long long>(left.count(), 0, 1 << 30));
}

/// poll() until `deadline` (Deadline::max(): no limit) that goes on after a signal; returns
/// what poll returns, never EINTR.
int PollRetried(pollfd* watched, nfds_t count, ChildProcess::Deadline deadline) {
    while (true) {
        const int timeout =
            deadline == ChildProcess::Deadline::max() ? -1 : MillisecondsUntil(deadline);
        const int ready = poll(watched, count, timeout);
        if (ready >= 0 || errno != EINTR) return ready;
    }
}

/// Copies what the host writes to its standard error to this program's, until the host ends:
/// then what it wrote before its end, and no more. A process its library started, in a
/// session of its own and so out of the host's group, may hold the host's standard error for
/// its whole life; this program's own is never handed to it, so whoever reads this program's
/// standard error sees its end when the program ends.
void CopyHostErrors(int fromHost, int hostEnded) {
    // A closed standard error fails the write; its signal must not end this program.
    sigset_t pipeSignal;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipeSignal, nullptr);
    std::array<char, 4096> buffer{};
    const auto copy = [&] {
        const ssize_t count = read(fromHost, buffer.data(), buffer.size());
        if (count < 0 && errno == EINTR) return true;
        if (count <= 0) return false;
        for (ssize_t done = 0; done < count;) {
            const ssize_t written =
                write(STDERR_FILENO, buffer.data() + done, static_cast<std::size_t>(count - done));
            if (written < 0 && errno == EINTR) continue;
            if (written <= 0) break;
            done += written;
        }
        return true;
    };
    while (true) {
        std::array<pollfd, 2> watched{{{hostEnded, POLLIN, 0}, {fromHost, POLLIN, 0}}};
        if (PollRetried(watched.data(), watched.size(), ChildProcess::Deadline::max()) < 0) break;
        if ((watched[0].revents & POLLIN) != 0) {
            // What the host wrote before it ended is in the pipe by now; whatever else writes
            // there later is not read.
            fcntl(fromHost, F_SETFL, O_NONBLOCK);
            for (int chunk = 0; chunk < 16 && copy(); ++chunk) {
            }
            break;
        }
        if (watched[1].revents != 0 && !copy()) break;
    }
    close(fromHost);
    close(hostEnded);
}

}  // namespace

struct ChildProcess::Platform {
    pid_t pid = 0;
    /// Readable once the host has ended, whoever still holds its pipes.
    int ended = -1;
    int toHost = -1;
    int fromHost = -1;
    /// CopyHostErrors, which ends once the host has ended.
    std::thread errorCopy;
    std::atomic<bool> interrupted{false};
    /// Held while the host is waited for, so that Interrupt() from another thread never
    /// signals a process group whose id was given back to the system.
    std::mutex pidLock;

    /// Whether the host has ended by `deadline`; it is not waited for yet.
    bool WaitForEnd(Deadline deadline) const {
        pollfd watched{ended, POLLIN, 0};
        return PollRetried(&watched, 1, deadline) > 0;
    }

    /// Ends the host's process group, then waits for the host. The group goes while the host
    /// is not yet waited for, so that its id still names the group and no other: whatever the
    /// library started ends with it, even a child that holds the pipes.
    std::string Reap(bool killHost) {
        int status = 0;
        {
            const std::lock_guard<std::mutex> hold(pidLock);
            if (killHost) syscall(SYS_pidfd_send_signal, ended, SIGKILL, nullptr, 0);
            ::kill(-pid, SIGKILL);
            while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
            pid = 0;
            CloseDescriptor(ended);
        }
        if (errorCopy.joinable()) errorCopy.join();
        CloseDescriptor(toHost);
        CloseDescriptor(fromHost);
        return EndText(status);
    }
};

ChildProcess::ChildProcess(const std::filesystem::path& program,
                           const std::vector<std::filesystem::path::string_type>& arguments,
                           const std::string& name)
    : m_platform(std::make_unique<Platform>()) {
    // Close-on-exec: no other process this program starts holds the host's pipes, so the
    // host sees the end of its input when this object closes it.
    int toHost[2];
    int fromHost[2];
    if (pipe2(toHost, O_CLOEXEC) != 0) ThrowSystemError(errno, "cannot make " + name + "'s pipes");
    if (pipe2(fromHost, O_CLOEXEC) != 0) {
        const int error = errno;
        close(toHost[0]);
        close(toHost[1]);
        ThrowSystemError(error, "cannot make " + name + "'s pipes");
    }
    int hostErrors[2];
    if (pipe2(hostErrors, O_CLOEXEC) != 0) {
        const int error = errno;
        for (const int fd : {toHost[0], toHost[1], fromHost[0], fromHost[1]}) close(fd);
        ThrowSystemError(error, "cannot make " + name + "'s pipes");
    }
    // A write to a host that has ended, while something of its own still holds the pipe's
    // other end, must not block for good: the writing waits on the host too.
    fcntl(toHost[1], F_SETFL, O_NONBLOCK);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, toHost[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, fromHost[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, hostErrors[1], STDERR_FILENO);
    // The host gets its pipes, nothing else this program holds open
    // (descriptors of libraries that did not ask for close-on-exec among them).
    posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
    // The host starts with no signal blocked or ignored, whatever this program changed, in a
    // process group of its own: whatever the library starts can be ended with the host.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    sigset_t defaults;
    sigemptyset(&defaults);
    for (int signal = 1; signal < 32; ++signal) {
        if (signal != SIGKILL && signal != SIGSTOP) sigaddset(&defaults, signal);
    }
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setflags(
        &attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);

    std::vector<char*> argv;
    std::string programText = program.string();
    argv.push_back(programText.data());
    std::vector<std::string> copies(arguments.begin(), arguments.end());
    for (std::string& argument : copies) argv.push_back(argument.data());
    argv.push_back(nullptr);

    pid_t pid = 0;
    const int error =
        posix_spawn(&pid, programText.c_str(), &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    close(toHost[0]);
    close(fromHost[1]);
    close(hostErrors[1]);
    Platform& p = *m_platform;
    p.toHost = toHost[1];
    p.fromHost = fromHost[0];
    if (error != 0) {
        close(hostErrors[0]);
        CloseDescriptor(p.toHost);
        CloseDescriptor(p.fromHost);
        ThrowSystemError(error, "cannot start " + name + " " + programText);
    }
    p.pid = pid;
    // Not yet waited for, the host cannot be another process by that id.
    p.ended = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    if (p.ended < 0) {
        const int openError = errno;
        ::kill(-pid, SIGKILL);
        ::kill(pid, SIGKILL);
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        p.pid = 0;
        close(hostErrors[0]);
        CloseDescriptor(p.toHost);
        CloseDescriptor(p.fromHost);
        ThrowSystemError(openError, "cannot watch " + name + " " + programText);
    }
    fcntl(p.ended, F_SETFD, FD_CLOEXEC);
    // The copying has its own watch on the host's end, which it closes itself.
    const int watch = fcntl(p.ended, F_DUPFD_CLOEXEC, 0);
    if (watch < 0) {
        close(hostErrors[0]);
        return;
    }
    try {
        p.errorCopy = std::thread(CopyHostErrors, hostErrors[0], watch);
    } catch (const std::system_error&) {
        close(hostErrors[0]);
        close(watch);
    }
}

ChildProcess::~ChildProcess() {
    Platform& p = *m_platform;
    if (p.pid == 0) return;
    CloseDescriptor(p.toHost);
    // The host ends at the end of its input; one that does not, within the grace, is killed.
    // What its library started goes either way.
    p.Reap(!p.WaitForEnd(std::chrono::steady_clock::now() + kEndGrace));
}

bool ChildProcess::Send(std::span<const std::uint8_t> bytes, Deadline) {
    Platform& p = *m_platform;
    // A host that has ended would raise SIGPIPE, which ends the program; the signal is held
    // back while writing and taken away if this write raised it.
    sigset_t pipeSignal;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    sigset_t previous;
    pthread_sigmask(SIG_BLOCK, &pipeSignal, &previous);
    sigset_t pending;
    sigpending(&pending);
    const bool wasPending = sigismember(&pending, SIGPIPE) == 1;

    bool sent = true;
    while (!bytes.empty()) {
        const ssize_t count = write(p.toHost, bytes.data(), bytes.size());
        if (count < 0 && errno == EINTR) continue;
        if (count < 0 && errno == EAGAIN) {
            // Room in the pipe, or the host's end: a host reads every request whole.
            std::array<pollfd, 2> watched{{{p.toHost, POLLOUT, 0}, {p.ended, POLLIN, 0}}};
            PollRetried(watched.data(), watched.size(), Deadline::max());
            if ((watched[1].revents & POLLIN) != 0) {
                sent = false;
                break;
            }
            continue;
        }
        if (count < 0) {
            sent = false;
            break;
        }
        bytes = bytes.subspan(static_cast<std::size_t>(count));
    }
    if (!sent && errno == EPIPE && !wasPending) {
        const timespec zero{};
        while (sigtimedwait(&pipeSignal, nullptr, &zero) < 0 && errno == EINTR) {
        }
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    return sent;
}

ChildProcess::Received ChildProcess::Receive(std::span<std::uint8_t> into, Deadline deadline) {
    Platform& p = *m_platform;
    // Fills `into` by the deadline. The host's end is watched beside its output: a process the
    // library started may hold the pipe open long after.
    while (!into.empty()) {
        std::array<pollfd, 2> watched{{{p.fromHost, POLLIN, 0}, {p.ended, POLLIN, 0}}};
        const int ready = PollRetried(watched.data(), watched.size(), deadline);
        if (ready < 0) return Received::Ended;
        if (ready == 0) return Received::TimedOut;
        if (watched[0].revents == 0) {
            // What the host wrote before it ended is in the pipe by now.
            pollfd output{p.fromHost, POLLIN, 0};
            if (PollRetried(&output, 1, std::chrono::steady_clock::now()) <= 0)
                return Received::Ended;
        }
        const ssize_t count = read(p.fromHost, into.data(), into.size());
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) return Received::Ended;
        into = into.subspan(static_cast<std::size_t>(count));
    }
    return Received::All;
}

void ChildProcess::Kill() {
    if (m_platform->pid != 0) m_platform->Reap(true);
}

void ChildProcess::Interrupt() {
    Platform& p = *m_platform;
    p.interrupted = true;
    const std::lock_guard<std::mutex> hold(p.pidLock);
    if (p.pid == 0) return;
    syscall(SYS_pidfd_send_signal, p.ended, SIGKILL, nullptr, 0);
    ::kill(-p.pid, SIGKILL);
}

std::string ChildProcess::WaitForEnd(std::chrono::milliseconds grace) {
    Platform& p = *m_platform;
    return p.Reap(!p.WaitForEnd(std::chrono::steady_clock::now() + grace));
}

long ChildProcess::Id() const { return static_cast<long>(m_platform->pid); }

#endif

bool ChildProcess::Interrupted() const { return m_platform->interrupted; }

}  // namespace telk
