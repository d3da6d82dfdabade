#pragma once

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/Error.h"

namespace telk {

/// The file name libpq is loaded by: "libpq.so.5", or "libpq.dll" on Windows.
extern const char* const kLibpqName;

/// libpq could not be loaded, or lacks a function the store calls; names the library.
class LibpqMissing : public Error {
public:
    explicit LibpqMissing(const std::string& message) : Error(ErrorKind::PlantStore, message) {}
};

/// A failure reported by the server or by libpq: its own text, with no password in it.
class PgError : public Error {
public:
    explicit PgError(const std::string& message, bool outOfReach = true)
        : Error(ErrorKind::PlantStore, message), m_outOfReach(outOfReach) {}
    /// The server did not answer (no connection, a connection lost, a statement that ran past
    /// its time limit), as against a statement it answered by refusing it.
    bool OutOfReach() const { return m_outOfReach; }

private:
    bool m_outOfReach;
};

/// What a statement returned: its rows as text (a NULL is an empty optional), and for a
/// command the number of rows it changed.
struct PgRows {
    std::vector<std::vector<std::optional<std::string>>> rows;
    long changed = 0;
};

/// libpq, loaded at run time so that the programs start and work on a station without it.
/// The library is searched as the system searches a library by name (on Windows only the
/// program's folder and the system's). Every call of the library goes through this one file.
class Libpq {
public:
    /// Loads `name` (kLibpqName unless a test names another) and binds the calls the store
    /// makes. Throws LibpqMissing naming the library and what the system said.
    static std::shared_ptr<const Libpq> Load(const std::string& name = kLibpqName);

    ~Libpq();
    Libpq(const Libpq&) = delete;
    Libpq& operator=(const Libpq&) = delete;

    /// The keywords a connection string sets, each with its value, in libpq's own reading of
    /// it (key=value pairs or a postgresql:// address). Throws PgError for a string that is
    /// not one, in libpq's words.
    std::vector<std::pair<std::string, std::string>> ParseConnection(
        const std::string& connection) const;

    struct Symbols;
    const Symbols& Calls() const { return *m_symbols; }

private:
    Libpq(void* handle, std::unique_ptr<Symbols> symbols);
    void* m_handle;
    std::unique_ptr<Symbols> m_symbols;
};

/// One connection to the server. Statements take their values as bound text parameters
/// ($1, $2, …), never pasted into the SQL.
class PgConnection {
public:
    /// Connects with `connection` (a libpq connection string); the password comes from libpq's
    /// own password file or environment. `connectTimeoutSeconds` applies unless the string or
    /// PGCONNECT_TIMEOUT says otherwise; every statement then runs under the server's
    /// statement_timeout of `statementTimeoutSeconds` (0: the server's own). Throws PgError.
    PgConnection(std::shared_ptr<const Libpq> libpq, const std::string& connection,
                 int connectTimeoutSeconds = 10, int statementTimeoutSeconds = 0);
    ~PgConnection();
    PgConnection(const PgConnection&) = delete;
    PgConnection& operator=(const PgConnection&) = delete;

    /// Runs one statement with `parameters` bound to $1, $2, … (an empty optional is NULL).
    /// Throws PgError with the server's text; a statement cancelled by its time limit, or a
    /// connection that is gone, is out of reach.
    PgRows Exec(const std::string& sql,
                const std::vector<std::optional<std::string>>& parameters = {});

private:
    std::shared_ptr<const Libpq> m_libpq;
    void* m_connection = nullptr;
};

}  // namespace telk
