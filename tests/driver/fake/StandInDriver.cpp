// A stand-in for a driver library that fails its caller the hard way. It answers like a small
// working carrier (session 7, a board whose memory reads back as it was last written), except
// in the call named by TELK_STANDIN_FAULT, "CALL:HOW" with HOW one of
//   segv  a crash on a null pointer,
//   exit  exit(0) from inside the library,
//   hang  never returning.
// "load:HOW" fails while the library is being loaded. On Linux "fork-HOW" first starts a child
// process that sleeps for a minute holding all the host's descriptors, as a library that starts a
// helper does; its id goes to the file TELK_STANDIN_CHILD_PID, when set; "fork" alone starts it
// and goes on; "detach" starts one in a session of its own (out of the host's process group)
// that holds the host's standard error for a minute, and goes on. The environment is read at
// every call. Before each call its process id is written
// to the file TELK_STANDIN_PID, when set; with TELK_STANDIN_PRINT set, init prints to standard
// output as careless libraries do.
// On Windows also
//   spawn-hang, spawn-exit  a child process started first, which inherits every pipe handle the
//         library's process has (its host's pipes among them) and never ends by itself: a copy
//         of the host holding this library, which hangs while loading; then as hang or exit.
//         The child's process id is written to the file TELK_STANDIN_CHILD_PID, when set.

#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#ifdef _WIN32
#include <windows.h>
// After windows.h, which it needs.
#include <process.h>
#define getpid _getpid
#else
#include <unistd.h>
#endif

#include "driver/DriverCall.h"

