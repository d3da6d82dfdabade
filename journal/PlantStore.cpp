#include "journal/PlantStore.h"

#include <algorithm>
#include <map>
#include <optional>
#include <set>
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
const char* const kCreateIndexes[] = {
    "CREATE INDEX IF NOT EXISTS telk_nonvol_writes_time ON telk_nonvol_writes (time, id)",
    "CREATE INDEX IF NOT EXISTS telk_nonvol_writes_serial ON telk_nonvol_writes (serial_written)",
};

// Kept once by id. An entry the store holds without its end (sent while the write was still
// running, or pushed after the program ended mid-write) takes the end when it comes; nothing
// else is ever changed.
const char* const kInsert = R"(
INSERT INTO telk_nonvol_writes (id, time, finished, station, user_name, program, driver,
    resource, slot, action, model, serial_before, serial_written, result, differences,
    image_before, image_written, image_read_back, before_line, after_line)
VALUES ($1, $2::timestamptz, $3::timestamptz, $4, $5, $6, $7::jsonb, $8, $9::integer, $10, $11,
    $12::integer, $13::integer, $14, $15::jsonb, decode($16, 'hex'), decode($17, 'hex'),
    decode($18, 'hex'), $19::jsonb, $20::jsonb)
ON CONFLICT (id) DO UPDATE SET finished = EXCLUDED.finished, result = EXCLUDED.result,
    differences = EXCLUDED.differences, image_read_back = EXCLUDED.image_read_back,
    after_line = EXCLUDED.after_line
WHERE telk_nonvol_writes.after_line IS NULL AND EXCLUDED.after_line IS NOT NULL)";

const char* const kHeld =
    "SELECT id, after_line IS NOT NULL FROM telk_nonvol_writes WHERE id = ANY($1::text[])";

// A page of the history after the row ($3, $4), in the order of the entries' times.
const char* const kHistoryPage = R"(
SELECT time::text, id, before_line::text, after_line::text FROM telk_nonvol_writes
WHERE ($1::integer IS NULL OR serial_written = $1::integer)
  AND ($2::integer IS NULL OR slot = $2::integer)
  AND ($3::timestamptz IS NULL OR (time, id) > ($3::timestamptz, $4))
ORDER BY time, id LIMIT 500)";

const char* const kPassWritesOfSerial = R"(
SELECT before_line::text, after_line::text FROM telk_nonvol_writes
WHERE result = 'PASS' AND serial_written = $1::integer
  AND serial_before IS DISTINCT FROM $1::integer
ORDER BY time, id)";

constexpr std::size_t kIdsAsked = 500;

std::string Dump(const Json& json) {
    return json.dump(-1, ' ', false, Json::error_handler_t::replace);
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
            m_open = std::make_unique<PgConnection>(m_libpq, m_connection);
        } catch (const PgError& error) {
            throw PlantStoreFailure("the plant store (" + m_where +
                                    ") cannot be reached: " + error.what());
        }
    }
    return *m_open;
}

void PlantStore::Fail(const std::string& what, const PgError& error) {
    throw PlantStoreFailure("the plant store (" + m_where + ") " + what + ": " + error.what());
}

void PlantStore::CreateSchema() {
    PgConnection& connection = Connection();
    try {
        connection.Exec(kCreateTable);
        for (const char* index : kCreateIndexes) connection.Exec(index);
    } catch (const PgError& error) {
        Fail(std::string("could not create the table ") + kPlantTable, error);
    }
}

bool PlantStore::Send(const JournalEntry& entry) {
    const JournalBefore& before = entry.before;
    const JournalAfter* after = entry.after ? &*entry.after : nullptr;
    const auto serialWritten = entry.SerialWritten();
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
        Dump(after ? Json(after->differences) : Json::array()),
        Hex(before.before),
        Hex(before.written),
        after ? Hex(after->readBack) : std::nullopt,
        Dump(BeforeLineJson(before)),
        after ? std::optional<std::string>(Dump(AfterLineJson(*after))) : std::nullopt,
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
            } catch (const PlantStoreFailure& failure) {
                push.refused.push_back(failure.what());
            }
        }
    }
    return push;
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
