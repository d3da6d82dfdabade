#pragma once

#include <streambuf>
#include <string>

namespace telk {

/// A stream buffer over one of the program's standard handles (Windows). The program's text is
/// UTF-8; on a console it is written as UTF-16 with WriteConsoleW, so it reaches the screen
/// intact whatever the console's code page, and to a pipe or a file its bytes go as they are.
/// A failed write sets the stream's badbit.
class ConsoleOutputBuffer final : public std::streambuf {
public:
    /// `handle`: a HANDLE, as GetStdHandle gives it or as opened on "CONOUT$".
    explicit ConsoleOutputBuffer(void* handle);
    ~ConsoleOutputBuffer() override;
    ConsoleOutputBuffer(const ConsoleOutputBuffer&) = delete;
    ConsoleOutputBuffer& operator=(const ConsoleOutputBuffer&) = delete;

    /// Whether the handle is a console (and text goes through WriteConsoleW).
    bool IsConsole() const { return m_console; }

protected:
    int_type overflow(int_type character) override;
    std::streamsize xsputn(const char* text, std::streamsize size) override;
    int sync() override;

private:
    bool Write(bool whole);

    void* m_handle;
    bool m_console;
    bool m_failed = false;
    std::string m_pending;
};

/// The window program's standard output for --help and --version: the handle it was given (a
/// pipe or a file), else the console of the process that started it, attached to. Null when
/// there is neither (started from the desktop).
void* AttachedStandardOutput();

}  // namespace telk
