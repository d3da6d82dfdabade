#include "journal/PlantStore.h"

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <tuple>
#include <utility>
#include <variant>

#include "nonvol/NonVolImage.h"

namespace telk {
namespace {

using Json = nlohmann::ordered_json;
using Parameters = std::vector<std::optional<std::string>>;

// The typed columns are for the plant's own queries (where did serial S go, what did the board
// hold before); the two journal lines are kept whole, so that history reads back exactly what
// the station journaled.
const char* const kCreateTable = R"(
CREATE TABLE IF NOT EXISTS telk_nonvol_writes (
    id text PRIMARY KEY,
    time timestamptz NOT NULL,
    finished timestamptz,
    station text NOT NULL,
    user_name text NOT NULL,
    program text NOT NULL,
    driver jsonb NOT NULL,
    resource text NOT NULL,
    slot integer NOT NULL,
    action text NOT NULL,
    model text,
    serial_before integer,
    serial_written integer,
    result text NOT NULL,
    differences jsonb NOT NULL,
    image_before bytea,
    image_written bytea,
    image_read_back bytea,
    before_line jsonb NOT NULL,
    after_line jsonb
))";
// A line whose text jsonb cannot hold (a NUL character in a board's text) is kept exactly in
// before_text or after_text, the jsonb column holding it with U+FFFD in place of each NUL.
// A serial number is claimed once in its scope ("plant", or a model's name): the key makes a
// second claim of it, from any station, meet the first.
const char* const kCreateMore[] = {
    "CREATE INDEX IF NOT EXISTS telk_nonvol_writes_time ON telk_nonvol_writes (time, id)",
    "CREATE INDEX IF NOT EXISTS telk_nonvol_writes_serial ON telk_nonvol_writes (serial_written)",
    "ALTER TABLE telk_nonvol_writes ADD COLUMN IF NOT EXISTS before_text text",
    "ALTER TABLE telk_nonvol_writes ADD COLUMN IF NOT EXISTS after_text text",
    "ALTER TABLE telk_nonvol_writes ADD COLUMN IF NOT EXISTS seq bigint",
    "CREATE INDEX IF NOT EXISTS telk_nonvol_writes_seq ON telk_nonvol_writes (station, seq)",
    R"(CREATE TABLE IF NOT EXISTS telk_nonvol_claims (
    scope text NOT NULL,
    serial integer NOT NULL,
    state text NOT NULL CHECK (state IN ('claimed', 'given', 'block')),
    station text NOT NULL,
    resource text NOT NULL,
    slot integer NOT NULL,
    entry text NOT NULL,
    time timestamptz NOT NULL DEFAULT now(),
    PRIMARY KEY (scope, serial)
))",
    "CREATE INDEX IF NOT EXISTS telk_nonvol_claims_entry ON telk_nonvol_claims (entry)",
    // A store kept before serials were claimed: each serial its writes gave is claimed for the
    // first board that got it.
    R"(INSERT INTO telk_nonvol_claims (scope, serial, state, station, resource, slot, entry, time)
SELECT DISTINCT ON (serial_written) 'plant', serial_written, 'given', station, resource, slot,
    id, time
FROM telk_nonvol_writes
WHERE result = 'PASS' AND serial_written IS NOT NULL
  AND serial_before IS DISTINCT FROM serial_written AND action IN ('program', 'select-model')
ORDER BY serial_written, time
ON CONFLICT DO NOTHING)",
};

// One round trip each. A conflicting row is always "updated" (to itself when it is another's)
// so that the statement returns the row as it stands once the other claim has committed.
// A serial of the station's own block becomes the entry's.
const char* const kClaim = R"(
INSERT INTO telk_nonvol_claims AS c (scope, serial, state, station, resource, slot, entry)
VALUES ($1, $2::integer, $7, $3, $4, $5::integer, $6)
ON CONFLICT (scope, serial) DO UPDATE SET
    state = CASE WHEN c.state = 'block' AND c.station = EXCLUDED.station THEN EXCLUDED.state
                 WHEN c.entry = EXCLUDED.entry AND EXCLUDED.state = 'given' THEN 'given'
                 ELSE c.state END,
    entry = CASE WHEN c.state = 'block' AND c.station = EXCLUDED.station THEN EXCLUDED.entry
                 ELSE c.entry END,
    resource = CASE WHEN c.state = 'block' AND c.station = EXCLUDED.station
                    THEN EXCLUDED.resource ELSE c.resource END,
    slot = CASE WHEN c.state = 'block' AND c.station = EXCLUDED.station THEN EXCLUDED.slot
                ELSE c.slot END,
    time = CASE WHEN c.state = 'block' AND c.station = EXCLUDED.station THEN now()
                ELSE c.time END
