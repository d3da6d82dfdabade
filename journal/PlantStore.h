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
    explicit PlantStoreFailure(const std::string& message, bool outOfReach = true)
        : Error(ErrorKind::PlantStore, message), m_outOfReach(outOfReach) {}
    /// The store did not answer (not reached, gone, or past its time limit); false when it
    /// answered by refusing what it was sent.
    bool OutOfReach() const { return m_outOfReach; }

private:
    bool m_outOfReach;
};

/// The table the plant store keeps, one row per journal entry.
inline constexpr const char* kPlantTable = "telk_nonvol_writes";

/// The table of serial claims, one row per scope and serial number.
inline constexpr const char* kClaimTable = "telk_nonvol_claims";

/// The scope key of the plant-wide scope; a model's scope is its model name.
inline constexpr const char* kPlantScope = "plant";

/// A serial number claimed for a board write: the serial in its scope, and the write.
struct SerialClaim {
    std::string scope = kPlantScope;  ///< kPlantScope, or the model name
    std::int32_t serial = 0;
    std::string station;
    std::string resource;
    int slot = 0;
    std::string entry;  ///< the journal entry of the write
};

/// Who holds a serial number in the store.
struct ClaimHolder {
    std::string entry;
    std::string state;  ///< "claimed", "given", or "block" (held ahead for a station)
    std::string station;
    std::string resource;
    int slot = 0;
    std::string time;  ///< when it was claimed, UTC
};

/// What a push did.
struct PlantPush {
    std::size_t sent = 0;     ///< entries the store took (new, or the end of an entry it held open)
    std::size_t already = 0;  ///< entries the store already held
    std::vector<std::string> refused;  ///< one text per entry the server refused
    /// One text per entry that gave a board a serial number another board holds in the store.
    std::vector<std::string> conflicts;
};

/// What the store lacks or holds twice.
struct PlantAudit {
    /// Per station, each run of entry numbers the store lacks below its highest.
    std::vector<std::string> gaps;
    /// Each write that gave a board a serial another entry's claim holds.
    std::vector<std::string> conflicts;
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
    /// The time limit of the connection and of each statement, in seconds (default 5).
    void SetTimeout(int seconds) { m_timeout = seconds; }
    /// The scope the serial numbers of pushed entries are claimed in: kPlantScope, or each
    /// entry's model (`perModel`).
    void SetSerialScope(bool perModel) { m_perModel = perModel; }
    ~PlantStore();
    PlantStore(const PlantStore&) = delete;
    PlantStore& operator=(const PlantStore&) = delete;

    /// Where the store is, for messages: the host, port, database and user the string names
    /// (libpq's defaults for what it leaves out).
    const std::string& Where() const { return m_where; }

    /// Creates the tables and their indexes when they are missing, and adds what an older
    /// store lacks; running it again changes nothing. Throws PlantStoreFailure.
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

    /// Claims `claim.serial` for `claim.entry` in one statement: nothing when the claim is the
    /// entry's now (new, taken from the station's own block, or held by it already), else who
    /// holds the serial. Throws PlantStoreFailure.
    std::optional<ClaimHolder> Claim(const SerialClaim& claim);
    /// Marks the serial given to `claim.entry`, claiming it first when no one holds it: nothing
    /// when it is the entry's, else who holds the serial. Throws PlantStoreFailure.
    std::optional<ClaimHolder> Give(const SerialClaim& claim);
    /// Lets go of the claim of `entry` when it is not yet given (nothing reached the board).
    /// Throws PlantStoreFailure.
    void Release(const std::string& entry);
    /// Claims the next free serial number of `claim.scope` for `claim.entry` (its `serial` is
    /// ignored): the lowest of the station's block, else the one after the highest claimed in
    /// the scope, at least `first`. With `block` above 0 and no block left, the station first
    /// takes a block of that many serials, whose serials go to `newBlock`. Returns the serial.
    /// Throws PlantStoreFailure.
    std::int32_t ClaimNext(const SerialClaim& claim, std::int32_t first, int block,
                           std::vector<std::int32_t>* newBlock = nullptr);

    /// The numbers each station's entries lack in the store, and the serials given twice.
    /// Throws PlantStoreFailure.
    PlantAudit Audit();
    /// The highest entry number the store holds of `station`; 0 when none. Throws
    /// PlantStoreFailure.
    std::int64_t LastSeqOf(const std::string& station);

    /// Settles the claim of a sent entry by how it ended: given (its check passed, or it is
    /// still open), claimed anew when it was unclaimed, let go when nothing stayed on a board.
    /// Returns the conflict, naming both entries, when another board holds the serial.
    /// Throws PlantStoreFailure.
    std::optional<std::string> Settle(const JournalEntry& entry);

private:
    std::optional<ClaimHolder> ClaimAs(const char* state, const SerialClaim& claim);
    PgConnection& Connection();
    [[noreturn]] void Fail(const std::string& what, const PgError& error);

    std::shared_ptr<const Libpq> m_libpq;
    std::string m_connection;
    std::string m_where;
    std::unique_ptr<PgConnection> m_open;
    int m_timeout = 5;
    bool m_perModel = false;
};

}  // namespace telk
