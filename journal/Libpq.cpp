#include "journal/Libpq.h"

#include <cstdlib>
#include <utility>

#include "platform/SharedLibrary.h"

namespace telk {

#ifdef _WIN32
const char* const kLibpqName = "libpq.dll";
#else
const char* const kLibpqName = "libpq.so.5";
#endif

namespace {

// libpq's public C interface, declared here for the calls the store makes. Connections and
// results are opaque to us; the statuses are the values libpq documents.
using PGconn = void;
using PGresult = void;
using Oid = unsigned int;
constexpr int kConnectionOk = 0;      // CONNECTION_OK
constexpr int kPgresCommandOk = 1;    // PGRES_COMMAND_OK
constexpr int kPgresTuplesOk = 2;     // PGRES_TUPLES_OK
constexpr int kPgDiagSqlstate = 'C';  // PG_DIAG_SQLSTATE
// The SQLSTATE classes of a server that did not answer in time or went away: 57014
// query_canceled (statement_timeout), 08 connection exceptions, 57P shutdowns.
bool OutOfReachState(const std::string& state) {
    return state == "57014" || state.rfind("08", 0) == 0 || state.rfind("57P", 0) == 0;
}
struct PQconninfoOption {
    char* keyword;
    char* envvar;
    char* compiled;
    char* val;
    char* label;
    char* dispchar;
    int dispsize;
};
using PQnoticeProcessor = void (*)(void* arg, const char* message);

}  // namespace

struct Libpq::Symbols {
    PGconn* (*connectdbParams)(const char* const* keywords, const char* const* values,
                               int expandDbname);
    int (*status)(const PGconn* connection);
    char* (*errorMessage)(const PGconn* connection);
    void (*finish)(PGconn* connection);
    PQnoticeProcessor (*setNoticeProcessor)(PGconn* connection, PQnoticeProcessor processor,
                                            void* arg);
    PGresult* (*execParams)(PGconn* connection, const char* command, int nParams,
                            const Oid* paramTypes, const char* const* paramValues,
                            const int* paramLengths, const int* paramFormats, int resultFormat);
    int (*resultStatus)(const PGresult* result);
    char* (*resultErrorMessage)(const PGresult* result);
    int (*ntuples)(const PGresult* result);
    int (*nfields)(const PGresult* result);
    char* (*getvalue)(const PGresult* result, int row, int column);
    int (*getisnull)(const PGresult* result, int row, int column);
    char* (*cmdTuples)(PGresult* result);
    void (*clear)(PGresult* result);
    PQconninfoOption* (*conninfoParse)(const char* conninfo, char** errmsg);
    void (*conninfoFree)(PQconninfoOption* options);
    void (*freemem)(void* pointer);
    char* (*resultErrorField)(const PGresult* result, int fieldcode);
};

namespace {

// A password given through the environment never reaches a message, whatever a library or a
// server puts in its text.
std::string WithoutSecrets(std::string text) {
    const char* password = std::getenv("PGPASSWORD");
    if (password == nullptr || *password == '\0') return text;
    const std::string secret = password;
    for (std::size_t at = text.find(secret); at != std::string::npos;
         at = text.find(secret, at + 8))
        text.replace(at, secret.size(), "********");
    return text;
}

// libpq's texts run over several lines, indented with tabs, and end with a line end; a message
// says them on one line and puts its own end.
std::string Trimmed(const char* text) {
    std::string trimmed;
    for (const char* c = text ? text : ""; *c != '\0'; ++c) {
        const bool space = *c == '\n' || *c == '\t' || *c == ' ';
        if (space && (trimmed.empty() || trimmed.back() == ' ')) continue;
        trimmed += space ? ' ' : *c;
    }
    if (!trimmed.empty() && trimmed.back() == ' ') trimmed.pop_back();
    return WithoutSecrets(trimmed);
}

void* OpenLibrary(const std::string& name) {
    const LoadedLibrary loaded = LoadSharedLibrary(name, LibrarySearch::SystemFolders);
    if (loaded.handle == nullptr)
        throw LibpqMissing("the plant store needs PostgreSQL's client library " + name +
                           ", which cannot be loaded (" + loaded.reason +
#ifdef _WIN32
                           "); put it and the libraries it needs beside the program");
#else
                           "); install it (Debian: libpq5)");
#endif
    return loaded.handle;
}

void CloseLibrary(void* handle) { UnloadSharedLibrary(handle); }

template <typename Function>
void Bind(void* handle, const std::string& library, const char* name, Function& function) {
    const LibraryFunction address = LibrarySymbol(handle, name);
    function = reinterpret_cast<Function>(address);
    if (address == nullptr)
        throw LibpqMissing("PostgreSQL's client library " + library + " has no function " + name +
                           " (it is older than the plant store needs)");
}

// Server notices ("relation already exists, skipping") are not the user's business.
void IgnoreNotice(void*, const char*) {}

}  // namespace