RETURNING c.entry, c.state, c.station, c.resource, c.slot,
    to_char(c.time AT TIME ZONE 'UTC', 'YYYY-MM-DD"T"HH24:MI:SS.MS"Z"'))";

const char* const kRelease =
    "DELETE FROM telk_nonvol_claims WHERE entry = $1 AND state = 'claimed'";

// The lowest serial of the station's block, taken for the entry.
const char* const kTakeFromBlock = R"(
UPDATE telk_nonvol_claims SET state = 'claimed', entry = $5, resource = $3, slot = $4::integer,
    time = now()
WHERE (scope, serial) = (SELECT scope, serial FROM telk_nonvol_claims
                         WHERE scope = $1 AND station = $2 AND state = 'block'
                         ORDER BY serial LIMIT 1 FOR UPDATE SKIP LOCKED)
RETURNING serial)";

// The serial after the highest of the scope (at least $2), claimed for the entry; none when
// another station claimed that one in the meantime.
const char* const kClaimNext = R"(
INSERT INTO telk_nonvol_claims (scope, serial, state, station, resource, slot, entry)
SELECT $1, greatest(coalesce(max(serial) + 1, $2::integer), $2::integer), 'claimed', $3, $4,
       $5::integer, $6
FROM telk_nonvol_claims WHERE scope = $1
ON CONFLICT DO NOTHING RETURNING serial)";

// A block of $4 serials after the highest of the scope, held for the station.
const char* const kClaimBlock = R"(
INSERT INTO telk_nonvol_claims (scope, serial, state, station, resource, slot, entry)
SELECT $1, s, 'block', $3, '', 0, ''
FROM (SELECT greatest(coalesce(max(serial) + 1, $2::integer), $2::integer) AS f
      FROM telk_nonvol_claims WHERE scope = $1) m,
     generate_series(m.f, m.f + $4::integer - 1) s
ON CONFLICT DO NOTHING RETURNING serial)";

// Kept once by id. An entry the store holds without its end (sent while the write was still
// running, or pushed after the program ended mid-write) takes the end when it comes; nothing
// else is ever changed.
const char* const kInsert = R"(
INSERT INTO telk_nonvol_writes (id, time, finished, station, user_name, program, driver,
    resource, slot, action, model, serial_before, serial_written, result, differences,
    image_before, image_written, image_read_back, before_line, after_line, before_text,
    after_text, seq)
VALUES ($1, $2::timestamptz, $3::timestamptz, $4, $5, $6, $7::jsonb, $8, $9::integer, $10, $11,
    $12::integer, $13::integer, $14, $15::jsonb, decode($16, 'hex'), decode($17, 'hex'),
    decode($18, 'hex'), $19::jsonb, $20::jsonb, $21, $22, $23::bigint)
ON CONFLICT (id) DO UPDATE SET finished = EXCLUDED.finished, result = EXCLUDED.result,
    differences = EXCLUDED.differences, image_read_back = EXCLUDED.image_read_back,
    after_line = EXCLUDED.after_line, after_text = EXCLUDED.after_text
WHERE telk_nonvol_writes.after_line IS NULL AND EXCLUDED.after_line IS NOT NULL)";

const char* const kHeld =
    "SELECT id, after_line IS NOT NULL FROM telk_nonvol_writes WHERE id = ANY($1::text[])";

// A page of the history after the row ($3, $4), in the order of the entries' times.
const char* const kHistoryPage = R"(
SELECT time::text, id, coalesce(before_text, before_line::text),
    coalesce(after_text, after_line::text) FROM telk_nonvol_writes
WHERE ($1::integer IS NULL OR serial_written = $1::integer)
  AND ($2::integer IS NULL OR slot = $2::integer)
  AND ($3::timestamptz IS NULL OR (time, id) > ($3::timestamptz, $4))
ORDER BY time, id LIMIT 500)";

const char* const kPassWritesOfSerial = R"(
SELECT coalesce(before_text, before_line::text), coalesce(after_text, after_line::text)
FROM telk_nonvol_writes WHERE result = 'PASS' AND serial_written = $1::integer
  AND serial_before IS DISTINCT FROM $1::integer
