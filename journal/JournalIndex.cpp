/*
 * Keeps a SQLite index beside a line-based journal so that history queries, lookups by id or
 * serial, and sending to a store need not read the whole journal. Each use first catches up inside
 * bounded write transactions. It lists the journal's rotated parts and the live file, pairs them
 * with the parts table by name or by their first bytes, and reads the new lines: a before line
 * becomes a row and an after line ends that row. Rows keep key fields and a packed
 * file-and-offset, and full entries are read again from the journal and checked against their id.
 * A stale index is cleared and rebuilt once, a damaged one is made anew, and when neither helps
 * the free functions read the whole journal with ScanJournal.
 */
#include "journal/JournalIndex.h"

#include <sqlite3.h>

#include <algorithm>
#include <iostream>
#include <map>
#include <system_error>
#include <unordered_set>
#include <utility>
#include <variant>

#include "journal/SerialRegistry.h"
#include "nonvol/NonVolImage.h"
#include "platform/Utf8Path.h"

namespace telk {
namespace {

// The index's layout; an index of another one is built again.
constexpr int kIndexVersion = 2;
// "TELK": tells the index apart from any other SQLite file that happens to have its name.
constexpr int kApplicationId = 0x54454C4B;

// A row points at its journal file and its byte offset in one number: the file's number above
// the offset's 40 bits (files of up to a TiB).
constexpr int kOffsetBits = 40;
// The low 40 bits hold the offset. For example, part 3 at offset 100 packs to (3 << 40) | 100 =
// 3298534883428; shifting right by 40 gives 3 back, and masking gives 100.
constexpr std::int64_t kOffsetMask = (std::int64_t{1} << kOffsetBits) - 1;

// The first bytes of a file, kept to know it again after a rotation has renamed it: the first
// line's id and time are within them.
constexpr std::size_t kHeadBytes = 128;
// The bytes of journal one transaction reads, so that another program waits for the index a
// fraction of a second at most; and what an append catches up at most before leaving the rest.
constexpr std::uint64_t kBatchBytes = std::uint64_t{4} << 20;
// AfterAppend catches up at most this many bytes and leaves the rest for the next full use, which
// keeps the writer's own append short.
constexpr std::uint64_t kAfterAppendBytes = std::uint64_t{1} << 20;
// Each read in ReadPart asks for this much. A line that crosses the end of a chunk is joined from
// the next chunk before it is parsed.
constexpr std::size_t kReadChunkBytes = std::size_t{1} << 20;
// As ScanJournal: an after line comes within these many lines of its before line, and at most
// these many skipped lines are said.
constexpr std::int64_t kPendingLines = 4096;
// Only this many skip rows are stored. The meta key 'skipped' still counts every skipped line, and
// Skipped reports the difference.
constexpr std::int64_t kMaxSkipped = 100;
// How long a use of the index waits for another program's transaction.
constexpr int kBusyMilliseconds = 5000;
// A writer that has just appended a line waits at most a second for another program's transaction
// before giving up on the index.
constexpr int kAfterAppendBusyMilliseconds = 1000;

// The names table turns station, model and result texts into small integer keys. While an entry is
// open, entries.line holds the journal-wide line count at its before line, and it is set to NULL
// when the entry ends. The sent column takes the values 0, 1 or 2, and the partial index covers
// only rows below 2. The parts table stores, for each journal file, the name, the head bytes, the
// offset read to and the lines read.
const char* const kSchema = R"sql(
CREATE TABLE meta(key TEXT PRIMARY KEY, value) WITHOUT ROWID;
CREATE TABLE parts(part INTEGER PRIMARY KEY, name TEXT NOT NULL, head BLOB NOT NULL,
                   read_to INTEGER NOT NULL, lines INTEGER NOT NULL);
CREATE TABLE names(k INTEGER PRIMARY KEY, name TEXT NOT NULL UNIQUE);
CREATE TABLE entries(
  n INTEGER PRIMARY KEY,
  id TEXT NOT NULL UNIQUE,
  time TEXT NOT NULL,
  station INTEGER NOT NULL,
  slot INTEGER NOT NULL,
  model INTEGER,
  serial INTEGER,
  serial_before INTEGER,
  result INTEGER,
  serial_read INTEGER,
  pos INTEGER NOT NULL,
  len INTEGER NOT NULL,
  end_pos INTEGER,
  end_len INTEGER,
  line INTEGER,
  sent INTEGER NOT NULL DEFAULT 0);
CREATE INDEX entries_serial ON entries(serial);
CREATE INDEX entries_slot ON entries(slot);
CREATE INDEX entries_station ON entries(station);
CREATE INDEX entries_model ON entries(model);
CREATE INDEX entries_time ON entries(time);
CREATE INDEX entries_unsent ON entries(n) WHERE sent < 2;
CREATE TABLE skipped(part INTEGER NOT NULL, line INTEGER NOT NULL, why TEXT NOT NULL);
INSERT INTO meta VALUES ('lines', 0), ('skipped', 0), ('store', '');
)sql";

// Every table is dropped, so an index laid out by another version is replaced whole inside the
// same transaction that makes the new schema.
const char* const kDropSchema = R"sql(
DROP TABLE IF EXISTS meta; DROP TABLE IF EXISTS parts; DROP TABLE IF EXISTS names;
DROP TABLE IF EXISTS entries; DROP TABLE IF EXISTS skipped;
)sql";

