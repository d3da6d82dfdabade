// What reaches the reader through a standard handle: on a console the characters themselves,
// whatever its code page; in a file the program's bytes as they are.

#ifdef _WIN32

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <windows.h>

#include <ostream>
#include <string>

#include "platform/ConsoleOutput.h"
#include "support/TempFolder.h"

namespace telk::testing {
namespace {

// A path outside every ANSI code page, and the check mark, which Windows-1252 lacks too.
const std::string kText =
    "Pr\xC3\xBC"
    "fplatz \xD0\xBE\xD1\x82\xD1\x87\xD1\x91\xD1\x82 \xE2\x9C\x93";
const std::wstring kWide = L"Pr\u00FCfplatz \u043E\u0442\u0447\u0451\u0442 \u2713";

TEST(ConsoleOutput, AFileGetsTheBytesAsTheyAre) {
    TempFolder folder;
    const std::filesystem::path path = folder / "out.bin";
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    {
        ConsoleOutputBuffer buffer(file);
        EXPECT_FALSE(buffer.IsConsole());
        std::ostream stream(&buffer);
        stream << kText << "\r\n" << std::string("\xFF\x80", 2) << std::flush;
        EXPECT_TRUE(stream);
    }
    CloseHandle(file);
    EXPECT_EQ(ReadBytes(path), kText + "\r\n\xFF\x80");
}

TEST(ConsoleOutput, AWriteThatFailsSetsTheStreamBad) {
    ConsoleOutputBuffer buffer(INVALID_HANDLE_VALUE);
    std::ostream stream(&buffer);
    stream << kText << std::flush;
    EXPECT_TRUE(stream.bad());
}

// A console of the test's own, read back from its screen buffer. Each character is cut in two
// between writes, as a chunk boundary may cut it.
TEST(ConsoleOutput, AConsoleShowsTheCharactersWhateverItsCodePage) {
    FreeConsole();
    ASSERT_TRUE(AllocConsole()) << "no console could be made";
    SetConsoleOutputCP(1252);
    HANDLE console =
        CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(console, INVALID_HANDLE_VALUE);
    // Wine without a terminal (as under ctest) makes a console that is none; Windows never does.
    if (DWORD mode = 0; !GetConsoleMode(console, &mode)) {
        CloseHandle(console);
        FreeConsole();
        GTEST_SKIP() << "this system made a console whose mode cannot be read";
    }
    // The text starts where the cursor is; a fresh console's is at its top left.
    CONSOLE_SCREEN_BUFFER_INFO before{};
    if (!GetConsoleScreenBufferInfo(console, &before)) before.dwCursorPosition = COORD{0, 0};
    {
        ConsoleOutputBuffer buffer(console);
        EXPECT_TRUE(buffer.IsConsole());
        std::ostream stream(&buffer);
        for (const char byte : kText) stream.put(byte) << std::flush;
        EXPECT_TRUE(stream);
    }
    std::wstring shown(kWide.size(), L'\0');
    DWORD read = 0;
    ASSERT_TRUE(ReadConsoleOutputCharacterW(console, shown.data(), static_cast<DWORD>(shown.size()),
                                            before.dwCursorPosition, &read));
    shown.resize(read);
    EXPECT_TRUE(shown == kWide) << "the console shows other characters";
    CloseHandle(console);
    FreeConsole();
}

}  // namespace
}  // namespace telk::testing

#endif