ORDER BY time, id)";

// Per station, each run of numbers missing between 1 and the highest the store holds.
const char* const kGaps = R"(
SELECT station, (previous + 1)::text, (seq - 1)::text FROM (
    SELECT station, seq, lag(seq, 1, 0::bigint) OVER (PARTITION BY station ORDER BY seq) AS previous
    FROM telk_nonvol_writes WHERE seq IS NOT NULL) numbered
WHERE seq > previous + 1 ORDER BY station, seq)";

const char* const kLastSeq = "SELECT max(seq)::text FROM telk_nonvol_writes WHERE station = $1";

// Writes that gave a board a serial whose claim another entry holds, and that were not
// written again on purpose (duplicateOf).
const char* const kConflicts = R"(
SELECT w.serial_written::text, w.id, w.station, w.resource, w.slot::text, c.entry, c.station,
    c.resource, c.slot::text
FROM telk_nonvol_writes w
JOIN telk_nonvol_claims c ON c.serial = w.serial_written
    AND c.scope = CASE WHEN $1::boolean THEN w.model ELSE 'plant' END
WHERE w.result = 'PASS' AND w.serial_before IS DISTINCT FROM w.serial_written
  AND w.action IN ('program', 'select-model') AND c.entry <> w.id
  AND NOT (w.before_line ? 'duplicateOf')
ORDER BY w.serial_written, w.time)";

constexpr std::size_t kIdsAsked = 500;

std::string Dump(const Json& json) {
    return json.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// jsonb holds no NUL character: each is U+FFFD in the copy the server can query.
Json WithoutNul(Json json) {
    if (json.is_string()) {
        std::string text = json.get<std::string>();
        for (std::size_t at = text.find('\0'); at != std::string::npos; at = text.find('\0', at))
            text.replace(at, 1, "\xEF\xBF\xBD");
        return text;
    }
    if (json.is_structured())
        for (auto& item : json) item = WithoutNul(std::move(item));
    return json;
}

// The line as jsonb takes it, and the exact line when that differs.
std::pair<std::string, std::optional<std::string>> LineColumns(const Json& line) {
    std::string exact = Dump(line);
    std::string queried = Dump(WithoutNul(line));
    if (queried == exact) return {std::move(exact), std::nullopt};
    return {std::move(queried), std::move(exact)};
}

std::optional<std::string> Hex(const std::optional<NonVolImage>& image) {
    if (!image) return std::nullopt;
    return ImageHex(*image);
}

std::optional<std::string> Serial(const std::optional<NonVolImage>& image) {
    if (!image) return std::nullopt;
    return std::to_string(FromImage(*image).SerialNumber);
}

// A text[] value, each element quoted: the ids come from a file, whatever it holds.
std::string TextArray(std::vector<std::string>::const_iterator first,
                      std::vector<std::string>::const_iterator last) {
    std::string array = "{";
    for (auto id = first; id != last; ++id) {
        if (id != first) array += ',';
        array += '"';
        for (const char c : *id) {
            if (c == '"' || c == '\\') array += '\\';
            array += c;
        }
        array += '"';
    }
    return array + "}";
}

JournalEntry EntryFromLines(const std::optional<std::string>& before,
                            const std::optional<std::string>& after) {
    JournalEntry entry;
    auto first = ParseJournalLine(before.value_or(""));
    if (!std::holds_alternative<JournalBefore>(first))
        throw std::runtime_error("its before_line is an after line");
    entry.before = std::move(std::get<JournalBefore>(first));
    if (after) {
        auto second = ParseJournalLine(*after);
        if (!std::holds_alternative<JournalAfter>(second))
            throw std::runtime_error("its after_line is a before line");
        entry.after = std::move(std::get<JournalAfter>(second));
    }
    return entry;
}

std::string Describe(const std::vector<std::pair<std::string, std::string>>& set) {
    std::map<std::string, std::string> values(set.begin(), set.end());
    std::string where;
    for (const char* key : {"service", "host", "hostaddr", "port", "dbname", "user"}) {
        const auto value = values.find(key);
        if (value == values.end()) continue;
        if (!where.empty()) where += ' ';
        where += std::string(key) + "=" + value->second;
    }
    return where.empty() ? "libpq's default server" : where;
}

}  // namespace