// The index's file cannot be read as an index: it is built again.
class IndexDamaged : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The index no longer fits the journal (a file gone or changed, a line not where a row
// points): it is built again.
class IndexStale : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Owns one SQLite connection. SQLITE_OPEN_NOMUTEX lets only one thread use the connection at a
// time. Every failing status is raised through Check.
class Database {
public:
    Database(const std::filesystem::path& file, int busyMilliseconds, bool create) : m_file(file) {
        const int flags =
            SQLITE_OPEN_READWRITE | (create ? SQLITE_OPEN_CREATE : 0) | SQLITE_OPEN_NOMUTEX;
        // A failed open goes through Check with the fixed reason. Because that text is not empty,
        // SQLite's message is not used for it.
        const int status = sqlite3_open_v2(PathToUtf8(file).c_str(), &m_db, flags, nullptr);
        if (status != SQLITE_OK) Check(status, "it cannot be opened");
        // A locked database is retried for this long. After that, the call returns SQLITE_BUSY,
        // which Check raises as JournalIndexUnavailable.
        sqlite3_busy_timeout(m_db, busyMilliseconds);
        // A program's last connection leaves the write-ahead log as it is: copying it into the
        // file at every close would cost each write of a board a few syncs. It is copied when
        // it has grown (SQLite's own checkpoints) and after a rebuild.
        sqlite3_db_config(m_db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    }
    ~Database() { sqlite3_close_v2(m_db); }
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    sqlite3* Handle() const { return m_db; }

    // Runs one or more statements separated by semicolons. SQLite's message is copied before it is
    // freed, so Check can still report it.
    void Exec(const char* sql) {
        char* message = nullptr;
        const int status = sqlite3_exec(m_db, sql, nullptr, nullptr, &message);
        const std::string text = message ? message : "";
        sqlite3_free(message);
        if (status != SQLITE_OK) Check(status, text);
    }

    // Raises the error a status stands for: a damaged file, or an index out of use for now.
    void Check(int status, const std::string& what = {}) const {
        // SQLITE_ROW and SQLITE_DONE pass here, so step results can go through Check as well.
        if (status == SQLITE_OK || status == SQLITE_ROW || status == SQLITE_DONE) return;
        // Extended result codes keep their primary code in the low byte, so SQLITE_CORRUPT_VTAB,
        // for example, is still taken as damage.
        const int primary = status & 0xFF;
        // When the caller gives no text, the connection's last error message is used. If that is
        // empty too, the generic text for the status is used.
        std::string reason = what.empty() && m_db ? sqlite3_errmsg(m_db) : what;
        if (reason.empty()) reason = sqlite3_errstr(status);
        if (primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB) throw IndexDamaged(reason);
        throw JournalIndexUnavailable("the journal's index " + PathToUtf8(m_file) +
                                      " cannot be used: " + reason);
    }

private:
    std::filesystem::path m_file;
    sqlite3* m_db = nullptr;
};

// Wraps one prepared statement that is reused many times, so it is prepared as persistent. The
// Bind calls return *this so they can be chained. A caller that stops reading rows early must call
// Done, so the next use starts from a reset statement with no bindings left.
class Statement {
public:
    Statement(Database& db, const char* sql) : m_db(db) {
        db.Check(sqlite3_prepare_v3(db.Handle(), sql, -1, SQLITE_PREPARE_PERSISTENT, &m_statement,
                                    nullptr));
    }
    ~Statement() { sqlite3_finalize(m_statement); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    Statement& Bind(int index, std::int64_t value) {
        m_db.Check(sqlite3_bind_int64(m_statement, index, value));
        return *this;
    }
    // SQLITE_TRANSIENT makes SQLite copy the bytes, so the string only has to live for the call.
    Statement& Bind(int index, const std::string& text) {
        m_db.Check(sqlite3_bind_text(m_statement, index, text.data(), static_cast<int>(text.size()),
                                     SQLITE_TRANSIENT));
        return *this;
    }
    Statement& BindBlob(int index, const std::string& bytes) {
        m_db.Check(sqlite3_bind_blob(m_statement, index, bytes.data(),
                                     static_cast<int>(bytes.size()), SQLITE_TRANSIENT));
        return *this;
    }
    // An empty optional binds NULL. Otherwise the value is widened to a 64-bit integer.
    template <typename T>
    Statement& Bind(int index, const std::optional<T>& value) {
        if (value) return Bind(index, static_cast<std::int64_t>(*value));
        m_db.Check(sqlite3_bind_null(m_statement, index));
        return *this;
    }

    // True while there is a row to read.
    bool Step() {
        const int status = sqlite3_step(m_statement);
        if (status == SQLITE_ROW) return true;
        // The statement is reset on done and on error, so it can run again. On error the bindings
        // are cleared as well before Check throws. After a plain SQLITE_DONE the bindings stay
        // until Done.
        sqlite3_reset(m_statement);
        if (status != SQLITE_DONE) {
            sqlite3_clear_bindings(m_statement);
            m_db.Check(status);
        }
        return false;
    }
    // Steps the statement to its end, discarding any rows, then resets it and clears its bindings.
    void Run() {
        while (Step()) {
        }
        Done();
    }
    void Done() {
        sqlite3_reset(m_statement);
        sqlite3_clear_bindings(m_statement);
    }

    bool Null(int column) const { return sqlite3_column_type(m_statement, column) == SQLITE_NULL; }
    std::int64_t Int(int column) const { return sqlite3_column_int64(m_statement, column); }
    std::optional<std::int64_t> OptionalInt(int column) const {
        if (Null(column)) return std::nullopt;
        return Int(column);
    }
    // Reads the column as a blob, so text and blob columns both come back as raw bytes. A NULL
    // column gives an empty string.
    std::string Text(int column) const {
        const auto* bytes = static_cast<const char*>(sqlite3_column_blob(m_statement, column));
        return bytes
                   ? std::string(
                         bytes, static_cast<std::size_t>(sqlite3_column_bytes(m_statement, column)))
                   : std::string();
    }

private:
    Database& m_db;
    sqlite3_stmt* m_statement = nullptr;
};

// Removes the index file together with its write-ahead log, shared-memory file and rollback
// journal. Each removal ignores its error, so a file that is already missing is fine.
void RemoveIndexFiles(const std::filesystem::path& file) {
    for (const char* suffix : {"", "-wal", "-shm", "-journal"}) {
        std::error_code ignored;
        std::filesystem::remove(PathFromUtf8(PathToUtf8(file) + suffix), ignored);
    }
}

// Gives the serial number stored in a nonvol image, or none when the line carried no image.
std::optional<std::int32_t> SerialOf(const std::optional<NonVolImage>& image) {
    if (!image) return std::nullopt;
    return FromImage(*image).SerialNumber;
}

// One file of the journal as this use of the index finds it.
struct FileAtHand {
    std::filesystem::path file;
    std::string name;
    bool live = false;  ///< the journal itself, which grows; the rotated parts do not
    // Taken when the files are listed. For the live journal, ReadPart and CatchUpStep ask the
    // reader again, because the file may have grown since.
    std::uint64_t size = 0;
    std::unique_ptr<JournalFileReader> reader;  ///< opened when it is needed

    // Opens the file only on first use. A failed open means the file vanished after the listing,
    // and IndexStale makes the caller rebuild the index.
    JournalFileReader& Reader() {
        if (!reader) {
            reader = JournalFileReader::Open(file, true);
            if (!reader) throw IndexStale(PathToUtf8(file) + " is gone");
        }
        return *reader;
    }
    // Asking for zero bytes gives an empty string without opening the file.
    std::string Head(std::size_t bytes) {
        return bytes == 0 ? std::string() : Reader().ReadAt(0, bytes);
    }
};

// One row of the parts table. readTo is the offset just after the last whole line read. lines
// counts the lines read in this file, so the line numbers in skip rows refer to the file.
struct PartRow {
    std::int64_t part = 0;
    std::string name;
    std::string head;
    std::uint64_t readTo = 0;
    std::int64_t lines = 0;
};

}  // namespace

// True when the entry wrote this serial and the board did not hold it before. For example, written
// 5 and before 4 gives true; written 5 and before 5 gives false.
bool IndexedEntry::WritesAnew(std::int32_t serial) const {
    return serialWritten == serial && serialBefore != serial;
}

// A pass counts when it writes the serial anew. A fail counts only if the serial read back also
// equals it. Any other result, including no result, does not count.
bool IndexedEntry::Gave(std::int32_t serial) const {
    if (result == journal_result::kPass) return WritesAnew(serial);
    return result == journal_result::kFail && serialReadBack == serial && WritesAnew(serial);
}

// An entry whose Open() is true and that writes the serial anew still holds it.
bool IndexedEntry::HoldsOpen(std::int32_t serial) const { return Open() && WritesAnew(serial); }

// Holds the journal and index paths, the connection, the name caches and the prepared statements.
// When quiet is set, a stale or damaged index is raised instead of being rebuilt.
struct JournalIndex::Impl {
    std::filesystem::path journal;
    std::filesystem::path file;
    std::unique_ptr<Database> db;
    // Both directions of the names table. LoadNames reloads them at each catch-up step and each
    // query, so keys added by another program are known.
    std::map<std::string, std::int64_t> names;
    std::map<std::int64_t, std::string> namesByKey;
    std::optional<std::string> rebuildReason;  ///< said once the index is built again
    bool quiet = false;                        ///< AfterAppend: nothing said, nothing rebuilt

    // Open prepares these statements. Recreate resets them before it closes the connection, so
    // each is finalized while its connection still exists.
    std::unique_ptr<Statement> insertEntry, findById, endEntry, insertName, insertSkip, setMeta,
        getMeta, updatePart, insertPart;

    int busy = kBusyMilliseconds;

    Impl(std::filesystem::path journalFile, bool create, int busyMilliseconds)
        : journal(std::move(journalFile)),
          file(JournalIndex::FileFor(journal)),
          quiet(!create),
          busy(busyMilliseconds) {
        // A FIFO or a device (/dev/null) holds no entries to index, and a journal whose folder
        // is not there yet has none either: no index is made beside them.
        std::error_code error;
        // The error_code overload keeps a missing journal from throwing. A missing path simply
        // does not exist here.
        const auto status = std::filesystem::status(journal, error);
        if (std::filesystem::exists(status) && !std::filesystem::is_regular_file(status)) {
            if (std::filesystem::is_directory(status))
                throw JournalError("the journal " + PathToUtf8(journal) +
                                   " cannot be read: it is a folder");
            // Leaves db empty. Every public method of JournalIndex then returns nothing without
            // touching the disk.
            return;
        }
        const std::filesystem::path folder =
            journal.has_parent_path() ? journal.parent_path() : std::filesystem::path(".");
        if (!std::filesystem::is_directory(folder, error)) return;
        // With the index file gone, a write-ahead log or shared-memory file left beside it would
        // be applied to the new file. So those files are removed, but only when this use may
        // create the index.
        if (!std::filesystem::exists(file)) {
            rebuildReason = "it was missing";
            // A log left by the index that was removed belongs to no file any more.
            if (create) RemoveIndexFiles(file);
        }
        try {
            Open(create, busy);
        } catch (const IndexDamaged& damage) {
            // A quiet, non-creating use never removes files. It only reports that the index is out
            // of use.
            if (quiet || !create) throw JournalIndexUnavailable(damage.what());
            db.reset();
            RemoveIndexFiles(file);
            rebuildReason = std::string("it was damaged: ") + damage.what();
            OpenAgain();
        }
    }

    // Opens the index made anew; one that is damaged still (another program holds the file,
    // so it could not be removed) is out of use.
    void OpenAgain() {
        try {
            Open(true, busy);
        } catch (const IndexDamaged& damage) {
            throw JournalIndexUnavailable("the journal's index " + PathToUtf8(file) +
                                          " is damaged and cannot be made anew: " + damage.what());
        }
    }

    // Removes a damaged index's files and makes a new one.
    void Recreate(const std::string& reason) {
        insertEntry.reset(), findById.reset(), endEntry.reset(), insertName.reset(),
            insertSkip.reset(), setMeta.reset(), getMeta.reset(), updatePart.reset(),
            insertPart.reset();
        db.reset();
        RemoveIndexFiles(file);
        rebuildReason = reason;
        OpenAgain();
    }

    // Opens the connection, switches to the write-ahead log, and compares the stored version and
    // application id. When either differs, it makes the schema under a write lock. It then
    // prepares the shared statements.
    void Open(bool create, int busyMilliseconds) {
        db = std::make_unique<Database>(file, busyMilliseconds, create);
        // The write-ahead log: readers never wait for a writer, a commit needs no sync, and a
        // crash or a power cut loses at most the last transactions, never the file's sense.
        db->Exec("PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;");
        Statement version(*db, "PRAGMA user_version");
        version.Step();
        const std::int64_t found = version.Int(0);
        version.Done();
        Statement application(*db, "PRAGMA application_id");
        application.Step();
        const std::int64_t id = application.Int(0);
        application.Done();
        // A brand-new file reads 0 for both values, so it takes this branch and gets the schema
        // without a rebuild reason for a foreign version.
        if (found != kIndexVersion || id != kApplicationId) {
            if (!create) throw JournalIndexUnavailable("the index is of another version");
            // BEGIN IMMEDIATE takes the write lock before the version is read again, so two
            // programs creating the index at once do not both lay out the schema.
            db->Exec("BEGIN IMMEDIATE");
            try {
                // Another program may have made it meanwhile.
                Statement again(*db, "PRAGMA user_version");
                again.Step();
                const bool made = again.Int(0) == kIndexVersion;
                again.Done();
                if (!made) {
                    // Both values zero means an empty new file, not one from another version, so
                    // nothing is reported for it.
                    if (found != 0 || id != 0)
                        rebuildReason = "it was made by another version of the program";
                    db->Exec(kDropSchema);
                    db->Exec(kSchema);
                    db->Exec(("PRAGMA user_version=" + std::to_string(kIndexVersion) +
                              "; PRAGMA application_id=" + std::to_string(kApplicationId))
                                 .c_str());
                }
                db->Exec("COMMIT");
            } catch (...) {
                sqlite3_exec(db->Handle(), "ROLLBACK", nullptr, nullptr, nullptr);
                throw;
            }
        }
        // INSERT OR IGNORE with the UNIQUE id means a repeated begin adds no row. Line detects
        // this through sqlite3_changes.
        insertEntry = std::make_unique<Statement>(
            *db,
            "INSERT OR IGNORE INTO entries(id, time, station, slot, model, serial, serial_before,"
            " pos, len, line) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)");
        // Returns the row number, the line count at the begin, and whether the entry is still
        // open.
        findById = std::make_unique<Statement>(
            *db, "SELECT n, line, result IS NULL FROM entries WHERE id = ?1");
        // Setting line to NULL together with the result means a second after line for the same id
        // finds the entry already ended, and that line is skipped.
        endEntry = std::make_unique<Statement>(*db,
                                               "UPDATE entries SET result = ?2, end_pos = ?3, "
                                               "end_len = ?4, serial_read = ?5, line = NULL "
                                               "WHERE n = ?1");
        insertName = std::make_unique<Statement>(*db, "INSERT INTO names(name) VALUES (?1)");
        insertSkip = std::make_unique<Statement>(*db, "INSERT INTO skipped VALUES (?1, ?2, ?3)");
        // Only updates. Each key it is used with must be one of the rows that kSchema inserts.
        setMeta = std::make_unique<Statement>(*db, "UPDATE meta SET value = ?2 WHERE key = ?1");
        getMeta = std::make_unique<Statement>(*db, "SELECT value FROM meta WHERE key = ?1");
        updatePart = std::make_unique<Statement>(
            *db, "UPDATE parts SET name = ?2, head = ?3, read_to = ?4, lines = ?5 WHERE part = ?1");
        insertPart = std::make_unique<Statement>(
            *db, "INSERT INTO parts(name, head, read_to, lines) VALUES (?1, ?2, ?3, ?4)");
    }

    // Loads the whole names table into both caches, replacing what was there.
    void LoadNames() {
        names.clear();
        namesByKey.clear();
        Statement all(*db, "SELECT k, name FROM names");
        while (all.Step()) {
            names[all.Text(1)] = all.Int(0);
            namesByKey[all.Int(0)] = all.Text(1);
        }
    }

    // A name not in the cache is inserted within the current transaction, and its rowid becomes
    // its key in both caches.
    std::int64_t NameKey(const std::string& name) {
        if (const auto found = names.find(name); found != names.end()) return found->second;
        insertName->Bind(1, name).Run();
        const std::int64_t key = sqlite3_last_insert_rowid(db->Handle());
        names[name] = key;
        namesByKey[key] = name;
        return key;
    }

    // Never inserts. A name that was never indexed gives none, so Find returns nothing without
    // running a query.
    std::optional<std::int64_t> KnownName(const std::string& name) const {
        const auto found = names.find(name);
        if (found == names.end()) return std::nullopt;
        return found->second;
    }

    // A missing key gives 0.
    std::int64_t Meta(const std::string& key) {
        getMeta->Bind(1, key);
        const std::int64_t value = getMeta->Step() ? getMeta->Int(0) : 0;
        getMeta->Done();
        return value;
    }
    std::string MetaText(const std::string& key) {
        getMeta->Bind(1, key);
        std::string value = getMeta->Step() ? getMeta->Text(0) : std::string();
        getMeta->Done();
        return value;
    }
    void SetMeta(const std::string& key, std::int64_t value) {
        setMeta->Bind(1, key).Bind(2, value).Run();
    }

    // The journal's files now: its rotated parts oldest first, then the journal itself.
    std::vector<FileAtHand> ListFiles() {
        std::vector<FileAtHand> files;
        // The journal is opened first: if it is rotated meanwhile, the part list holds it
        // under its new name, where it is passed over.
        std::unique_ptr<JournalFileReader> live = JournalFileReader::Open(journal, true);
        for (const std::filesystem::path& part : JournalParts(journal)) {
            // A part that the open live reader says it Names is the live journal under its rotated
            // name. It is passed over here and listed once, as the journal.
            if (live && live->Names(part)) continue;
            std::error_code error;
            // The size is taken at listing time. For a rotated part, Fits and ReadPart rely on
            // this size.
            const std::uint64_t size = std::filesystem::file_size(part, error);
            if (error) continue;  // removed since the listing
            files.push_back({part, PathToUtf8(part.filename()), false, size, nullptr});
        }
        if (live) {
            const std::uint64_t size = live->CurrentSize();
            files.push_back({journal, PathToUtf8(journal.filename()), true, size, std::move(live)});
        }
        return files;
    }

    std::vector<PartRow> LoadParts() {
        std::vector<PartRow> parts;
        Statement all(*db, "SELECT part, name, head, read_to, lines FROM parts ORDER BY part");
        while (all.Step())
            parts.push_back({all.Int(0), all.Text(1), all.Text(2),
                             static_cast<std::uint64_t>(all.Int(3)), all.Int(4)});
        return parts;
    }

    // Whether `file` is the file the index read as `part`: it begins as that one did, and a
    // rotated part has not changed its size.
    static bool Fits(FileAtHand& file, const PartRow& part) {
        if (!file.live && file.size < part.readTo) return false;
        if (!file.live && file.name == part.name && file.size == part.readTo) return true;
        return file.Head(part.head.size()) == part.head;
    }

    // Pairs each file with the row of the part it was read as (renamed by a rotation since,
    // perhaps); a file without one is new. Throws IndexStale when a part read before is gone
    // or changed, or a new file comes before one read already.
    std::vector<std::optional<PartRow>> Pair(std::vector<FileAtHand>& files,
                                             const std::vector<PartRow>& parts) {
        std::vector<std::optional<PartRow>> paired(files.size());
        std::vector<bool> used(parts.size(), false);
        for (std::size_t f = 0; f < files.size(); ++f) {
            for (std::size_t p = 0; p < parts.size(); ++p) {
                if (used[p] || parts[p].name != files[f].name) continue;
                if (Fits(files[f], parts[p])) {
                    paired[f] = parts[p];
                    used[p] = true;
                }
                break;
            }
        }
        for (std::size_t f = 0; f < files.size(); ++f) {
            if (paired[f]) continue;
            for (std::size_t p = 0; p < parts.size(); ++p) {
                // Rows read as empty are passed over: their empty head would match any file at
                // all.
                if (used[p] || parts[p].readTo == 0 || !Fits(files[f], parts[p])) continue;
                paired[f] = parts[p];
                used[p] = true;
                break;
            }
        }
        for (std::size_t p = 0; p < parts.size(); ++p) {
            // A part read as empty holds no rows: its file going away changes nothing.
            if (!used[p] && parts[p].readTo > 0)
                throw IndexStale("the journal file " + parts[p].name +
                                 " is gone or is no longer as it was read");
        }
        std::int64_t last = 0;
        bool fresh = false;
        for (std::size_t f = 0; f < files.size(); ++f) {
            if (!paired[f]) {
                fresh = true;
                continue;
            }
            if (fresh || paired[f]->part < last)
                throw IndexStale("the journal file " + files[f].name +
                                 " is among files that came before it");
            last = paired[f]->part;
        }
        return paired;
    }

    // Counts every skipped line but stores only the first kMaxSkipped. For example, 150 skips
    // leave 100 rows and a count of 150.
    void Skip(std::int64_t part, std::int64_t line, const std::string& why) {
        const std::int64_t count = Meta("skipped");
        if (count < kMaxSkipped) insertSkip->Bind(1, part).Bind(2, line).Bind(3, why).Run();
        SetMeta("skipped", count + 1);
    }

    // One line of the journal, at `offset` of part `part`, the `number`th of its file.
    void Line(const std::string& text, std::int64_t part, std::uint64_t offset, std::int64_t number,
              bool torn, std::int64_t& lines) {
        ++lines;
        if (text.empty()) return;
        std::variant<JournalBefore, JournalAfter> parsed;
        try {
            parsed = ParseJournalLine(text);
        } catch (const std::exception& error) {
            Skip(part, number,
                 torn ? "it was cut short (the program writing it ended)" : error.what());
            return;
        }
        // Packs the part number and the byte offset as kOffsetBits describes, so LineAt can find
        // the line again.
        const std::int64_t pos = (part << kOffsetBits) | static_cast<std::int64_t>(offset);
        const auto length = static_cast<std::int64_t>(text.size());
        if (const auto* before = std::get_if<JournalBefore>(&parsed)) {
            insertEntry->Bind(1, before->id)
                .Bind(2, before->time)
                .Bind(3, NameKey(before->station))
                .Bind(4, std::int64_t{before->slot})
                .Bind(5, before->model ? std::optional<std::int64_t>(NameKey(*before->model))
                                       : std::nullopt)
                .Bind(6, SerialOf(before->written))
                .Bind(7, SerialOf(before->before))
                .Bind(8, pos)
                .Bind(9, length)
                .Bind(10, lines)
                .Run();
            // No change means the id already had a row, so this begin is recorded as skipped.
            if (sqlite3_changes(db->Handle()) == 0)
                Skip(part, number, "the entry " + before->id + " was begun before");
            return;
        }
        const auto& after = std::get<JournalAfter>(parsed);
        findById->Bind(1, after.id);
        bool ends = false;
        std::int64_t n = 0;
        if (findById->Step()) {
            n = findById->Int(0);
            // As ScanJournal: an entry waits for its end some thousands of lines, then it is
            // taken for interrupted.
            ends = findById->Int(2) != 0 && lines - findById->Int(1) <= kPendingLines + 1;
        }
        findById->Done();
        if (!ends) {
            Skip(part, number,
                 "it ends the entry " + after.id + ", which has no beginning or has ended");
            return;
        }
        endEntry->Bind(1, n)
            .Bind(2, NameKey(after.result))
            .Bind(3, pos)
            .Bind(4, length)
            .Bind(5, SerialOf(after.readBack))
            .Run();
    }

    // Reads `file` from where `row` says, at most about `budget` bytes; updates the row.
    // Returns the bytes read.
    std::uint64_t ReadPart(FileAtHand& source, PartRow& row, std::uint64_t budget,
                           std::int64_t& lines) {
        // The live journal's end is taken now, so lines appended after this point wait for the
        // next step.
        const std::uint64_t end = source.live ? source.Reader().CurrentSize() : source.size;
        const std::uint64_t start = row.readTo;
        std::uint64_t offset = row.readTo;  // the start of the line being read
        std::uint64_t at = offset;          // where the next chunk is read from
        std::string line;
        bool overlong = false;
        while (at < end && offset - start < budget) {
            const std::string chunk =
                source.Reader().ReadAt(at, std::min<std::uint64_t>(kReadChunkBytes, end - at));
            if (chunk.empty()) break;
            std::size_t from = 0;
            while (from < chunk.size()) {
                const std::size_t newline = chunk.find('\n', from);
                const std::size_t stop = newline == std::string::npos ? chunk.size() : newline;
                // Once the line would pass kMaxJournalLineBytes, its bytes are dropped. It is
                // still counted as a line and recorded as skipped.
                if (!overlong && line.size() + (stop - from) > kMaxJournalLineBytes) {
                    overlong = true;
                    std::string().swap(line);
                }
                if (!overlong) line.append(chunk, from, stop - from);
                if (newline == std::string::npos) break;
                ++row.lines;
                if (overlong) {
                    Skip(row.part, row.lines, "it is longer than 1 MiB");
                } else {
                    Line(line, row.part, offset, row.lines, false, lines);
                }
                // The start of the line after this one, as a file offset.
                offset = at + newline + 1;
                line.clear();
                overlong = false;
                from = newline + 1;
                if (offset - start >= budget) break;
            }
            // When the budget stops the loop inside a chunk, `at` moves only to the start of the
            // next line. Otherwise it moves by the whole chunk, and an unfinished tail stays in
            // `line` to be continued.
            at += from < chunk.size() && offset - start >= budget ? from : chunk.size();
            if (offset - start >= budget) break;
        }
        // A rotated part grows no more: a last line without its end was cut short. The
        // journal's own waits for the next append, which begins a line of its own.
        if (!source.live && offset < end && at >= end) {
            ++row.lines;
            if (overlong) {
                Skip(row.part, row.lines, "it is longer than 1 MiB");
            } else {
                Line(line, row.part, offset, row.lines, true, lines);
            }
            // The whole rotated file now counts as read.
            offset = end;
        }
        row.readTo = offset;
        // The head grows until it holds kHeadBytes or the whole file. For example, a first read of
        // 60 bytes stores 60 bytes of head, and a later read to 500 stores 128.
        if (row.head.size() < kHeadBytes && row.readTo > row.head.size())
            row.head = source.Head(
                static_cast<std::size_t>(std::min<std::uint64_t>(kHeadBytes, row.readTo)));
        return offset - start;
    }

    // One transaction of catching up. Returns true when the index has read the whole journal.
    bool CatchUpStep(std::uint64_t budget) {
        db->Exec("BEGIN IMMEDIATE");
        try {
            LoadNames();
            std::vector<FileAtHand> files = ListFiles();
            const std::vector<PartRow> parts = LoadParts();
            std::vector<std::optional<PartRow>> paired = Pair(files, parts);
            std::int64_t lines = Meta("lines");
            std::uint64_t read = 0;
            bool whole = true;
            for (std::size_t f = 0; f < files.size(); ++f) {
                FileAtHand& found = files[f];
                PartRow row;
                if (paired[f]) {
                    row = *paired[f];
                } else {
                    insertPart->Bind(1, found.name)
                        .BindBlob(2, "")
                        .Bind(3, std::int64_t{0})
                        .Bind(4, std::int64_t{0})
                        .Run();
                    row.part = sqlite3_last_insert_rowid(db->Handle());
                    row.name = found.name;
                }
                const PartRow was = row;
                // The row takes the file's present name, following any rename by a rotation.
                row.name = found.name;
                // Once the budget is spent, later files are not read, but they still decide
                // whether the journal was read whole.
                if (read < budget) read += ReadPart(found, row, budget - read, lines);
                if (row.readTo < (found.live ? found.Reader().CurrentSize() : found.size))
                    whole = false;
                if (row.name != was.name || row.readTo != was.readTo || row.head != was.head ||
                    row.lines != was.lines)
                    updatePart->Bind(1, row.part)
                        .Bind(2, row.name)
                        .BindBlob(3, row.head)
                        .Bind(4, static_cast<std::int64_t>(row.readTo))
                        .Bind(5, row.lines)
                        .Run();
            }
            SetMeta("lines", lines);
            db->Exec("COMMIT");
            // A journal line without its end is no more to read until it has one.
            return whole || read < budget;
        } catch (...) {
            sqlite3_exec(db->Handle(), "ROLLBACK", nullptr, nullptr, nullptr);
            throw;
        }
    }

    // Empties every table and resets the meta values in one transaction, so another program never
    // sees a half-cleared index.
    void Clear() {
        db->Exec("BEGIN IMMEDIATE");
        try {
            db->Exec(
                "DELETE FROM entries; DELETE FROM parts; DELETE FROM names; DELETE FROM skipped;"
                "UPDATE meta SET value = 0 WHERE key IN ('lines', 'skipped');"
                "UPDATE meta SET value = '' WHERE key = 'store';");
            db->Exec("COMMIT");
        } catch (...) {
            sqlite3_exec(db->Handle(), "ROLLBACK", nullptr, nullptr, nullptr);
            throw;
        }
    }

    // Runs steps until the journal is read or about `most` bytes are done. For example, with most
    // set to 1 MiB, the step budget is min(4 MiB, 1 MiB); if that step is not enough, done becomes
    // 4 MiB and it returns. A stale index is cleared and read again once, unless quiet.
    void CatchUp(std::uint64_t most = UINT64_MAX) {
        std::uint64_t done = 0;
        for (int rebuilt = 0;; ++rebuilt) {
            try {
                while (!CatchUpStep(std::min(kBatchBytes, most - done))) {
                    done += kBatchBytes;
                    if (done >= most) return;
                }
                break;
            } catch (const IndexStale& stale) {
                if (quiet || rebuilt > 0) throw;
                rebuildReason = stale.what();
                Clear();
            }
        }
        // A rebuild is reported only when some file had something to read. Either way, the reason
        // is dropped so it is said once.
        if (rebuildReason && !quiet) {
            // A journal with nothing in it has nothing to say about its index.
            Statement any(*db, "SELECT 1 FROM parts WHERE read_to > 0 LIMIT 1");
            if (any.Step())
                std::cerr << "The journal's index " << PathToUtf8(file)
                          << " was built again from the journal (" << *rebuildReason << ").\n";
            any.Done();
        }
        rebuildReason.reset();
    }

    // Builds a WHERE clause with fixed parameter numbers for each filter present, and binds only
    // those numbers. A station or model never indexed matches nothing.
    std::vector<IndexedEntry> Find(const HistoryFilter& filter) {
        std::string where = "1";
        LoadNames();
        std::optional<std::int64_t> station, model;
        if (filter.station) {
            station = KnownName(*filter.station);
            if (!station) return {};
        }
        if (filter.model) {
            model = KnownName(*filter.model);
            if (!model) return {};
        }
        if (filter.serial) where += " AND serial = ?1";
        if (filter.slot) where += " AND slot = ?2";
        if (station) where += " AND station = ?3";
        if (model) where += " AND model = ?4";
        if (filter.since) where += " AND time >= ?5";
        if (filter.until) where += " AND time < ?6";
        return Select(where, [&](Statement& query) {
            if (filter.serial) query.Bind(1, std::int64_t{*filter.serial});
            if (filter.slot) query.Bind(2, std::int64_t{*filter.slot});
            if (station) query.Bind(3, *station);
            if (model) query.Bind(4, *model);
            if (filter.since) query.Bind(5, *filter.since);
            if (filter.until) query.Bind(6, *filter.until);
        });
    }

    std::vector<std::string> Skipped() {
        std::vector<std::string> texts;
        Statement all(*db,
                      "SELECT parts.name, skipped.line, skipped.why FROM skipped JOIN parts "
                      "USING (part) ORDER BY skipped.rowid");
        while (all.Step()) {
            // Part names are file names, so they are joined to the journal's folder for the
            // message.
            const std::filesystem::path path = journal.parent_path() / PathFromUtf8(all.Text(0));
            texts.push_back(PathToUtf8(path) + ": line " + std::to_string(all.Int(1)) +
                            " skipped: " + all.Text(2));
        }
        const auto said = static_cast<std::int64_t>(texts.size());
        const std::int64_t count = Meta("skipped");
        if (count > said)
            texts.push_back("... and " + std::to_string(count - said) + " more lines skipped");
        return texts;
    }

    // When the recorded store differs, every sent mark is cleared and the new store is recorded,
    // so that store gets every entry. The query returns rows after `after` that are not sent
    // whole, leaving out an entry already sent while open and still open. Once it ends, it comes
    // again.
    std::vector<IndexedEntry> Unsent(const std::string& store, std::int64_t after,
                                     std::size_t limit) {
        if (MetaText("store") != store) {
            db->Exec("BEGIN IMMEDIATE");
            try {
                db->Exec("UPDATE entries SET sent = 0 WHERE sent != 0");
                Statement set(*db, "UPDATE meta SET value = ?1 WHERE key = 'store'");
                set.Bind(1, store).Run();
                db->Exec("COMMIT");
            } catch (...) {
                sqlite3_exec(db->Handle(), "ROLLBACK", nullptr, nullptr, nullptr);
                throw;
            }
        }
        return Select(
            "sent < 2 AND n > ?1 AND NOT (sent = 1 AND result IS NULL)",
            [&](Statement& query) {
                query.Bind(1, after);
                query.Bind(2, static_cast<std::int64_t>(limit));
            },
            "ORDER BY n LIMIT ?2");
    }

    // Follows the column order of Select and turns keys back into names. A key missing from the
    // cache gives an empty name, because operator[] inserts one.
    IndexedEntry EntryFrom(Statement& row) {
        IndexedEntry entry;
        entry.order = row.Int(0);
        entry.id = row.Text(1);
        entry.time = row.Text(2);
        entry.station = namesByKey[row.Int(3)];
        entry.slot = static_cast<int>(row.Int(4));
        if (const auto model = row.OptionalInt(5)) entry.model = namesByKey[*model];
        if (const auto serial = row.OptionalInt(6))
            entry.serialWritten = static_cast<std::int32_t>(*serial);
        if (const auto serial = row.OptionalInt(7))
            entry.serialBefore = static_cast<std::int32_t>(*serial);
        if (const auto result = row.OptionalInt(8)) entry.result = namesByKey[*result];
        if (const auto serial = row.OptionalInt(9))
            entry.serialReadBack = static_cast<std::int32_t>(*serial);
        return entry;
    }

    // The WHERE text and tail are joined into the query. The callback binds the parameters that
    // the text numbers.
    std::vector<IndexedEntry> Select(const std::string& where,
                                     const std::function<void(Statement&)>& bind,
                                     const std::string& tail = "ORDER BY n") {
        LoadNames();
        Statement query(*db, ("SELECT n, id, time, station, slot, model, serial, serial_before, "
                              "result, serial_read FROM entries WHERE " +
                              where + " " + tail)
                                 .c_str());
        bind(query);
        std::vector<IndexedEntry> found;
        while (query.Step()) found.push_back(EntryFrom(query));
        return found;
    }

    // The line at `pos` of `length` bytes, read from the file the part is now named.
    std::string LineAt(std::int64_t pos, std::int64_t length,
                       std::map<std::int64_t, std::unique_ptr<JournalFileReader>>& open) {
        const std::int64_t part = pos >> kOffsetBits;
        auto& reader = open[part];
        if (!reader) {
            Statement name(*db, "SELECT name FROM parts WHERE part = ?1");
            name.Bind(1, part);
            if (!name.Step()) throw IndexStale("a row points at a journal file it does not know");
            const std::string fileName = name.Text(0);
            name.Done();
            const std::filesystem::path path = journal.has_parent_path()
                                                   ? journal.parent_path() / PathFromUtf8(fileName)
                                                   : PathFromUtf8(fileName);
            reader = JournalFileReader::Open(path, true);
            if (!reader) throw IndexStale("the journal file " + fileName + " is gone");
        }
        return reader->ReadAt(static_cast<std::uint64_t>(pos & kOffsetMask),
                              static_cast<std::uint64_t>(length));
    }

    // Reads the before line, and the after line if there is one, from where the row points. It
    // checks that each line is of the expected kind and carries the same id.
    JournalEntry Read(const IndexedEntry& indexed,
                      std::map<std::int64_t, std::unique_ptr<JournalFileReader>>& open) {
        Statement where(*db, "SELECT pos, len, end_pos, end_len FROM entries WHERE n = ?1");
        where.Bind(1, indexed.order);
        if (!where.Step()) throw IndexStale("the entry " + indexed.id + " is no longer indexed");
        const std::int64_t pos = where.Int(0), len = where.Int(1);
        const auto endPos = where.OptionalInt(2), endLen = where.OptionalInt(3);
        where.Done();
        JournalEntry entry;
        try {
            auto before = ParseJournalLine(LineAt(pos, len, open));
            auto* line = std::get_if<JournalBefore>(&before);
            if (!line || line->id != indexed.id) throw IndexStale("");
            entry.before = std::move(*line);
            if (endPos && endLen) {
                auto after = ParseJournalLine(LineAt(*endPos, *endLen, open));
                auto* end = std::get_if<JournalAfter>(&after);
                if (!end || end->id != indexed.id) throw IndexStale("");
                entry.after = std::move(*end);
            }
        } catch (const JournalError&) {
            // A JournalError passes as it is. Any other failure, including the empty IndexStale
            // thrown above, means the journal no longer holds the indexed line, and it is raised
            // as stale with a message.
            throw;
        } catch (const std::exception&) {
            throw IndexStale("the journal no longer holds the entry " + indexed.id +
                             " where its index points");
        }
        return entry;
    }
};

std::filesystem::path JournalIndex::FileFor(const std::filesystem::path& journal) {
    std::filesystem::path name = journal.filename();
    name.replace_extension();
    name += ".index.sqlite";
    return journal.parent_path() / name;
}

// This constructor may create the index and rebuild it. Catching up can be left for the first use.
JournalIndex::JournalIndex(std::filesystem::path journal, bool catchUp)
    : m(std::make_unique<Impl>(std::move(journal), true, kBusyMilliseconds)) {
    if (catchUp) CatchUp();
}

JournalIndex::~JournalIndex() = default;

// Runs `use`. On the first stale failure, it clears the index and runs `use` again. On the first
// damage, it recreates the file and runs it again. A second failure, or any failure when quiet,
// becomes JournalIndexUnavailable.
template <typename Use>
auto JournalIndex::Guarded(const Use& use) -> decltype(use()) {
    for (int attempt = 0;; ++attempt) {
        try {
            return use();
        } catch (const IndexStale& stale) {
            if (attempt > 0 || m->quiet)
                throw JournalIndexUnavailable(
                    "the journal's index " + PathToUtf8(m->file) +
                    " cannot be brought up to the journal: " + stale.what());
            m->rebuildReason = stale.what();
            m->Clear();
        } catch (const IndexDamaged& damage) {
            if (attempt > 0 || m->quiet)
                throw JournalIndexUnavailable("the journal's index " + PathToUtf8(m->file) +
                                              " is damaged: " + damage.what());
            m->Recreate(std::string("it was damaged: ") + damage.what());
        }
    }
}

void JournalIndex::CatchUp() {
    if (!m->db) return;
    Guarded([this] {
        m->CatchUp();
        return 0;
    });
}

// Clears the index and reads the whole journal. It returns how many entries were indexed.
std::int64_t JournalIndex::Rebuild() {
    if (!m->db) return 0;
    return Guarded([this] {
        m->Clear();
        m->rebuildReason.reset();
        m->CatchUp();
        // The index whole in its own file again, its log emptied.
        m->db->Exec("PRAGMA wal_checkpoint(TRUNCATE)");
        Statement count(*m->db, "SELECT count(*) FROM entries");
        count.Step();
        return count.Int(0);
    });
}

std::vector<IndexedEntry> JournalIndex::Find(const HistoryFilter& filter) {
    if (!m->db) return {};
    return Guarded([&] {
        m->CatchUp();
        return m->Find(filter);
    });
}

// Finds the rows, then reads each entry from the journal. One map of open readers is shared across
// the whole result.
std::vector<JournalEntry> JournalIndex::Entries(const HistoryFilter& filter) {
    if (!m->db) return {};
    return Guarded([&] {
        m->CatchUp();
        std::map<std::int64_t, std::unique_ptr<JournalFileReader>> open;
        std::vector<JournalEntry> entries;
        for (const IndexedEntry& found : m->Find(filter)) entries.push_back(m->Read(found, open));
        return entries;
    });
}

std::optional<JournalEntry> JournalIndex::Entry(const std::string& id) {
    if (!m->db) return {};
    return Guarded([&]() -> std::optional<JournalEntry> {
        m->CatchUp();
        const auto found = m->Select("id = ?1", [&](Statement& query) { query.Bind(1, id); });
        if (found.empty()) return std::nullopt;
        std::map<std::int64_t, std::unique_ptr<JournalFileReader>> open;
        return m->Read(found.front(), open);
    });
}

// Rows come in journal order, so walking them in reverse finds the newest entry that gave the
// serial or holds it while open.
std::optional<JournalEntry> JournalIndex::LatestHolding(const SerialLookup& lookup) {
    if (!m->db) return {};
    return Guarded([&]() -> std::optional<JournalEntry> {
        m->CatchUp();
        HistoryFilter filter;
        filter.serial = lookup.serial;
        // Every entry that wrote the serial, in any scope: a handful, however old the journal.
        const std::vector<IndexedEntry> found = m->Find(filter);
        for (auto it = found.rbegin(); it != found.rend(); ++it) {
            if (lookup.scope == SerialScope::Model && it->model != lookup.model) continue;
            if (!it->Gave(lookup.serial) && !it->HoldsOpen(lookup.serial)) continue;
            std::map<std::int64_t, std::unique_ptr<JournalFileReader>> open;
            return m->Read(*it, open);
        }
        return std::nullopt;
    });
}

// Runs outside Guarded, so a stale or damaged index surfaces as JournalError. VisitJournalEntries
// answers that with a rebuild.
JournalEntry JournalIndex::Read(const IndexedEntry& entry) {
    std::map<std::int64_t, std::unique_ptr<JournalFileReader>> open;
    try {
        return m->Read(entry, open);
    } catch (const IndexStale& stale) {
        throw JournalError(std::string(stale.what()) +
                           "; the next use of the index builds it again");
    } catch (const IndexDamaged& damage) {
        throw JournalError(std::string("the journal's index is damaged: ") + damage.what());
    }
}

std::vector<std::string> JournalIndex::Skipped() {
    if (!m->db) return {};
    return Guarded([this] {
        m->CatchUp();
        return m->Skipped();
    });
}

std::vector<IndexedEntry> JournalIndex::Unsent(const std::string& store, std::int64_t after,
                                               std::size_t limit) {
    if (!m->db) return {};
    return Guarded([&] {
        m->CatchUp();
        return m->Unsent(store, after, limit);
    });
}

// The marks are set only while the recorded store is still `store`, so a switch of store by
// another program drops them. An open entry gets 1 and an ended one gets 2, and max never lowers a
// mark.
void JournalIndex::MarkSent(const std::string& store, const std::vector<IndexedEntry>& entries) {
    if (!m->db) return;
    Guarded([&] {
        m->db->Exec("BEGIN IMMEDIATE");
        try {
            if (m->MetaText("store") == store) {
                Statement mark(*m->db, "UPDATE entries SET sent = max(sent, ?2) WHERE n = ?1");
                for (const IndexedEntry& entry : entries)
                    mark.Bind(1, entry.order).Bind(2, std::int64_t{entry.Open() ? 1 : 2}).Run();
            }
            m->db->Exec("COMMIT");
        } catch (...) {
            sqlite3_exec(m->db->Handle(), "ROLLBACK", nullptr, nullptr, nullptr);
            throw;
        }
        return 0;
    });
}

// Does nothing unless the index already exists. It opens the index without creating it, quiet,
// with the short wait, and reads at most kAfterAppendBytes.
void JournalIndex::AfterAppend(const std::filesystem::path& journal) noexcept {
    try {
        if (!std::filesystem::exists(FileFor(journal))) return;
        Impl index(journal, false, kAfterAppendBusyMilliseconds);
        if (index.db) index.CatchUp(kAfterAppendBytes);
    } catch (...) {
        // The index is not the truth: whatever was not noted here, the next use reads.
    }
}

namespace {

// Says on standard error that the index is out of use and the journal is read whole.
void SayIndexUnused(const JournalIndexUnavailable& why) {
    std::cerr << why.what() << "; the journal is read whole instead.\n";
}

}  // namespace

// Visits matching entries through the index. On a JournalError it rebuilds once and visits again,
// passing over ids already handed on. When the index is out of use, it reads the whole journal
// with the same filter and the same set of handed ids.
std::vector<std::string> VisitJournalEntries(const std::filesystem::path& journal,
                                             const HistoryFilter& filter,
                                             const JournalVisitor& visit) {
    std::optional<JournalIndex> index;
    // One entry at a time, so that memory does not grow with the entries found. An index found
    // stale half way is built again, and the entries handed on already are not handed on twice,
    // nor by the reading of the whole journal when the index goes out of use half way.
    std::unordered_set<std::string> handed;
    try {
        index.emplace(journal);
        for (int attempt = 0;; ++attempt) {
            try {
                for (const IndexedEntry& found : index->Find(filter)) {
                    // The empty check spares a hash lookup on the first pass, before anything has
                    // been handed on.
                    if (!handed.empty() && handed.contains(found.id)) continue;
                    JournalEntry entry = index->Read(found);
                    handed.insert(found.id);
                    if (!visit(std::move(entry))) return index->Skipped();
                }
                return index->Skipped();
            } catch (const JournalIndexUnavailable&) {
                throw;
            } catch (const JournalError&) {
                // A second failure after a rebuild is raised to the caller.
                if (attempt > 0) throw;
                index->Rebuild();
            }
        }
    } catch (const JournalIndexUnavailable& unavailable) {
        SayIndexUnused(unavailable);
    }
    return ScanJournal(journal, [&](JournalEntry&& entry) {
        if (!filter.Passes(entry) || handed.contains(entry.before.id)) return true;
        return visit(std::move(entry));
    });
}

// Without an index, it sends the whole journal in batches and ignores what send answers. With an
// index, it pages through the unsent rows by order, and marks a batch sent only when send returns
// true.
std::vector<std::string> SendUnsentEntries(
    const std::filesystem::path& journal, const std::string& store, std::size_t batch,
    const std::function<bool(const std::vector<JournalEntry>&)>& send) {
    std::optional<JournalIndex> index;
    try {
        index.emplace(journal);
    } catch (const JournalIndexUnavailable& unavailable) {
        SayIndexUnused(unavailable);
    }
    std::vector<JournalEntry> entries;
    if (!index) {
        std::vector<std::string> skipped = ScanJournal(journal, [&](JournalEntry&& entry) {
            entries.push_back(std::move(entry));
            if (entries.size() == batch) {
                send(entries);
                entries.clear();
            }
            return true;
        });
        send(entries);
        return skipped;
    }
    std::int64_t after = 0;
    for (;;) {
        const std::vector<IndexedEntry> unsent = index->Unsent(store, after, batch);
        if (unsent.empty()) break;
        entries.clear();
        for (const IndexedEntry& entry : unsent) entries.push_back(index->Read(entry));
        if (send(entries)) index->MarkSent(store, unsent);
        // `after` moves on even when send fails, so the loop ends. The rows that were not marked
        // come back on a later call.
        after = unsent.back().order;
    }
    entries.clear();
    send(entries);  // nothing left to send: the store still says whether it answers
    return index->Skipped();
}

// Looks the id up through the index. When the index is out of use, it reads the journal and stops
// at the first entry with that id.
std::optional<JournalEntry> FindJournalEntry(const std::filesystem::path& journal,
                                             const std::string& id) {
    try {
        JournalIndex index(journal);
        return index.Entry(id);
    } catch (const JournalIndexUnavailable& unavailable) {
        SayIndexUnused(unavailable);
    }
    std::optional<JournalEntry> found;
    ScanJournal(journal, [&](JournalEntry&& entry) {
        if (entry.before.id != id) return true;
        found = std::move(entry);
        return false;
    });
    return found;
}

}  // namespace telk
