/*
 * Runs a driver host as a child process joined by two pipes: one carries bytes to it, the other
 * carries frames back. Windows and POSIX each supply their own Platform behind the same methods.
 * The constructor starts the child. Send writes whole byte spans, and Receive reads one frame (a
 * four-byte header giving the length, then the body) within a deadline. WaitForEnd and Kill end
 * the child and report how it ended, and the destructor closes the host's input and kills a host
 * that outlives kEndGrace. Interrupt may run on another thread; it kills the child under the same
 * lock that guards closing or reaping it.
 */
#include "driver/HostProcess.h"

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
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#endif

#include "driver/HostProtocol.h"
#include "nonvol/Utf8Path.h"

#ifndef _WIN32
extern char** environ;
#endif

namespace telk {
namespace {

// How long the destructor waits for the host to end on its own, after closing its input, before
// killing it.
constexpr std::chrono::milliseconds kEndGrace{1000};

[[noreturn]] void ThrowSystemError(int code, const std::string& what) {
    throw std::system_error(code, std::system_category(), what);
}

}  // namespace

#ifdef _WIN32

namespace {

/// The exit code a host killed for not answering ends with.
constexpr UINT kKilledExitCode = 0xDEAD;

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

// Owns one Windows handle and treats both nullptr and INVALID_HANDLE_VALUE as empty. Out closes
// any handle already held before handing out its address, so an API that fills it never leaks the
// previous one.
class Handle {
public:
    Handle() = default;
    explicit Handle(HANDLE handle) : m_handle(handle) {}
    ~Handle() { Reset(); }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    HANDLE Get() const { return m_handle; }
    HANDLE* Out() {
        Reset();
        return &m_handle;
    }
    void Reset() {
        if (m_handle != nullptr && m_handle != INVALID_HANDLE_VALUE) CloseHandle(m_handle);
        m_handle = nullptr;
    }

private:
    HANDLE m_handle = nullptr;
};

}  // namespace

struct HostProcess::Platform {
    Handle process;
    Handle job;
    Handle toHost;
    Handle fromHost;
    DWORD id = 0;
    // timedOut is set by the wait callback on a pool thread and read by Receive, hence atomic.
    std::atomic<bool> timedOut{false};
    std::atomic<bool> interrupted{false};
    /// Held while the process handle is closed, so that Interrupt() from another thread never
    /// uses a closed one.
    std::mutex handleLock;

    void CloseProcess() {
        const std::lock_guard<std::mutex> hold(handleLock);
        process.Reset();
        job.Reset();
        id = 0;
    }