PlantStore::PlantStore(std::string connection, const std::string& libpqName)
    : m_connection(std::move(connection)) {
    try {
        m_libpq = Libpq::Load(libpqName);
    } catch (const LibpqMissing& error) {
        throw PlantStoreSetupError(error.what());
    }
    std::vector<std::pair<std::string, std::string>> set;
    try {
        set = m_libpq->ParseConnection(m_connection);
    } catch (const PgError& error) {
        throw PlantStoreSetupError(error.what());
    }
    // A password in the station's settings would sit in clear in a file every technician can
    // read; libpq keeps it in its own password file, readable by its owner only.
    const bool password = std::any_of(
        set.begin(), set.end(), [](const auto& keyword) { return keyword.first == "password"; });
    if (password)
        throw PlantStoreSetupError(
            "the plant store's connection string holds a password, which is never kept in the "
            "station's settings: take it out of the string and put it in libpq's password file "
            "(PGPASSFILE; by default ~/.pgpass, on Windows %APPDATA%\\postgresql\\pgpass.conf)");
    m_where = Describe(set);
}

PlantStore::~PlantStore() = default;

PgConnection& PlantStore::Connection() {
    if (!m_open) {
        try {
            m_open = std::make_unique<PgConnection>(m_libpq, m_connection, m_timeout, m_timeout);
        } catch (const PgError& error) {
            throw PlantStoreFailure("the plant store (" + m_where +
                                    ") cannot be reached: " + error.what());
        }
    }
    return *m_open;
}

void PlantStore::Fail(const std::string& what, const PgError& error) {
    // A connection that timed out or broke is not used again: the next call connects anew.
    if (error.OutOfReach()) m_open.reset();
    throw PlantStoreFailure(
        "the plant store (" + m_where + ") " + what + ": " + error.what() +
            (error.OutOfReach() ? " (its time limit is " + std::to_string(m_timeout) + " s)" : ""),
        error.OutOfReach());
}

void PlantStore::CreateSchema() {
    PgConnection& connection = Connection();
    try {
        connection.Exec(kCreateTable);
        for (const char* statement : kCreateMore) connection.Exec(statement);
    } catch (const PgError& error) {
        Fail(std::string("could not create the table ") + kPlantTable, error);
    }
}

bool PlantStore::Send(const JournalEntry& entry) {
    const JournalBefore& before = entry.before;
    const JournalAfter* after = entry.after ? &*entry.after : nullptr;
    const auto serialWritten = entry.SerialWritten();
    auto [beforeLine, beforeText] = LineColumns(BeforeLineJson(before));
    std::optional<std::string> afterLine;
    std::optional<std::string> afterText;
    if (after) std::tie(afterLine, afterText) = LineColumns(AfterLineJson(*after));
    Parameters parameters = {
        before.id,
        before.time,
        after ? std::optional<std::string>(after->time) : std::nullopt,
        before.station,
        before.user,
        before.program,
        Dump(BeforeLineJson(before)["driver"]),
        before.resource,
        std::to_string(before.slot),
        before.action,
        before.model,
        Serial(before.before),
        serialWritten ? std::optional<std::string>(std::to_string(*serialWritten)) : std::nullopt,
        entry.Result(),
        Dump(WithoutNul(after ? Json(after->differences) : Json::array())),
        Hex(before.before),
        Hex(before.written),
        after ? Hex(after->readBack) : std::nullopt,
        beforeLine,
        afterLine,
        beforeText,
        afterText,
        before.seq ? std::optional<std::string>(std::to_string(*before.seq)) : std::nullopt,
    };
    PgConnection& connection = Connection();
    try {
        return connection.Exec(kInsert, parameters).changed > 0;
    } catch (const PgError& error) {
        Fail("refused the entry " + before.id, error);
    }
}

PlantPush PlantStore::Push(const std::vector<JournalEntry>& entries) {
    PlantPush push;
    PgConnection& connection = Connection();
    std::vector<std::string> ids;
    ids.reserve(entries.size());
    for (const JournalEntry& entry : entries) ids.push_back(entry.before.id);

    for (std::size_t first = 0; first < entries.size(); first += kIdsAsked) {
        const std::size_t last = std::min(entries.size(), first + kIdsAsked);
        std::map<std::string, bool> held;  // by id: whether the store has the entry's end
        try {
            const PgRows rows =
                connection.Exec(kHeld, {TextArray(ids.begin() + static_cast<long>(first),
                                                  ids.begin() + static_cast<long>(last))});
            for (const auto& row : rows.rows) held[row[0].value_or("")] = row[1] == "t";
        } catch (const PgError& error) {
            Fail("cannot be asked which entries it holds", error);
        }
        for (std::size_t i = first; i < last; ++i) {
            const JournalEntry& entry = entries[i];
            const auto found = held.find(entry.before.id);
            if (found != held.end() && (found->second || !entry.after)) {
                ++push.already;
                continue;
            }
            try {
                if (Send(entry)) {
                    ++push.sent;
                } else {
                    ++push.already;  // another station's push was first
                }
                if (auto conflict = Settle(entry)) push.conflicts.push_back(std::move(*conflict));
            } catch (const PlantStoreFailure& failure) {
                // A store that stopped answering stops the push; a refusal of one entry is
                // said, and the rest are sent.
                if (failure.OutOfReach()) throw;
                push.refused.push_back(failure.what());
            }
        }
    }
    return push;
}