std::shared_ptr<const Libpq> Libpq::Load(const std::string& name) {
    void* handle = OpenLibrary(name);
    auto symbols = std::make_unique<Symbols>();
    try {
        Bind(handle, name, "PQconnectdbParams", symbols->connectdbParams);
        Bind(handle, name, "PQstatus", symbols->status);
        Bind(handle, name, "PQerrorMessage", symbols->errorMessage);
        Bind(handle, name, "PQfinish", symbols->finish);
        Bind(handle, name, "PQsetNoticeProcessor", symbols->setNoticeProcessor);
        Bind(handle, name, "PQexecParams", symbols->execParams);
        Bind(handle, name, "PQresultStatus", symbols->resultStatus);
        Bind(handle, name, "PQresultErrorMessage", symbols->resultErrorMessage);
        Bind(handle, name, "PQntuples", symbols->ntuples);
        Bind(handle, name, "PQnfields", symbols->nfields);
        Bind(handle, name, "PQgetvalue", symbols->getvalue);
        Bind(handle, name, "PQgetisnull", symbols->getisnull);
        Bind(handle, name, "PQcmdTuples", symbols->cmdTuples);
        Bind(handle, name, "PQclear", symbols->clear);
        Bind(handle, name, "PQconninfoParse", symbols->conninfoParse);
        Bind(handle, name, "PQconninfoFree", symbols->conninfoFree);
        Bind(handle, name, "PQfreemem", symbols->freemem);
        Bind(handle, name, "PQresultErrorField", symbols->resultErrorField);
    } catch (...) {
        CloseLibrary(handle);
        throw;
    }
    return std::shared_ptr<const Libpq>(new Libpq(handle, std::move(symbols)));
}

Libpq::Libpq(void* handle, std::unique_ptr<Symbols> symbols)
    : m_handle(handle), m_symbols(std::move(symbols)) {}

// libpq is left loaded: what it sets up once for the process (its security libraries among
// them) outlives its connections and would be cut off, not freed, by an unload.
Libpq::~Libpq() = default;

std::vector<std::pair<std::string, std::string>> Libpq::ParseConnection(
    const std::string& connection) const {
    char* error = nullptr;
    PQconninfoOption* options = m_symbols->conninfoParse(connection.c_str(), &error);
    if (options == nullptr) {
        // libpq's reason names the fault, never the string's values.
        const std::string reason = error ? Trimmed(error) : "out of memory";
        if (error) m_symbols->freemem(error);
        throw PgError("the plant store's connection string cannot be read: " + reason);
    }
    std::vector<std::pair<std::string, std::string>> set;
    for (const PQconninfoOption* option = options; option->keyword != nullptr; ++option)
        if (option->val != nullptr) set.emplace_back(option->keyword, option->val);
    m_symbols->conninfoFree(options);
    return set;
}

PgConnection::PgConnection(std::shared_ptr<const Libpq> libpq, const std::string& connection,
                           int connectTimeoutSeconds, int statementTimeoutSeconds)
    : m_libpq(std::move(libpq)) {
    const auto& calls = m_libpq->Calls();
    // Keywords are taken in order and a later one wins: the defaults come first, so that the
    // string itself (expanded from "dbname") overrides them.
    std::vector<const char*> keywords;
    std::vector<const char*> values;
    const std::string timeout = std::to_string(connectTimeoutSeconds);
    const char* environmentTimeout = std::getenv("PGCONNECT_TIMEOUT");
    if (environmentTimeout == nullptr || *environmentTimeout == '\0') {
        keywords.push_back("connect_timeout");
        values.push_back(timeout.c_str());
    }
    keywords.push_back("client_encoding");  // the journal's text is UTF-8
    values.push_back("UTF8");
    keywords.push_back("dbname");
    values.push_back(connection.c_str());
    keywords.push_back(nullptr);
    values.push_back(nullptr);
    m_connection = calls.connectdbParams(keywords.data(), values.data(), 1);
    if (m_connection == nullptr) throw PgError("libpq could not allocate a connection");
    if (calls.status(m_connection) != kConnectionOk) {
        const std::string reason = Trimmed(calls.errorMessage(m_connection));
        calls.finish(m_connection);
        m_connection = nullptr;
        throw PgError(reason);
    }
    calls.setNoticeProcessor(m_connection, &IgnoreNotice, nullptr);
    // Set here rather than in the string's options, which the station's own string may set.
    if (statementTimeoutSeconds > 0) {
        try {
            Exec("SELECT set_config('statement_timeout', $1, false)",
                 {std::to_string(statementTimeoutSeconds) + "s"});
        } catch (...) {
            calls.finish(m_connection);
            m_connection = nullptr;
            throw;
        }
    }
}

PgConnection::~PgConnection() {
    if (m_connection != nullptr) m_libpq->Calls().finish(m_connection);
}

PgRows PgConnection::Exec(const std::string& sql,
                          const std::vector<std::optional<std::string>>& parameters) {
    const auto& calls = m_libpq->Calls();
    std::vector<const char*> texts;
    for (const auto& parameter : parameters)
        texts.push_back(parameter ? parameter->c_str() : nullptr);
    PGresult* result =
        calls.execParams(m_connection, sql.c_str(), static_cast<int>(texts.size()), nullptr,
                         texts.empty() ? nullptr : texts.data(), nullptr, nullptr, 0);
    if (result == nullptr) throw PgError(Trimmed(calls.errorMessage(m_connection)));
    const int status = calls.resultStatus(result);
    if (status != kPgresCommandOk && status != kPgresTuplesOk) {
        const std::string reason = Trimmed(calls.resultErrorMessage(result));
        const char* field = calls.resultErrorField(result, kPgDiagSqlstate);
        const bool gone = calls.status(m_connection) != kConnectionOk || field == nullptr ||
                          OutOfReachState(field);
        calls.clear(result);
        throw PgError(reason, gone);
    }
    PgRows rows;
    const int count = calls.ntuples(result);
    const int fields = calls.nfields(result);
    for (int row = 0; row < count; ++row) {
        auto& values = rows.rows.emplace_back();
        for (int field = 0; field < fields; ++field) {
            if (calls.getisnull(result, row, field)) {
                values.emplace_back(std::nullopt);
            } else {
                values.emplace_back(calls.getvalue(result, row, field));
            }
        }
    }
    const std::string changed = calls.cmdTuples(result);
    rows.changed = changed.empty() ? 0 : std::strtol(changed.c_str(), nullptr, 10);
    calls.clear(result);
    return rows;
}

}  // namespace telk
