#pragma once

#include <stdexcept>
#include <string>

namespace telk {

/// What kind of failure an Error is, for a caller that acts on the kind (the command line's exit
/// status, the window's message) rather than on where it was raised.
enum class ErrorKind {
    Input,       ///< something the user gave cannot be used: a station file, a JSON record
    Refused,     ///< a request that must not be carried out as it stands (a restore)
    File,        ///< a file exists but cannot be read, parsed or written (the bench file)
    Driver,      ///< a driver library cannot be loaded, or its host spoke out of turn
    Journal,     ///< the journal cannot be opened, written or read
    PlantStore,  ///< the plant store is set up wrongly, missing, or failed a statement
};

/// The project's own error: a kind and a message that says what failed and why, naming the
/// file, field or value. The named errors derive from it for the callers that must tell them
/// apart; every other caller catches Error.
class Error : public std::runtime_error {
public:
    Error(ErrorKind kind, const std::string& message) : std::runtime_error(message), m_kind(kind) {}
    ErrorKind Kind() const { return m_kind; }

private:
    ErrorKind m_kind;
};

}  // namespace telk
