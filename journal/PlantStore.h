#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "journal/History.h"
#include "journal/JournalEntry.h"
#include "journal/Libpq.h"
#include "platform/Error.h"

namespace telk {

/// A plant store that is configured wrongly: libpq is missing (the library is named), the
/// connection string cannot be read, or it holds a password. Nothing of the string's values
/// is in the message.
class PlantStoreSetupError : public Error {
public:
    explicit PlantStoreSetupError(const std::string& message)
        : Error(ErrorKind::PlantStore, message) {}
};

/// The server cannot be reached, or refused a statement; names where the store is (never the
/// password) and the server's or libpq's reason.
class PlantStoreFailure : public Error {
public:
    explicit PlantStoreFailure(const std::string& message)
        : Error(ErrorKind::PlantStore, message) {}
};

/// The table the plant store keeps, one row per journal entry.
inline constexpr const char* kPlantTable = "telk_nonvol_writes";

/// What a push did.
struct PlantPush {
    std::size_t sent = 0;     ///< entries the store took (new, or the end of an entry it held open)
    std::size_t already = 0;  ///< entries the store already held
    std::vector<std::string> refused;  ///< one text per entry the server refused
};

/// One PostgreSQL database for every station of the plant: each station journals its writes
/// locally first and sends every entry by its id, so an entry sent twice is kept once and a
/// network outage never stops a write.
class PlantStore {
public:
    /// Checks `connection` as libpq reads it, without connecting: throws PlantStoreSetupError
    /// when libpq (`libpqName`) cannot be loaded, when the string cannot be read, or when it
    /// holds a password (which belongs in libpq's password file).
    explicit PlantStore(std::string connection, const std::string& libpqName = kLibpqName);
    ~PlantStore();
    PlantStore(const PlantStore&) = delete;
    PlantStore& operator=(const PlantStore&) = delete;

    /// Where the store is, for messages: the host, port, database and user the string names
    /// (libpq's defaults for what it leaves out).
    const std::string& Where() const { return m_where; }

    /// Creates the table and its indexes when they are missing; running it again changes
    /// nothing. Throws PlantStoreFailure.
    void CreateSchema();

    /// Sends one entry. Returns true when the store took it, false when it held it already
    /// (an entry it held without its end takes the end). Throws PlantStoreFailure.
    bool Send(const JournalEntry& entry);

    /// Sends each of `entries` that the store lacks, or holds without the end the entry now
    /// has. A statement the server refuses for one entry is said in the result and the push
    /// goes on; a connection that fails throws PlantStoreFailure.
    PlantPush Push(const std::vector<JournalEntry>& entries);

    /// Every station's entries that pass `filter`, oldest first, handed to `take` one at a
    /// time (read a page at a time). An entry row that is not a journal entry is said in
    /// `skipped`. Throws PlantStoreFailure.
    void ReadHistory(const HistoryFilter& filter,
                     const std::function<void(const JournalEntry&)>& take,
                     std::vector<std::string>& skipped);

    /// The PASS writes that put serial number `serial` on a board that did not already hold
    /// it, at any station, oldest first: each is a board that got that serial. Throws
    /// PlantStoreFailure.
    std::vector<JournalEntry> PassWritesOfSerial(std::int32_t serial);

private:
    PgConnection& Connection();
    [[noreturn]] void Fail(const std::string& what, const PgError& error);

    std::shared_ptr<const Libpq> m_libpq;
    std::string m_connection;
    std::string m_where;
    std::unique_ptr<PgConnection> m_open;
};

}  // namespace telk
