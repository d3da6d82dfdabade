// telk-nonvol-cli started as a process of its own, the way a Windows shell starts it: a UTF-16
// command line, standard output and error in files. What only the real program shows: its
// arguments read as UTF-16, its standard output written byte for byte, its environment read
// through the wide API.

#ifdef _WIN32

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <string>

#include "nonvol/Cp1252.h"
#include "platform/Utf8Path.h"
#include "support/ScopedProcess.h"
#include "support/TempFolder.h"

namespace telk::testing {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

struct ProgramRun {
    DWORD status = 0;
    std::string out;
    std::string err;
};

std::wstring Quoted(const std::filesystem::path& path) { return L"\"" + path.native() + L"\""; }

/// Runs the command line program with `arguments`, its output going to files in `folder`. Each
/// run has files of its own: a program that has ended may still hold its handles for a moment
/// under wine, and a file opened again before then could not be shared.
ProgramRun RunProgram(const std::wstring& arguments, const TempFolder& folder) {
    static int runs = 0;
    const std::string runName = std::to_string(++runs);
    const std::filesystem::path program = TELK_CLI_PROGRAM;
    const std::filesystem::path outFile = folder / ("stdout-" + runName + ".bin");
    const std::filesystem::path errFile = folder / ("stderr-" + runName + ".bin");
    SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    const auto create = [&](const std::filesystem::path& path) {
        return CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherited, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    };
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = create(outFile);
    startup.hStdError = create(errFile);
    if (startup.hStdOutput == INVALID_HANDLE_VALUE || startup.hStdError == INVALID_HANDLE_VALUE) {
        ADD_FAILURE() << "cannot make the output files in " << PathToUtf8(folder.Path());
        if (startup.hStdOutput != INVALID_HANDLE_VALUE) CloseHandle(startup.hStdOutput);
        if (startup.hStdError != INVALID_HANDLE_VALUE) CloseHandle(startup.hStdError);
        return {};
    }
    std::wstring commandLine = Quoted(program) + L" " + arguments;
    PROCESS_INFORMATION process{};
    const BOOL started = CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE,
                                        CREATE_NO_WINDOW, nullptr, nullptr, &startup, &process);
    CloseHandle(startup.hStdOutput);
    CloseHandle(startup.hStdError);
    ProgramRun run;
    EXPECT_TRUE(started) << "cannot start " << PathToUtf8(program);
    if (!started) return run;
    WaitForSingleObject(process.hProcess, 60000);
    GetExitCodeProcess(process.hProcess, &run.status);
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
    run.out = ReadBytes(outFile);
    run.err = ReadBytes(errFile);
    return run;
}

// Standard output ends every line with the system's CR LF, once (the C runtime's text mode
// would make a CR of the report's own CR LF). And a report name outside the ANSI code page
// arrives whole, not as '?'.
TEST(WindowsProgram, ReadPrintsTheReportByteForByteAndSavesItUnderAUnicodeName) {
    TempFolder folder;
    const std::filesystem::path report = folder.Path() / u8"отчёт-Prüf.txt";
    const ProgramRun run = RunProgram(
        L"--bench " + Quoted(folder.Path() / "bench.json") + L" read --report " + Quoted(report),
        folder);

    ASSERT_EQ(run.status, 0u) << run.err;
    EXPECT_THAT(run.out, HasSubstr("\r\n"));
    EXPECT_THAT(run.out, Not(HasSubstr("\r\r")));
    for (std::size_t end = run.out.find('\n'); end != std::string::npos;
         end = run.out.find('\n', end + 1))
        EXPECT_TRUE(end > 0 && run.out[end - 1] == '\r') << "a bare line feed at " << end;
    ASSERT_TRUE(std::filesystem::exists(report)) << run.err;
    EXPECT_EQ(Cp1252ToUtf8(ReadBytes(report)), run.out + "\r\n");
}

// A profile whose name the ANSI code page cannot hold: the default bench file is made in the
// user's local application data folder, and a path shown in a message reads as it is.
TEST(WindowsProgram, DefaultBenchLivesInAUnicodeProfileAndPathsAreShownInUtf8) {
    TempFolder folder;
    const std::filesystem::path local = folder.Path() / u8"Юрий" / "AppData" / "Local";
    std::filesystem::create_directories(local);
    ScopedEnvironment variable("LOCALAPPDATA", PathToUtf8(local));

    const ProgramRun program = RunProgram(L"program LX520A --serial 123456 --revision 2", folder);
    EXPECT_EQ(program.status, 0u) << program.err;
    EXPECT_TRUE(std::filesystem::exists(local / "telk-nonvol" / "bench.json")) << program.err;

    WriteBytes(local / "telk-nonvol" / "bench.json", "{");
    const ProgramRun read = RunProgram(L"read", folder);
    EXPECT_EQ(read.status, 3u);
    EXPECT_THAT(read.err, HasSubstr(PathToUtf8(local / "telk-nonvol" / "bench.json")));
    EXPECT_THAT(read.err, HasSubstr("\xD0\xAE\xD1\x80\xD0\xB8\xD0\xB9"));  // "Юрий" in UTF-8
}

}  // namespace
}  // namespace telk::testing

#endif
