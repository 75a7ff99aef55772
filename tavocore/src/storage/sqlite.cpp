/*
 * Wraps the SQLite C API in owning types. Connection owns a State holding the handle and a cache
 * of prepared statements; prepare_cached lends a Statement out of it as a CachedStatement, which
 * returns the statement when destroyed. Statement binds, steps and reads columns, BlobReader reads
 * one stored value in pieces inside read_blob's callback, and Transaction rolls back unless
 * committed. CachedStatement and Transaction hold raw pointers into their Connection, so they must
 * be destroyed before it.
 */
#include "storage/sqlite.h"

#include <list>

namespace tavo::core::sqlite {

namespace {

Error error_of(sqlite3* db, int rc) {
    // With a handle, its latest error message; without one, the generic text for rc.
    const char* message = db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    return Error{rc, message != nullptr ? message : ""};
}

}  // namespace

// Least recently used first out; a borrowed statement is not in the list, so the same SQL can be
// in use twice at once (the second borrower simply prepares its own copy).
struct StatementCache {
    std::list<std::pair<std::string, std::unique_ptr<Statement>>> entries;  // most recent first

    std::unique_ptr<Statement> take(std::string_view sql) {
        // Linear search from the most recent; when the same SQL was returned twice, the first
        // match wins.
        for (auto it = entries.begin(); it != entries.end(); ++it) {
            if (it->first == sql) {
                auto stmt = std::move(it->second);
                entries.erase(it);
                return stmt;
            }
        }
        return nullptr;
    }

    void put_back(std::string sql, std::unique_ptr<Statement> stmt) {
        // Rewinds and clears bindings, so the next borrower starts from a fresh statement.
        stmt->reset();
        entries.emplace_front(std::move(sql), std::move(stmt));
        // Dropping the unique_ptr finalises the least recently returned statement.
        if (entries.size() > Connection::kStatementCacheCapacity) entries.pop_back();
    }
};

struct Connection::State {
    sqlite3* db = nullptr;
    StatementCache cache;

