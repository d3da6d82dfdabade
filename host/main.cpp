// telk-driver-host LIBRARY: holds one driver library in a process of its own and answers the
// seven calls for the program that started it, over its standard input and output.

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#ifdef _WIN32
// windows.h first: shellapi.h needs its declarations.
// clang-format off
#include <windows.h>
#include <shellapi.h>
// clang-format on
#include <fcntl.h>
#include <io.h>
#else
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#endif

#include "host/DriverHost.h"
#include "platform/SharedLibrary.h"

namespace {

constexpr const char* kUsage = "usage: telk-driver-host [--parent PID] LIBRARY\n";

#ifdef _WIN32

/// The library may print: what it writes to standard output goes to standard error, so that
/// nothing but answers ever reaches the program. The protocol keeps private handles.
bool TakeProtocolHandles(HANDLE& input, HANDLE& output) {
    const HANDLE process = GetCurrentProcess();
    if (!DuplicateHandle(process, GetStdHandle(STD_INPUT_HANDLE), process, &input, 0, FALSE,
                         DUPLICATE_SAME_ACCESS) ||
        !DuplicateHandle(process, GetStdHandle(STD_OUTPUT_HANDLE), process, &output, 0, FALSE,
                         DUPLICATE_SAME_ACCESS))
        return false;
    SetStdHandle(STD_OUTPUT_HANDLE, GetStdHandle(STD_ERROR_HANDLE));
    _dup2(_fileno(stderr), _fileno(stdout));
    const HANDLE nothing = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                       nullptr, OPEN_EXISTING, 0, nullptr);
    SetStdHandle(STD_INPUT_HANDLE, nothing);
    std::FILE* ignored = nullptr;
    freopen_s(&ignored, "NUL", "rb", stdin);
    return true;
}

/// A crash in the library ends the host at once with the exception's code as its exit code,
/// before the system's error reporting or a debugger registered for crashes takes it over and
/// keeps it alive past the call's time limit.
LONG WINAPI EndOnCrash(EXCEPTION_POINTERS* exception) {
    TerminateProcess(GetCurrentProcess(), exception->ExceptionRecord->ExceptionCode);
    return EXCEPTION_EXECUTE_HANDLER;
}

#endif

}  // namespace

#ifdef _WIN32

int main() {
    // A crash in the library ends the host at once, without the system's error box that would
    // keep it alive until someone closes it.
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
    SetUnhandledExceptionFilter(EndOnCrash);
    // The library's own dependencies come from its folder and the system's, never from the
    // current folder or PATH.
    telk::UseSafeLibrarySearch();
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (argv == nullptr || argc != 2) {
        std::fputs(kUsage, stderr);
        return 64;
    }
    const std::filesystem::path library(argv[1]);
    LocalFree(argv);
    HANDLE input = nullptr;
    HANDLE output = nullptr;
    if (!TakeProtocolHandles(input, output)) return 2;
    return telk::ServeDriverLibrary(library, reinterpret_cast<std::intptr_t>(input),
                                    reinterpret_cast<std::intptr_t>(output));
}

#else

namespace {

/// Whether the host leads a process group of its own, as the programs start it.
volatile std::sig_atomic_t g_leadsGroup = 0;

/// The program that started the host has ended: the host's whole process group goes, so that
/// nothing the library started outlives the program either.
extern "C" void EndWithProgram(int) {
    if (g_leadsGroup) kill(0, SIGKILL);
    kill(getpid(), SIGKILL);
}

}  // namespace

int main(int argc, char** argv) {
    // The host ends with the program: told when the program's thread that started it ends,
    // however it ends. A program that ended before this line is seen as a new parent. A child
    // the library forks is told nothing by the system: the group's end takes it.
    g_leadsGroup = getpgrp() == getpid() ? 1 : 0;
    struct sigaction action {};
    action.sa_handler = EndWithProgram;
    sigfillset(&action.sa_mask);
    sigaction(SIGHUP, &action, nullptr);
    prctl(PR_SET_PDEATHSIG, SIGHUP);
    // In a group of its own the host is in the background of a terminal, which may stop it for
    // writing there (stty tostop); the library's complaints go to the program's standard error.
    std::signal(SIGTTOU, SIG_IGN);
    std::string library;
    if (argc == 4 && std::string(argv[1]) == "--parent") {
        if (std::to_string(getppid()) != argv[2]) return 2;
        library = argv[3];
    } else if (argc == 2) {
        library = argv[1];
    } else {
        std::fputs(kUsage, stderr);
        return 64;
    }

    // The library may print: its standard output goes to standard error, so that nothing but
    // answers ever reaches the program, and the protocol keeps descriptors of its own that
    // nothing the library starts inherits.
    const int input = fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 3);
    const int output = fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
    const int nothing = open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (input < 0 || output < 0 || nothing < 0 || dup2(nothing, STDIN_FILENO) < 0 ||
        dup2(STDERR_FILENO, STDOUT_FILENO) < 0)
        return 2;
    close(nothing);
    return telk::ServeDriverLibrary(library, input, output);
}

#endif
