#include <iostream>
#include <string>
#include <vector>

#include "cli/Cli.h"
#include "driver/LibraryDriver.h"

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>

#include "nonvol/Utf8Path.h"

namespace {

/// The console shows UTF-8 while the program runs; its own code page is put back at the end,
/// since the console outlives the program.
class Utf8Console {
public:
    Utf8Console() : m_old(GetConsoleOutputCP()) { SetConsoleOutputCP(CP_UTF8); }
    ~Utf8Console() { SetConsoleOutputCP(m_old); }
    Utf8Console(const Utf8Console&) = delete;
    Utf8Console& operator=(const Utf8Console&) = delete;

private:
    UINT m_old;
};

}  // namespace

// The arguments come as the system's UTF-16, whatever the ANSI code page; inside they are
// UTF-8, as everywhere.
int wmain(int argc, wchar_t** argv) {
    telk::UseSafeLibrarySearch();
    // Standard output carries text with its own CR LF (the report); the C runtime's text mode
    // would make each of them CR CR LF.
    _setmode(_fileno(stdout), _O_BINARY);
    const Utf8Console console;
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) args.push_back(telk::WideToUtf8(argv[i]));
    return telk::RunCli(std::move(args), std::cout, std::cerr);
}

#else

#include <csignal>

int main(int argc, char** argv) {
    telk::UseSafeLibrarySearch();
    // A reader that goes away must not end the program unheard, perhaps after the board was
    // written: the write fails instead, and the checked output says so (exit status 4).
    std::signal(SIGPIPE, SIG_IGN);
    std::vector<std::string> args(argv + 1, argv + argc);
    return telk::RunCli(std::move(args), std::cout, std::cerr);
}

#endif
