#include <iostream>
#include <string>
#include <vector>

#include "cli/Cli.h"
#include "cli/LineEnds.h"
#include "platform/SharedLibrary.h"
#include "platform/WholeFile.h"

#ifdef _WIN32
#include <windows.h>

#include "platform/ConsoleOutput.h"
#include "platform/Utf8Path.h"

// The arguments come as the system's UTF-16, whatever the ANSI code page; inside they are
// UTF-8, as everywhere. Output goes straight to the standard handles, its lines ended with the
// system's CR LF: to a console as UTF-16, whatever its code page; to a pipe or a file as UTF-8.
int wmain(int argc, wchar_t** argv) {
    telk::UseSafeLibrarySearch();
    telk::ConsoleOutputBuffer outBuffer(GetStdHandle(STD_OUTPUT_HANDLE));
    telk::ConsoleOutputBuffer errBuffer(GetStdHandle(STD_ERROR_HANDLE));
    telk::CrLfBuffer outLines(&outBuffer);
    telk::CrLfBuffer errLines(&errBuffer);
    std::ostream out(&outLines);
    std::ostream err(&errLines);
    err.setf(std::ios::unitbuf);
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) args.push_back(telk::WideToUtf8(argv[i]));
    return telk::RunCli(std::move(args), out, err);
}

#else

#include <csignal>

int main(int argc, char** argv) {
    telk::UseSafeLibrarySearch();
    // A reader that goes away must not end the program unheard, perhaps after the board was
    // written: the write fails instead, and the checked output says so (exit status 4).
    std::signal(SIGPIPE, SIG_IGN);
    // Nor may a file-size limit end it between the board's write and its verdict: the journal
    // takes back an end line it could not write whole, and the verdict is still printed.
    telk::FailWritesPastFileSizeLimit();
    std::vector<std::string> args(argv + 1, argv + argc);
    return telk::RunCli(std::move(args), std::cout, std::cerr);
}

#endif
