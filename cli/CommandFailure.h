#pragma once

#include <stdexcept>
#include <string>

#include "cli/Cli.h"

namespace telk {

/// Ends a command with its exit status; the message goes to standard error.
class CommandFailure : public std::runtime_error {
public:
    CommandFailure(int exitStatus, const std::string& message)
        : std::runtime_error(message), m_exitStatus(exitStatus) {}
    int ExitStatus() const { return m_exitStatus; }

private:
    int m_exitStatus;
};

/// Ends the command as a usage or input error: nothing was written to the board.
[[noreturn]] inline void InputError(const std::string& message) {
    throw CommandFailure(kExitInput, message);
}

}  // namespace telk