std::optional<std::string> PlantStore::Settle(const JournalEntry& entry) {
    const JournalBefore& before = entry.before;
    if (before.action != journal_action::kProgram && before.action != journal_action::kSelectModel)
        return std::nullopt;
    const auto serial = entry.SerialWritten();
    if (!serial) return std::nullopt;
    SerialClaim claim;
    claim.scope = m_perModel ? before.model.value_or("") : kPlantScope;
    claim.serial = *serial;
    claim.station = before.station;
    claim.resource = before.resource;
    claim.slot = before.slot;
    claim.entry = before.id;
    // A write still open may have left the serial on its board; an ended one did when its
    // board read back the serial (a PASS, or a FAIL in another field).
    const bool open = !entry.after;
    const bool kept =
        entry.after && entry.after->readBack &&
        (entry.Result() == journal_result::kPass || entry.Result() == journal_result::kFail) &&
        FromImage(*entry.after->readBack).SerialNumber == *serial;
    if (!open && !kept) {
        Release(before.id);  // nothing of it stayed on a board
        return std::nullopt;
    }
    const std::optional<ClaimHolder> holder = open ? Claim(claim) : Give(claim);
    // A board that held the serial before was written again: whoever holds the claim got it
    // for this board.
    const bool sameBoard = before.before && FromImage(*before.before).SerialNumber == *serial;
    if (!holder || sameBoard || before.duplicateOf == holder->entry) return std::nullopt;
    return "serial " + std::to_string(*serial) + " of journal entry " + before.id + " (" +
           before.station + ", " + before.resource + " slot " + std::to_string(before.slot) + ", " +
           entry.Result() + ") is held in the plant store by journal entry " + holder->entry +
           " (" + holder->station + ", " + holder->resource + " slot " +
           std::to_string(holder->slot) + ", " + holder->state + " " + holder->time + ")";
}

std::optional<ClaimHolder> PlantStore::ClaimAs(const char* state, const SerialClaim& claim) {
    PgConnection& connection = Connection();
    PgRows rows;
    try {
        rows = connection.Exec(
            kClaim, {claim.scope, std::to_string(claim.serial), claim.station, claim.resource,
                     std::to_string(claim.slot), claim.entry, std::string(state)});
    } catch (const PgError& error) {
        Fail("could not claim serial " + std::to_string(claim.serial), error);
    }
    const auto& row = rows.rows.at(0);
    ClaimHolder holder{row[0].value_or(""),
                       row[1].value_or(""),
                       row[2].value_or(""),
                       row[3].value_or(""),
                       std::stoi(row[4].value_or("0")),
                       row[5].value_or("")};
    if (holder.entry == claim.entry) return std::nullopt;
    return holder;
}

std::optional<ClaimHolder> PlantStore::Claim(const SerialClaim& claim) {
    return ClaimAs("claimed", claim);
}

std::optional<ClaimHolder> PlantStore::Give(const SerialClaim& claim) {
    return ClaimAs("given", claim);
}

void PlantStore::Release(const std::string& entry) {
    PgConnection& connection = Connection();
    try {
        connection.Exec(kRelease, {entry});
    } catch (const PgError& error) {
        Fail("could not release the claim of journal entry " + entry, error);
    }
}