    ~State() {
        cache.entries.clear();  // statements are finalised before their connection closes
        sqlite3_close_v2(db);
    }
};

// ---- Statement

Statement::~Statement() {
    sqlite3_finalize(stmt_);
}

Status Statement::check(int rc) const {
    if (rc == SQLITE_OK) return {};
    return error_of(db_, rc);
}

Status Statement::bind_text(int index, std::string_view text) {
    // A null data pointer would bind SQL NULL; an empty text must stay an empty text.
    const char* data = text.data() != nullptr ? text.data() : "";
    // SQLITE_TRANSIENT makes SQLite copy the bytes, so text need not outlive the call.
    return check(
        sqlite3_bind_text64(stmt_, index, data, text.size(), SQLITE_TRANSIENT, SQLITE_UTF8));
}

Status Statement::bind_blob(int index, std::string_view bytes) {
    // A null data pointer would bind SQL NULL; an empty blob must stay a blob.
    const char* data = bytes.data() != nullptr ? bytes.data() : "";
    return check(sqlite3_bind_blob64(stmt_, index, data, bytes.size(), SQLITE_TRANSIENT));
}

Result<bool> Statement::step() {
    int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    return error_of(db_, rc);
}

Result<std::int64_t> Statement::execute() {
    // Rows are stepped through and discarded until the statement is done or fails.
    for (;;) {
        auto row = step();
        if (!row.ok() || !row.value()) {
            // Rewound (bindings kept) so that the next row can bind and run at once.
            sqlite3_reset(stmt_);
            if (!row.ok()) return row.error();
            return static_cast<std::int64_t>(sqlite3_changes64(db_));
        }
    }
}

void Statement::reset() {
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
}

std::int64_t Statement::column_int64(int column) const {
    return sqlite3_column_int64(stmt_, column);
}

std::string Statement::column_text(int column) const {
    // Copies the bytes, so unlike column_view the result outlives the next step or reset.
    return std::string(column_view(column));
}

std::string_view Statement::column_blob(int column) const {
    const void* bytes = sqlite3_column_blob(stmt_, column);
    // SQL NULL and a zero-length blob both give an empty view.
    if (bytes == nullptr) return {};
    return {static_cast<const char*>(bytes),
            static_cast<std::size_t>(sqlite3_column_bytes(stmt_, column))};
}

std::string_view Statement::column_view(int column) const {
    const auto* text = sqlite3_column_text(stmt_, column);
    if (text == nullptr) return {};
    // The length is read after the text, so it counts the bytes of the UTF-8 form just produced.
    return {reinterpret_cast<const char*>(text),
            static_cast<std::size_t>(sqlite3_column_bytes(stmt_, column))};
}

int Statement::column_type(int column) const {
    return sqlite3_column_type(stmt_, column);
}

// ---- CachedStatement

CachedStatement::~CachedStatement() {
    // A moved-from CachedStatement holds no statement and returns nothing.
    if (stmt_ != nullptr) cache_->put_back(std::move(sql_), std::move(stmt_));
}

// ---- Connection

Connection::Connection(std::unique_ptr<State> state) : state_(std::move(state)) {}
Connection::Connection(Connection&&) noexcept = default;
Connection& Connection::operator=(Connection&&) noexcept = default;
Connection::~Connection() = default;

Result<Connection> Connection::open(const std::string& path, int flags) {
    auto state = std::make_unique<State>();
    int rc = sqlite3_open_v2(path.c_str(), &state->db, flags, nullptr);
    if (rc != SQLITE_OK) {
        // The handle, when there is one, carries the message; State's destructor closes it.
        return error_of(state->db, rc);
    }
    // Extended result codes give finer error codes; the busy timeout makes a locked database wait
    // up to kBusyTimeoutMs before failing.
    sqlite3_extended_result_codes(state->db, 1);
    sqlite3_busy_timeout(state->db, kBusyTimeoutMs);
    return Connection(std::move(state));
}

Error Connection::last_error(int rc) const {
    return error_of(state_->db, rc);
}

Status Connection::execute_batch(const char* sql) {
    // Runs each statement of sql in turn and stops at the first error.
    int rc = sqlite3_exec(state_->db, sql, nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) return last_error(rc);
    return {};
}

Result<CachedStatement> Connection::prepare_cached(std::string_view sql) {
    auto stmt = state_->cache.take(sql);
    if (stmt == nullptr) {
        sqlite3_stmt* raw = nullptr;
        int rc =
            sqlite3_prepare_v2(state_->db, sql.data(), static_cast<int>(sql.size()), &raw, nullptr);
        if (rc != SQLITE_OK) return last_error(rc);
        // SQL that is empty or holds only white space or comments compiles to no statement.
        if (raw == nullptr) return Error{SQLITE_MISUSE, "empty SQL statement"};
        stmt = std::make_unique<Statement>(state_->db, raw);
    }
    return CachedStatement(&state_->cache, std::string(sql), std::move(stmt));
}

Status Connection::read_blob(const char* table, const char* column, std::int64_t rowid,
                             const std::function<void(BlobReader&)>& on_value) {
    sqlite3_blob* blob = nullptr;
    // Flag 0 opens the value read-only, in the main database.
    const int rc = sqlite3_blob_open(state_->db, "main", table, column, rowid, 0, &blob);
    if (rc != SQLITE_OK) {
        Error error = last_error(rc);
        sqlite3_blob_close(blob);
        return error;
    }
    BlobReader reader(blob);
    // The reader closes the handle when this returns, so it must not be kept past the callback;
    // the returned status reports only the open.
    on_value(reader);
    return {};
}

BlobReader::~BlobReader() {
    sqlite3_blob_close(blob_);
}

std::uint64_t BlobReader::size() const {
    return static_cast<std::uint64_t>(sqlite3_blob_bytes(blob_));
}

Status BlobReader::read(char* out, std::size_t n, std::uint64_t offset) {
    // Written as n > size - offset so that offset + n cannot overflow: size 10, offset 8 and n 3
    // fail.
    if (offset > size() || n > size() - offset) return Error{SQLITE_RANGE, "past the value's end"};
    const int rc = sqlite3_blob_read(blob_, out, static_cast<int>(n), static_cast<int>(offset));
    if (rc != SQLITE_OK) return Error{rc, sqlite3_errstr(rc)};
    return {};
}

std::string Connection::filename() const {
    const char* name = sqlite3_db_filename(state_->db, "main");
    return name != nullptr ? std::string(name) : std::string();
}

bool Connection::read_only() const {
    // sqlite3_db_readonly gives -1 when there is no such database, which reads as false here.
    return sqlite3_db_readonly(state_->db, "main") == 1;
}

// ---- Transaction

Result<Transaction> Transaction::begin(Connection& conn) {
    // DEFERRED takes no lock until the first access; begin_immediate takes the write lock at once.
    auto status = conn.execute_batch("BEGIN DEFERRED");
    if (!status.ok()) return status.error();
    return Transaction(&conn);
}

Result<Transaction> Transaction::begin_immediate(Connection& conn) {
    auto status = conn.execute_batch("BEGIN IMMEDIATE");
    if (!status.ok()) return status.error();
    return Transaction(&conn);
}

Status Transaction::commit() {
    auto status = conn_->execute_batch("COMMIT");
    // A failed COMMIT leaves the transaction open; the destructor then rolls it back.
    if (status.ok()) conn_ = nullptr;
    return status;
}

Transaction::~Transaction() {
    // A failed rollback is ignored, as a destructor can report nothing.
    if (conn_ != nullptr) (void)conn_->execute_batch("ROLLBACK");
}

}  // namespace tavo::core::sqlite