namespace {

std::uint8_t g_memory[132];

void WritePid(const char* variable, long pid) {
    if (const char* pidFile = std::getenv(variable)) {
        if (std::FILE* file = std::fopen(pidFile, "w")) {
            std::fprintf(file, "%ld\n", pid);
            std::fclose(file);
        }
    }
}

#ifndef _WIN32
void StartChild() {
    const pid_t child = fork();
    if (child == 0) {
        // A minute, not for ever: a host that fails to end it must not leave it for good.
        std::this_thread::sleep_for(std::chrono::minutes(1));
        _exit(0);
    }
    // Written before the call goes on, so that it is there whatever the call does next.
    if (child > 0) WritePid("TELK_STANDIN_CHILD_PID", static_cast<long>(child));
}
#endif

#ifdef _WIN32
/// What a careless library does: every pipe handle of the process made inheritable, and a
/// child started that inherits them all. The child is the host that holds this library,
/// started again on it with its load set to hang, so that it lives until it is killed.
void SpawnHandleHolder() {
    for (std::uintptr_t value = 4; value < 0x4000; value += 4) {
        const auto handle = reinterpret_cast<HANDLE>(value);
        if (GetFileType(handle) == FILE_TYPE_PIPE)
            SetHandleInformation(handle, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
    }
    HMODULE self = nullptr;
    GetModuleHandleExW(
        GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
        reinterpret_cast<LPCWSTR>(&SpawnHandleHolder), &self);
    wchar_t library[MAX_PATH];
    wchar_t host[MAX_PATH];
    GetModuleFileNameW(self, library, MAX_PATH);
    GetModuleFileNameW(nullptr, host, MAX_PATH);
    std::wstring line = L"\"" + std::wstring(host) + L"\" \"" + library + L"\"";
    SetEnvironmentVariableW(L"TELK_STANDIN_FAULT", L"load:hang");
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started{};
    if (!CreateProcessW(host, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                        &started))
        return;
    CloseHandle(started.hThread);
    CloseHandle(started.hProcess);
    if (const char* pidFile = std::getenv("TELK_STANDIN_CHILD_PID")) {
        if (std::FILE* file = std::fopen(pidFile, "w")) {
            std::fprintf(file, "%lu\n", static_cast<unsigned long>(started.dwProcessId));
            std::fclose(file);
        }
    }
}
#endif

void Enter(const char* call) {
    WritePid("TELK_STANDIN_PID", static_cast<long>(getpid()));
    const char* fault = std::getenv("TELK_STANDIN_FAULT");
    if (fault == nullptr) return;
    const std::string wanted(fault);
    const std::string name(call);
    if (wanted.compare(0, name.size() + 1, name + ":") != 0) return;
    std::string how = wanted.substr(name.size() + 1);
#ifdef _WIN32
    if (how.rfind("spawn-", 0) == 0) {
        SpawnHandleHolder();
        how = how.substr(6);
    }
#else
    if (how == "detach") {
        const pid_t child = fork();
        if (child == 0) {
            setsid();
            std::this_thread::sleep_for(std::chrono::minutes(1));
            _exit(0);
        }
        if (child > 0) WritePid("TELK_STANDIN_CHILD_PID", static_cast<long>(child));
        return;
    }
    if (how == "fork" || how.starts_with("fork-")) {
        StartChild();
        how.erase(0, how.find('-') == std::string::npos ? how.size() : how.find('-') + 1);
    }
#endif
    if (how == "segv") {
#ifdef _WIN32
        volatile int* nowhere = nullptr;
        *nowhere = 11;
#else
        // The signal itself, past any handler or check a sanitizer put in place.
        std::signal(SIGSEGV, SIG_DFL);
        std::raise(SIGSEGV);
#endif
    } else if (how == "exit") {
        std::exit(0);
    } else if (how == "hang") {
        while (true) std::this_thread::sleep_for(std::chrono::hours(1));
    }
}

/// Runs when the library is loaded, as a library's own start-up code does.
const bool g_loaded = [] {
    Enter("load");
    return true;
}();

}  // namespace

TELK_DRIVER_EXPORT std::int32_t TELK_DRIVER_CALL qdswTelk_init(const char*, std::int16_t,
                                                               std::int16_t,
                                                               std::uint32_t* session) {
    Enter("qdswTelk_init");
    if (std::getenv("TELK_STANDIN_PRINT")) {
        std::printf("stand-in driver: init\n");
        std::fflush(stdout);
    }
    *session = 7;
    return 0;
}

TELK_DRIVER_EXPORT std::int32_t TELK_DRIVER_CALL qdswTelk_close(std::uint32_t) {
    Enter("qdswTelk_close");
    return 0;
}

TELK_DRIVER_EXPORT std::int32_t TELK_DRIVER_CALL qdswTelk_ReadNonvol(std::uint32_t, std::int16_t,
                                                                     std::uint8_t* image) {
    Enter("qdswTelk_ReadNonvol");
    std::memcpy(image, g_memory, sizeof g_memory);
    return 0;
}

TELK_DRIVER_EXPORT std::int32_t TELK_DRIVER_CALL qdswTelk_DownloadNonvol(std::uint32_t,
                                                                         std::int16_t,
                                                                         std::uint8_t* image) {
    Enter("qdswTelk_DownloadNonvol");
    std::memcpy(g_memory, image, sizeof g_memory);
    return 0;
}

TELK_DRIVER_EXPORT std::int32_t TELK_DRIVER_CALL qdswTelk_getOdometers(std::uint32_t, std::int16_t,
                                                                       std::int32_t count,
                                                                       std::int32_t* counts,
                                                                       std::int32_t* countRef) {
    Enter("qdswTelk_getOdometers");
    for (std::int32_t i = 0; i < count; ++i) counts[i] = i + 1;
    *countRef = count;
    return 0;
}

TELK_DRIVER_EXPORT std::int32_t TELK_DRIVER_CALL qdswTelk_resetOdometers(std::uint32_t,
                                                                         std::int16_t,
                                                                         std::int32_t*) {
    Enter("qdswTelk_resetOdometers");
    return 0;
}

TELK_DRIVER_EXPORT std::int32_t TELK_DRIVER_CALL qdswTelk_error_message(std::uint32_t,
                                                                        std::int32_t status,
                                                                        char* message) {
    Enter("qdswTelk_error_message");
    std::snprintf(message, 1024, "Stand-in status %X", static_cast<unsigned>(status));
    return 0;
}
