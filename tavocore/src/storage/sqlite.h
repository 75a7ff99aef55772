#pragma once
// Small RAII layer over the SQLite C API: a connection with its statement cache, statements that
// take bound parameters only, and a transaction guard that rolls back unless committed.
#include <sqlite3.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>

namespace tavo::core::sqlite {

struct Error {
    int code = SQLITE_ERROR;  // extended result code
    std::string message;
};

// A value or the SQLite error that prevented it.
template <class T>
class [[nodiscard]] Result {
  public:
    Result(T value) : v_(std::move(value)) {}
    Result(Error error) : v_(std::move(error)) {}

    bool ok() const { return v_.index() == 0; }
    T& value() & { return std::get<0>(v_); }
    const T& value() const& { return std::get<0>(v_); }
    T&& value() && { return std::get<0>(std::move(v_)); }
    T& operator*() & { return value(); }
    T* operator->() { return &value(); }
    const Error& error() const { return std::get<1>(v_); }

  private:
    std::variant<T, Error> v_;
};

template <>
class [[nodiscard]] Result<void> {
  public:
    Result() = default;
    Result(Error error) : error_(std::move(error)) {}

    bool ok() const { return !error_.has_value(); }
    const Error& error() const { return *error_; }

  private:
    std::optional<Error> error_;
};

using Status = Result<void>;

// Bytes bound as a blob rather than as text.
struct Blob {
    std::string_view bytes;
};

class Statement {
  public:
    Statement(sqlite3* db, sqlite3_stmt* stmt) : db_(db), stmt_(stmt) {}
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    ~Statement();

    // Binds the arguments to parameters ?1, ?2, ... in order. Integers of any width bind as
    // 64-bit integers, floating point as real, anything convertible to string_view as text.
    template <class... Args>
    Status bind_all(const Args&... args) {
        int index = 0;
        Status status;
        ((status.ok() ? (void)(status = bind_one(++index, args)) : (void)0), ...);
        return status;
    }

    // Advances to the next row: true when a row is ready, false when the statement is done.
    Result<bool> step();
    // Runs the statement to completion (rows are discarded) and rewinds it, bindings kept;
    // returns the rows it changed.
    Result<std::int64_t> execute();
    // Puts the statement back to its start with no parameters bound.
    void reset();

    std::int64_t column_int64(int column) const;
    // The bytes of a blob (or text) without a copy, valid until the next step or reset.
    std::string_view column_blob(int column) const;
    std::string column_text(int column) const;
    // The text without a copy, valid until the next step or reset.
    std::string_view column_view(int column) const;
    int column_type(int column) const;

  private:
    template <class T>
    Status bind_one(int index, const T& value) {
        if constexpr (std::is_same_v<T, bool>) {
            return check(sqlite3_bind_int64(stmt_, index, value ? 1 : 0));
        } else if constexpr (std::is_integral_v<T>) {
            return check(sqlite3_bind_int64(stmt_, index, static_cast<sqlite3_int64>(value)));
        } else if constexpr (std::is_floating_point_v<T>) {
            return check(sqlite3_bind_double(stmt_, index, static_cast<double>(value)));
        } else if constexpr (std::is_same_v<T, Blob>) {
            return bind_blob(index, value.bytes);
        } else {
            return bind_text(index, std::string_view(value));
        }
    }
    Status bind_text(int index, std::string_view text);
    Status bind_blob(int index, std::string_view bytes);
    Status check(int rc) const;

    sqlite3* db_;
    sqlite3_stmt* stmt_;
};

struct StatementCache;

// A statement borrowed from the connection's cache; it goes back, reset, when this is destroyed.
class CachedStatement {
  public:
    CachedStatement(CachedStatement&& other) noexcept = default;
    CachedStatement& operator=(CachedStatement&&) = delete;
    ~CachedStatement();

    Statement& operator*() { return *stmt_; }
    Statement* operator->() { return stmt_.get(); }

  private:
    friend class Connection;
    CachedStatement(StatementCache* cache, std::string sql, std::unique_ptr<Statement> stmt)
        : cache_(cache), sql_(std::move(sql)), stmt_(std::move(stmt)) {}

    StatementCache* cache_;
    std::string sql_;
    std::unique_ptr<Statement> stmt_;
};

// A value read in pieces, for one too large to hold whole; open while the row is not changed.
class BlobReader {
  public:
    explicit BlobReader(sqlite3_blob* blob) : blob_(blob) {}
    BlobReader(const BlobReader&) = delete;
    BlobReader& operator=(const BlobReader&) = delete;
    ~BlobReader();

    std::uint64_t size() const;
    // `n` bytes from `offset` into `out`.
    Status read(char* out, std::size_t n, std::uint64_t offset);

  private:
    sqlite3_blob* blob_;
};

class Connection {
  public:
    static constexpr std::size_t kStatementCacheCapacity = 16;
    // How long a statement waits for another connection's lock before it fails with
    // SQLITE_BUSY: long enough for another process's flush, short enough for a caller on the
    // main thread.
    static constexpr int kBusyTimeoutMs = 2000;

    // Opens with the given sqlite3_open_v2 flags, then switches on extended result codes and
    // the busy timeout. A failed open leaves nothing behind.
    static Result<Connection> open(const std::string& path, int flags);

    Connection(Connection&&) noexcept;
    Connection& operator=(Connection&&) noexcept;
    ~Connection();

    // Runs fixed SQL text, possibly several statements; never used with values from outside.
    Status execute_batch(const char* sql);
    // A prepared statement for `sql`, reused from the cache when it was prepared before.
    Result<CachedStatement> prepare_cached(std::string_view sql);
    // Hands `on_value` the value of `column` in the row `rowid` of `table` (names fixed by the
    // caller, never from outside), to read in pieces; an error when there is no such row.
    Status read_blob(const char* table, const char* column, std::int64_t rowid,
                     const std::function<void(BlobReader&)>& on_value);
    // The path of the main database file; empty for a temporary or in-memory database.
    std::string filename() const;
    // Whether the main database was opened (or fell back to) read-only.
    bool read_only() const;

  private:
    struct State;
    explicit Connection(std::unique_ptr<State> state);
    Error last_error(int rc) const;

    std::unique_ptr<State> state_;
};

// "BEGIN DEFERRED" (or "BEGIN IMMEDIATE") on creation; "ROLLBACK" on destruction unless
// commit() succeeded.
class Transaction {
  public:
    static Result<Transaction> begin(Connection& conn);
    // Takes the write lock at once, waiting for it as long as the busy timeout allows, so that a
    // transaction that reads before it writes never finds its snapshot outdated.
    static Result<Transaction> begin_immediate(Connection& conn);

    Transaction(Transaction&& other) noexcept : conn_(std::exchange(other.conn_, nullptr)) {}
    Transaction& operator=(Transaction&&) = delete;
    ~Transaction();

    Status commit();

  private:
    explicit Transaction(Connection* conn) : conn_(conn) {}
    Connection* conn_;  // null once committed or moved from
};

}  // namespace tavo::core::sqlite