std::int32_t PlantStore::ClaimNext(const SerialClaim& claim, std::int32_t first, int block,
                                   std::vector<std::int32_t>* newBlock) {
    PgConnection& connection = Connection();
    const Parameters parameters = {claim.scope,    std::to_string(first),      claim.station,
                                   claim.resource, std::to_string(claim.slot), claim.entry};
    // Another station that claims the same next serial at the same moment makes this one's
    // insert meet its row: the next one is tried. Each try is one statement.
    for (int attempt = 0; attempt < 50; ++attempt) {
        try {
            if (block > 0) {
                PgRows taken =
                    connection.Exec(kTakeFromBlock, {claim.scope, claim.station, claim.resource,
                                                     std::to_string(claim.slot), claim.entry});
                if (!taken.rows.empty()) return std::stoi(taken.rows[0][0].value_or("0"));
                const PgRows held = connection.Exec(
                    kClaimBlock,
                    {claim.scope, std::to_string(first), claim.station, std::to_string(block)});
                if (newBlock) {
                    newBlock->clear();
                    for (const auto& row : held.rows)
                        newBlock->push_back(std::stoi(row[0].value_or("0")));
                }
                continue;
            }
            PgRows claimed = connection.Exec(kClaimNext, parameters);
            if (!claimed.rows.empty()) return std::stoi(claimed.rows[0][0].value_or("0"));
        } catch (const PgError& error) {
            Fail("could not give the next serial number", error);
        }
    }
    throw PlantStoreFailure("the plant store (" + m_where +
                                ") could not give the next serial number: every try met "
                                "another station's claim",
                            false);
}

PlantAudit PlantStore::Audit() {
    PgConnection& connection = Connection();
    PlantAudit audit;
    try {
        for (const auto& row : connection.Exec(kGaps).rows) {
            const std::string first = row[1].value_or(""), last = row[2].value_or("");
            audit.gaps.push_back(
                row[0].value_or("") + ": " +
                (first == last ? "entry " + first : "entries " + first + " to " + last));
        }
        for (const auto& row : connection.Exec(kConflicts, {m_perModel ? "true" : "false"}).rows)
            audit.conflicts.push_back(
                "serial " + row[0].value_or("") + ": journal entry " + row[1].value_or("") + " (" +
                row[2].value_or("") + ", " + row[3].value_or("") + " slot " + row[4].value_or("") +
                ") gave it, and journal entry " + row[5].value_or("") + " (" + row[6].value_or("") +
                ", " + row[7].value_or("") + " slot " + row[8].value_or("") + ") holds its claim");
    } catch (const PgError& error) {
        Fail("cannot be audited", error);
    }
    return audit;
}

std::int64_t PlantStore::LastSeqOf(const std::string& station) {
    PgConnection& connection = Connection();
    try {
        const PgRows rows = connection.Exec(kLastSeq, {station});
        const auto& value = rows.rows.at(0).at(0);
        return value ? std::stoll(*value) : 0;
    } catch (const PgError& error) {
        Fail("cannot be audited", error);
    }
}

void PlantStore::ReadHistory(const HistoryFilter& filter,
                             const std::function<void(const JournalEntry&)>& take,
                             std::vector<std::string>& skipped) {
    PgConnection& connection = Connection();
    const auto number = [](const auto& value) {
        return value ? std::optional<std::string>(std::to_string(*value)) : std::nullopt;
    };
    std::optional<std::string> lastTime;
    std::optional<std::string> lastId;
    for (;;) {
        PgRows page;
        try {
            page = connection.Exec(kHistoryPage,
                                   {number(filter.serial), number(filter.slot), lastTime, lastId});
        } catch (const PgError& error) {
            Fail("cannot be read", error);
        }
        if (page.rows.empty()) return;
        for (const auto& row : page.rows) {
            std::optional<JournalEntry> entry;
            try {
                entry = EntryFromLines(row[2], row[3]);
            } catch (const std::runtime_error& error) {
                skipped.push_back("the plant store's entry " + row[1].value_or("") +
                                  " skipped: " + error.what());
                continue;
            }
            take(*entry);
        }
        lastTime = page.rows.back()[0];
        lastId = page.rows.back()[1];
    }
}

std::vector<JournalEntry> PlantStore::PassWritesOfSerial(std::int32_t serial) {
    PgConnection& connection = Connection();
    PgRows rows;
    try {
        rows = connection.Exec(kPassWritesOfSerial, {std::to_string(serial)});
    } catch (const PgError& error) {
        Fail("cannot be read", error);
    }
    std::vector<JournalEntry> entries;
    for (const auto& row : rows.rows) {
        try {
            entries.push_back(EntryFromLines(row[0], row[1]));
        } catch (const std::runtime_error&) {
            // A row that is no journal entry tells nothing about where the serial went.
        }
    }
    return entries;
}

}  // namespace telk