    // timerFired is false when the wait ended because the process ended, and then nothing is done.
    // Only an expired wait marks the timeout and kills the host, which makes the blocked ReadFile
    // return.
    static VOID CALLBACK OnWait(PVOID context, BOOLEAN timerFired) {
        if (!timerFired) return;
        auto* self = static_cast<Platform*>(context);
        self->timedOut = true;
        TerminateProcess(self->process.Get(), kKilledExitCode);
    }
};

HostProcess::HostProcess(const std::filesystem::path& program,
                         const std::vector<std::filesystem::path::string_type>& arguments)
    : m_platform(std::make_unique<Platform>()) {
    Platform& p = *m_platform;
    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    Handle hostInput;
    Handle hostOutput;
    if (!CreatePipe(hostInput.Out(), p.toHost.Out(), &inheritable, 0) ||
        !CreatePipe(p.fromHost.Out(), hostOutput.Out(), &inheritable, 0))
        ThrowSystemError(static_cast<int>(GetLastError()), "cannot make the driver host's pipes");
    // Only the host's own ends are inherited, and only by the host.
    SetHandleInformation(p.toHost.Get(), HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(p.fromHost.Get(), HANDLE_FLAG_INHERIT, 0);
    // Defaults to the NUL device. If the program has its own standard error, Out first closes that
    // NUL handle and the duplicate takes its place. A failed duplicate leaves the handle empty,
    // and the host then gets no error handle.
    Handle hostError(CreateFileW(L"NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                 &inheritable, OPEN_EXISTING, 0, nullptr));
    const HANDLE ownError = GetStdHandle(STD_ERROR_HANDLE);
    if (ownError != nullptr && ownError != INVALID_HANDLE_VALUE) {
        // The library's own complaints go where the program's go.
        DuplicateHandle(GetCurrentProcess(), ownError, GetCurrentProcess(), hostError.Out(), 0,
                        TRUE, DUPLICATE_SAME_ACCESS);
    }

    std::array<HANDLE, 3> inherited{hostInput.Get(), hostOutput.Get(), hostError.Get()};
    const bool hasError = hostError.Get() != nullptr && hostError.Get() != INVALID_HANDLE_VALUE;
    // Only the handles in this list are inherited, even though CreateProcessW is told to inherit.
    // The error handle is third, so a count of 2 leaves it out when it is invalid.
    const DWORD inheritedCount = hasError ? 3 : 2;
    SIZE_T size = 0;
    // The first call is made with no list only to learn the size it needs. Its failure is
    // expected, so it is not checked.
    InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    std::vector<unsigned char> listBytes(size);
    auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(listBytes.data());
    if (!InitializeProcThreadAttributeList(list, 1, 0, &size))
        ThrowSystemError(static_cast<int>(GetLastError()), "cannot start the driver host");
    // Deletes the attribute list on every way out of the constructor, throws included.
    struct ListGuard {
        LPPROC_THREAD_ATTRIBUTE_LIST list;
        ~ListGuard() { DeleteProcThreadAttributeList(list); }
    } guard{list};
    if (!UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited.data(),
                                   inheritedCount * sizeof(HANDLE), nullptr, nullptr))
        ThrowSystemError(static_cast<int>(GetLastError()), "cannot start the driver host");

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

    *p.job.Out() = CreateJobObjectW(nullptr, nullptr);
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    // Kill on job close: when the job handle is closed, every process still in the job is ended,
    // so the host cannot outlive this object's handles.
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    if (p.job.Get() == nullptr ||
        !SetInformationJobObject(p.job.Get(), JobObjectExtendedLimitInformation, &limits,
                                 sizeof limits))
        ThrowSystemError(static_cast<int>(GetLastError()), "cannot make the driver host's job");

    PROCESS_INFORMATION started{};
    // Suspended until it is in the job, so that nothing it does escapes the job.
    if (!CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, TRUE,
                        EXTENDED_STARTUPINFO_PRESENT | CREATE_SUSPENDED | CREATE_NO_WINDOW, nullptr,
                        nullptr, &startup.StartupInfo, &started))
        ThrowSystemError(static_cast<int>(GetLastError()),
                         "cannot start the driver host " + PathToUtf8(program));
    Handle thread(started.hThread);
    *p.process.Out() = started.hProcess;
    p.id = started.dwProcessId;
    // A host that cannot join the job is killed and waited for before throwing, so no suspended
    // process is left behind. Platform's handles close as the partly built object unwinds.
    if (!AssignProcessToJobObject(p.job.Get(), p.process.Get())) {
        const auto error = static_cast<int>(GetLastError());
        TerminateProcess(p.process.Get(), kKilledExitCode);
        WaitForSingleObject(p.process.Get(), INFINITE);
        ThrowSystemError(error, "cannot put the driver host in its job");
    }
    // The main thread handle is closed when thread goes out of scope at the end of the
    // constructor; the process keeps running.
    ResumeThread(thread.Get());
}

HostProcess::~HostProcess() {
    Platform& p = *m_platform;
    if (p.process.Get() == nullptr) return;
    // Closing the host's input tells it to end. A null process handle means Kill or WaitForEnd
    // already ended it.
    p.toHost.Reset();
    if (WaitForSingleObject(p.process.Get(), static_cast<DWORD>(kEndGrace.count())) !=
        WAIT_OBJECT_0)
        Kill();
}

bool HostProcess::Send(std::span<const std::uint8_t> bytes) {
    // WriteFile may write fewer bytes than asked, so the loop continues from where it stopped. Any
    // failure, such as a host that closed its end, gives false.
    while (!bytes.empty()) {
        DWORD count = 0;
        if (!WriteFile(m_platform->toHost.Get(), bytes.data(), static_cast<DWORD>(bytes.size()),
                       &count, nullptr))
            return false;
        bytes = bytes.subspan(count);
    }
    return true;
}

HostProcess::Received HostProcess::Receive(std::vector<std::uint8_t>& frame, Deadline deadline) {
    Platform& p = *m_platform;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    // Anonymous pipes cannot be read with a time limit: the reading blocks, and a wait on the
    // process kills it when the time is up, which ends the reading.
    p.timedOut = false;
    HANDLE wait = nullptr;
    // A deadline already past is clamped to 0. The wait then expires at once unless the process
    // has ended, so the host is killed and the call returns TimedOut.
    if (!RegisterWaitForSingleObject(&wait, p.process.Get(), &Platform::OnWait, &p,
                                     static_cast<ULONG>(std::max<long long>(left.count(), 0)),
                                     WT_EXECUTEONLYONCE))
        ThrowSystemError(static_cast<int>(GetLastError()), "cannot watch the driver host");
    const auto readFully = [&](std::uint8_t* into, std::size_t size) {
        while (size > 0) {
            DWORD count = 0;
            // Zero bytes read means the pipe's far end closed: the host ended or was killed.
            if (!ReadFile(p.fromHost.Get(), into, static_cast<DWORD>(size), &count, nullptr) ||
                count == 0)
                return false;
            into += count;
            size -= count;
        }
        return true;
    };
    std::array<std::uint8_t, 4> header{};
    bool whole = readFully(header.data(), header.size());
    if (whole) {
        // The body's length comes from the header; frame is resized to it, and its old contents
        // are overwritten.
        frame.resize(host::FrameLength(header));
        whole = readFully(frame.data(), frame.size());
    }
    // INVALID_HANDLE_VALUE makes the unregistration wait for a callback already running, so
    // timedOut is final when read below.
    UnregisterWaitEx(wait, INVALID_HANDLE_VALUE);
    // A timeout wins even if the frame arrived whole. The process is waited for so that the kill
    // has completed before returning.
    if (p.timedOut) {
        WaitForSingleObject(p.process.Get(), INFINITE);
        return Received::TimedOut;
    }
    return whole ? Received::Frame : Received::Ended;
}

void HostProcess::Kill() {
    Platform& p = *m_platform;
    if (p.process.Get() == nullptr) return;
    TerminateProcess(p.process.Get(), kKilledExitCode);
    WaitForSingleObject(p.process.Get(), INFINITE);
    // Closes the process and job handles, so a later destructor, Kill or Interrupt does nothing.
    p.CloseProcess();
}

void HostProcess::Interrupt() {
    Platform& p = *m_platform;
    // The flag is set before the lock, so Interrupted reports the interruption even when no
    // process is left to kill.
    p.interrupted = true;
    const std::lock_guard<std::mutex> hold(p.handleLock);
    if (p.process.Get() != nullptr) TerminateProcess(p.process.Get(), kKilledExitCode);
}

std::string HostProcess::WaitForEnd(std::chrono::milliseconds grace) {
    Platform& p = *m_platform;
    if (WaitForSingleObject(p.process.Get(), static_cast<DWORD>(grace.count())) != WAIT_OBJECT_0)
        TerminateProcess(p.process.Get(), kKilledExitCode);
    // Waits without limit because a terminated process may take time to end; the exit code is read
    // only after it has.
    WaitForSingleObject(p.process.Get(), INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(p.process.Get(), &code);
    p.CloseProcess();
    char text[32];
    // Exceptions (an access violation is C0000005) read best in hexadecimal.
    std::snprintf(text, sizeof text, code >= 0x10000 ? "exit code 0x%lX" : "exit code %lu",
                  static_cast<unsigned long>(code));
    return text;
}

// Gives 0 once CloseProcess has run.
long HostProcess::Id() const { return static_cast<long>(m_platform->id); }

#else  // POSIX

namespace {

// Idempotent: -1 marks a closed descriptor, so closing twice is harmless.
void CloseDescriptor(int& fd) {
    if (fd >= 0) close(fd);
    fd = -1;
}

// A host killed by SIGKILL gives "signal 9", and one that called exit(2) gives "exit status 2".
// Any other status, such as a stopped process, prints raw.
std::string EndText(int status) {
    if (WIFSIGNALED(status)) return "signal " + std::to_string(WTERMSIG(status));
    if (WIFEXITED(status)) return "exit status " + std::to_string(WEXITSTATUS(status));
    return "status " + std::to_string(status);
}

}  // namespace

struct HostProcess::Platform {
    // 0 means there is no process left to signal or wait for.
    pid_t pid = 0;
    int toHost = -1;
    int fromHost = -1;
    std::atomic<bool> interrupted{false};
    /// Held while the process is waited for, so that Interrupt() from another thread never
    /// signals a process id that was already given back to the system.
    std::mutex pidLock;

    // Signals and waits under pidLock, and clears pid before releasing it, so Interrupt cannot
    // signal a process id the system may already have reused. The wait blocks, retrying when a
    // signal interrupts it.
    std::string Reap(bool kill) {
        int status = 0;
        {
            const std::lock_guard<std::mutex> hold(pidLock);
            if (kill) ::kill(pid, SIGKILL);
            while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
            pid = 0;
        }
        CloseDescriptor(toHost);
        CloseDescriptor(fromHost);
        return EndText(status);
    }

    /// Waits for the process if it has ended; true then, with its status.
    bool Reaped(int& status) {
        const std::lock_guard<std::mutex> hold(pidLock);
        const pid_t waited = waitpid(pid, &status, WNOHANG);
        // A wait error other than EINTR, such as no such child, counts as ended so the callers'
        // polling loops stop. Zero from WNOHANG means the host is still running.
        if (waited == pid || (waited < 0 && errno != EINTR)) {
            pid = 0;
            return true;
        }
        return false;
    }
};

HostProcess::HostProcess(const std::filesystem::path& program,
                         const std::vector<std::filesystem::path::string_type>& arguments)
    : m_platform(std::make_unique<Platform>()) {
    // Close-on-exec: no other process this program starts holds the host's pipes, so the
    // host sees the end of its input when this object closes it.
    int toHost[2];
    int fromHost[2];
    if (pipe2(toHost, O_CLOEXEC) != 0)
        ThrowSystemError(errno, "cannot make the driver host's pipes");
    if (pipe2(fromHost, O_CLOEXEC) != 0) {
        // errno is saved before the closes, which may change it.
        const int error = errno;
        close(toHost[0]);
        close(toHost[1]);
        ThrowSystemError(error, "cannot make the driver host's pipes");
    }

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // dup2 does not carry close-on-exec to the new descriptor, so the host's standard input and
    // output survive exec while the originals close. Standard error is inherited unchanged.
    posix_spawn_file_actions_adddup2(&actions, toHost[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, fromHost[1], STDOUT_FILENO);
    // The host starts with no signal blocked or ignored, whatever this program changed.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    sigset_t defaults;
    sigemptyset(&defaults);
    // Signals 1 to 31 return to their default action. Without this, the SIGPIPE that main ignores
    // would stay ignored across exec in the host. SIGKILL and SIGSTOP are left out because their
    // actions cannot be changed.
    for (int signal = 1; signal < 32; ++signal) {
        if (signal != SIGKILL && signal != SIGSTOP) sigaddset(&defaults, signal);
    }
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    // posix_spawn takes non-const char pointers, so the program and arguments are copied into
    // strings that stay alive until it returns.
    std::vector<char*> argv;
    std::string programText = program.string();
    argv.push_back(programText.data());
    std::vector<std::string> copies(arguments.begin(), arguments.end());
    for (std::string& argument : copies) argv.push_back(argument.data());
    argv.push_back(nullptr);

    pid_t pid = 0;
    // posix_spawn returns its error number instead of setting errno.
    const int error =
        posix_spawn(&pid, programText.c_str(), &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    // The parent closes the host's ends whether or not the spawn worked. Only then does reading
    // fromHost see end of file once the host is gone.
    close(toHost[0]);
    close(fromHost[1]);
    if (error != 0) {
        close(toHost[1]);
        close(fromHost[0]);
        ThrowSystemError(error, "cannot start the driver host " + programText);
    }
    m_platform->pid = pid;
    m_platform->toHost = toHost[1];
    m_platform->fromHost = fromHost[0];
}

HostProcess::~HostProcess() {
    Platform& p = *m_platform;
    if (p.pid == 0) return;
    CloseDescriptor(p.toHost);
    // The host ends at the end of its input; one that does not, within the grace, is killed.
    const auto deadline = std::chrono::steady_clock::now() + kEndGrace;
    int status = 0;
    // Polls every 200 microseconds until kEndGrace has passed. A killed host's descriptors are
    // closed by Reap, and a host that ended by itself has its remaining one closed below.
    while (!p.Reaped(status)) {
        if (std::chrono::steady_clock::now() >= deadline) {
            p.Reap(true);
            return;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    CloseDescriptor(p.fromHost);
}

bool HostProcess::Send(std::span<const std::uint8_t> bytes) {
    // A host that has ended would raise SIGPIPE, which ends the program; the signal is held
    // back while writing and taken away if this write raised it.
    sigset_t pipeSignal;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    sigset_t previous;
    pthread_sigmask(SIG_BLOCK, &pipeSignal, &previous);
    sigset_t pending;
    sigpending(&pending);
    // A SIGPIPE already pending before this write was raised elsewhere and is left for its owner.
    // Only one this write raised is taken away.
    const bool wasPending = sigismember(&pending, SIGPIPE) == 1;

    bool sent = true;
    while (!bytes.empty()) {
        const ssize_t count = write(m_platform->toHost, bytes.data(), bytes.size());
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) {
            sent = false;
            break;
        }
        bytes = bytes.subspan(static_cast<std::size_t>(count));
    }
    // errno still holds the failed write's error, because the loop breaks at once. A zero timeout
    // takes the pending signal without waiting.
    if (!sent && errno == EPIPE && !wasPending) {
        const timespec zero{};
        while (sigtimedwait(&pipeSignal, nullptr, &zero) < 0 && errno == EINTR) {
        }
    }
    // Restores the caller's mask, which unblocks SIGPIPE again if it was not blocked before.
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    return sent;
}

HostProcess::Received HostProcess::Receive(std::vector<std::uint8_t>& frame, Deadline deadline) {
    // Fills `into` by the deadline: Frame when whole, else why not.
    const auto readFully = [&](std::uint8_t* into, std::size_t size) {
        while (size > 0) {
            // Rounding up keeps a fraction of a millisecond from becoming zero: 0.3 ms left gives
            // a 1 ms poll instead of an early TimedOut. Unlike the Windows version, a timeout here
            // leaves the host running.
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) return Received::TimedOut;
            pollfd watched{m_platform->fromHost, POLLIN, 0};
            const int ready = poll(&watched, 1, static_cast<int>(left.count()));
            if (ready < 0 && errno == EINTR) continue;
            // The poll timed out, and the next pass finds no time left and returns TimedOut.
            if (ready == 0) continue;  // the loop's own check ends it
            const ssize_t count = read(m_platform->fromHost, into, size);
            if (count < 0 && errno == EINTR) continue;
            // A read of zero is end of file, meaning the host closed its output or ended; other
            // read errors are treated the same.
            if (count <= 0) return Received::Ended;
            into += count;
            size -= static_cast<std::size_t>(count);
        }
        return Received::Frame;
    };
    std::array<std::uint8_t, 4> header{};
    // A short header returns Ended or TimedOut and leaves frame untouched.
    if (const Received got = readFully(header.data(), header.size()); got != Received::Frame)
        return got;
    frame.resize(host::FrameLength(header));
    // The body must arrive within the same deadline as the header; it gets no fresh allowance.
    return readFully(frame.data(), frame.size());
}

void HostProcess::Kill() {
    if (m_platform->pid != 0) m_platform->Reap(true);
}

void HostProcess::Interrupt() {
    Platform& p = *m_platform;
    p.interrupted = true;
    const std::lock_guard<std::mutex> hold(p.pidLock);
    // The flag is set before the lock, so Interrupted is true even when the process was already
    // reaped and nothing is signalled.
    if (p.pid != 0) ::kill(p.pid, SIGKILL);
}

std::string HostProcess::WaitForEnd(std::chrono::milliseconds grace) {
    Platform& p = *m_platform;
    // Unlike the destructor, this does not close the host's input first, so the host must end by
    // itself within grace. If it does not, it is killed and the text reads "signal 9".
    const auto deadline = std::chrono::steady_clock::now() + grace;
    int status = 0;
    while (!p.Reaped(status)) {
        if (std::chrono::steady_clock::now() >= deadline) return p.Reap(true);
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    CloseDescriptor(p.toHost);
    CloseDescriptor(p.fromHost);
    return EndText(status);
}

// Gives 0 once the host has been reaped.
long HostProcess::Id() const { return static_cast<long>(m_platform->pid); }

#endif

// True once Interrupt has run on any thread, whether or not a process was killed. A caller can use
// it to tell a failure caused by the interruption from any other.
bool HostProcess::Interrupted() const { return m_platform->interrupted; }

}  // namespace telk
