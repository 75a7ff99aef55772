#include "storage/storage.h"

#include <sys/stat.h>

#include <chrono>
#include <iostream>
#include <limits>
#include <utility>

namespace tavo::core {

namespace {

// synchronous and temp_store apply to this connection only, so they are set on every open.
constexpr const char* kPragmaBatch = "PRAGMA synchronous = NORMAL; PRAGMA temp_store = MEMORY;";
// Switched on only once the schema is in place, so that a file that fails to open as a store
// (another program's database, say) is left in its own journal mode.
constexpr const char* kWalPragma = "PRAGMA journal_mode = WAL;";

// Everything but the unique index, which only exists once duplicates are gone.
constexpr const char* kSchemaBatch = R"sql(
CREATE TABLE IF NOT EXISTS tavodict_words (
    id INTEGER PRIMARY KEY, simplified TEXT NOT NULL, pinyin TEXT NOT NULL,
    freq INTEGER DEFAULT 0, is_primary INTEGER DEFAULT 1 );
CREATE INDEX IF NOT EXISTS idx_tavodict_pinyin ON tavodict_words(pinyin);
CREATE INDEX IF NOT EXISTS idx_tavodict_initials ON tavodict_words(substr(pinyin, 1, 1));
CREATE TABLE IF NOT EXISTS user_words (
    id INTEGER PRIMARY KEY AUTOINCREMENT, text TEXT NOT NULL UNIQUE, pinyin TEXT NOT NULL,
    user_freq INTEGER DEFAULT 1, created_at REAL NOT NULL, updated_at REAL NOT NULL );
CREATE INDEX IF NOT EXISTS idx_user_text ON user_words(text);
CREATE TABLE IF NOT EXISTS user_input_mappings (
    input TEXT NOT NULL, text TEXT NOT NULL, count INTEGER DEFAULT 1, updated_at REAL NOT NULL,
    PRIMARY KEY (input, text) );
CREATE INDEX IF NOT EXISTS idx_user_input_mappings_input ON user_input_mappings(input);
CREATE TABLE IF NOT EXISTS user_pinyin_counts (
    text TEXT NOT NULL, pinyin TEXT NOT NULL, count INTEGER DEFAULT 1, updated_at REAL NOT NULL,
    PRIMARY KEY (text, pinyin) );
CREATE TABLE IF NOT EXISTS user_bigram_counts (
    prev TEXT NOT NULL, text TEXT NOT NULL, count INTEGER DEFAULT 1, updated_at REAL NOT NULL,
    PRIMARY KEY (prev, text) );
CREATE INDEX IF NOT EXISTS idx_bigram_prev ON user_bigram_counts(prev);
CREATE TABLE IF NOT EXISTS user_counts (
    text TEXT PRIMARY KEY, count INTEGER NOT NULL, updated_at REAL NOT NULL );
CREATE TABLE IF NOT EXISTS user_blacklist ( text TEXT PRIMARY KEY, updated_at REAL NOT NULL );
CREATE TABLE IF NOT EXISTS db_meta ( key TEXT PRIMARY KEY, value TEXT NOT NULL );
CREATE TABLE IF NOT EXISTS lexicon_image ( id INTEGER PRIMARY KEY CHECK (id = 1), data BLOB NOT NULL );
)sql";

// The lexicon image is built from the dictionary rows: any change to them drops it in the same
// transaction, whoever makes it, so a stored image always matches the rows beside it.
constexpr const char* kLexiconImageTriggers = R"sql(
CREATE TRIGGER IF NOT EXISTS lexicon_image_after_insert AFTER INSERT ON tavodict_words
    BEGIN DELETE FROM lexicon_image; END;
CREATE TRIGGER IF NOT EXISTS lexicon_image_after_update AFTER UPDATE ON tavodict_words
    BEGIN DELETE FROM lexicon_image; END;
CREATE TRIGGER IF NOT EXISTS lexicon_image_after_delete AFTER DELETE ON tavodict_words
    BEGIN DELETE FROM lexicon_image; END;
)sql";

// The content hash kept with the rows (Storage::kKeptContentHashKey) goes the same way.
constexpr const char* kContentHashTriggers = R"sql(
CREATE TRIGGER IF NOT EXISTS content_hash_after_insert AFTER INSERT ON tavodict_words
    BEGIN DELETE FROM db_meta WHERE key = 'tavodict_content_hash_v1'; END;
CREATE TRIGGER IF NOT EXISTS content_hash_after_update AFTER UPDATE ON tavodict_words
    BEGIN DELETE FROM db_meta WHERE key = 'tavodict_content_hash_v1'; END;
CREATE TRIGGER IF NOT EXISTS content_hash_after_delete AFTER DELETE ON tavodict_words
    BEGIN DELETE FROM db_meta WHERE key = 'tavodict_content_hash_v1'; END;
)sql";

// Drops the legacy columns by copying into a fresh table, ids kept.
constexpr const char* kRebuildTavodictBatch = R"sql(
CREATE TABLE tavodict_words_new (
    id INTEGER PRIMARY KEY, simplified TEXT NOT NULL, pinyin TEXT NOT NULL,
    freq INTEGER DEFAULT 0, is_primary INTEGER DEFAULT 1 );
INSERT INTO tavodict_words_new (id, simplified, pinyin, freq, is_primary)
    SELECT id, simplified, pinyin, freq, COALESCE(is_primary, 1) AS is_primary FROM tavodict_words;
DROP TABLE tavodict_words;
ALTER TABLE tavodict_words_new RENAME TO tavodict_words;
DELETE FROM lexicon_image;
CREATE INDEX IF NOT EXISTS idx_tavodict_pinyin ON tavodict_words(pinyin);
CREATE INDEX IF NOT EXISTS idx_tavodict_initials ON tavodict_words(substr(pinyin, 1, 1));
)sql";

// Keeps per (word, reading) the highest frequency, then the lowest id.
constexpr const char* kDeleteDuplicatesSql = R"sql(
DELETE FROM tavodict_words WHERE id NOT IN (
    SELECT id FROM tavodict_words w1 WHERE w1.id = (
        SELECT id FROM tavodict_words w2
        WHERE w2.simplified = w1.simplified AND w2.pinyin = w1.pinyin
        ORDER BY w2.freq DESC, w2.id ASC LIMIT 1 ) );
)sql";

// Created only after duplicate rows are gone, since a unique index cannot be built over
// duplicates.
constexpr const char* kCreateUniqueIndexSql =
    "CREATE UNIQUE INDEX IF NOT EXISTS idx_tavodict_unique ON tavodict_words(simplified, pinyin);";

// db_meta keys marking one-time migrations as done; each is set to "1" once its step has run, and
// only its presence is checked.
constexpr const char* kFlagPolyphone = "polyphone_migrated";
constexpr const char* kFlagTranslateDropped = "tavodict_translate_dropped";
constexpr const char* kFlagBigram = "bigram_migrated";
constexpr const char* kFlagUnique = "tavodict_unique_migrated";
constexpr const char* kFlagTavodictLetters = "tavodict_letters_cleaned";
constexpr const char* kFlagUserWordLetters = "user_words_letters_cleaned";

}  // namespace

// Wall-clock seconds since the epoch, with a fractional part; a clock set before the epoch yields
// 0.0 rather than a negative time.
double now_seconds() {
    auto since = std::chrono::system_clock::now().time_since_epoch();
    if (since.count() < 0) return 0.0;
    return std::chrono::duration<double>(since).count();
}

// Clamps a stored 64-bit count into uint32: -3 gives 0, 5000000000 gives 4294967295, and 42 stays
// 42.
std::uint32_t stored_count(std::int64_t value) {
    if (value < 0) return 0;
    constexpr auto kMax = std::numeric_limits<std::uint32_t>::max();
    return value > static_cast<std::int64_t>(kMax) ? kMax : static_cast<std::uint32_t>(value);
}

// SQLITE_OPEN_URI lets path be a file: URI. With NOMUTEX, SQLite does not serialize calls on the
// connection, so two threads must not use it at once.
Result<Storage> Storage::open(const std::string& path) {
    auto conn = sqlite::Connection::open(
        path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX);
    if (!conn.ok()) return conn.error();
    // SQLite falls back to reading a file it may not write; a store that can never save what it
    // learns must say so at once rather than at every flush.
    if (conn->read_only()) {
        return sqlite::Error{SQLITE_READONLY, "the database file is read-only"};
    }
    auto pragmas = conn->execute_batch(kPragmaBatch);
    if (!pragmas.ok()) return pragmas.error();
    // The constructor also records the file identity used by file_replaced.
    Storage storage(std::move(conn).value());
    auto schema = storage.init_schema();
    if (!schema.ok()) return schema.error();
    if (auto wal = storage.conn_.execute_batch(kWalPragma); !wal.ok()) return wal.error();
    return storage;
}

// Members are initialized in declaration order, so reading path_ from conn_ relies on conn_ being
// declared before path_. When the path is empty or stat fails, identified_ stays false and
// file_replaced never reports a change.
Storage::Storage(sqlite::Connection conn) : conn_(std::move(conn)), path_(conn_.filename()) {
    struct stat info {};
    if (!path_.empty() && ::stat(path_.c_str(), &info) == 0) {
        identified_ = true;
        device_ = static_cast<std::uint64_t>(info.st_dev);
        inode_ = static_cast<std::uint64_t>(info.st_ino);
    }
}

// True when the path no longer names the file seen at construction, as when another file has been
// renamed over it.
bool Storage::file_replaced() const {
    if (!identified_) return false;
    struct stat info {};
    // A failing stat, such as when the file has been deleted, counts as replaced.
    if (::stat(path_.c_str(), &info) != 0) return true;
    return static_cast<std::uint64_t>(info.st_dev) != device_ ||
           static_cast<std::uint64_t>(info.st_ino) != inode_;
}

Result<Storage> Storage::open_readonly(const std::string& path) {
    auto conn = sqlite::Connection::open(path, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX);
    if (!conn.ok()) return conn.error();
    return Storage(std::move(conn).value());
}

// A missing key gives nullopt, which is distinct from an empty value; key is the primary key, so
// at most one row arrives.
Result<std::optional<std::string>> Storage::get_meta(std::string_view key) {
    std::optional<std::string> value;
    auto status = query(
        "SELECT value FROM db_meta WHERE key = ?1",
        [&](const sqlite::Statement& row) { value = row.column_text(0); }, key);
    if (!status.ok()) return status.error();
    return value;
}

// Asks SQLite to free as much of this connection's cached memory as it can; the data on disk is
// untouched.
Status Storage::release_cache() {
    return conn_.execute_batch("PRAGMA shrink_memory;");
}

// Inserts the key, or overwrites its value when it already exists.
Status Storage::set_meta(std::string_view key, std::string_view value) {
    return run(
        "INSERT INTO db_meta (key, value) VALUES (?1, ?2) "
        "ON CONFLICT(key) DO UPDATE SET value = excluded.value",
        key, value);
}

Result<bool> Storage::table_has_column(const char* table, const char* column) {
    auto found =
        query_int("SELECT COUNT(*) > 0 FROM pragma_table_info(?1) WHERE name = ?2", table, column);
    if (!found.ok()) return found.error();
    return found.value() != 0;
}

// type is matched against sqlite_master's type column, such as "table" or "index".
Result<bool> Storage::schema_object_exists(const char* type, const char* name) {
    auto found = query_int("SELECT COUNT(*) > 0 FROM sqlite_master WHERE type = ?1 AND name = ?2",
                           type, name);
    if (!found.ok()) return found.error();
    return found.value() != 0;
}

Status Storage::init_schema() {
    // 1. Tables and plain indexes.
    if (auto s = conn_.execute_batch(kSchemaBatch); !s.ok()) return s;

    // 2. A table from before the primary marks gets the column (default 1)...
    auto had_primary = table_has_column("tavodict_words", "is_primary");
    if (!had_primary.ok()) return had_primary.error();
    // A missing column means the table predates the marks; existing rows get is_primary 1 from the
    // column default.
    if (!had_primary.value()) {
        auto added = conn_.execute_batch(
            "ALTER TABLE tavodict_words ADD COLUMN is_primary INTEGER DEFAULT 1;");
        if (!added.ok()) return added;
    }

    // 3. ...and then its marks, even when an earlier run claims to have computed them.
    auto polyphone_flag = get_meta(kFlagPolyphone);
    if (!polyphone_flag.ok()) return polyphone_flag.error();
    // had_primary being false forces a refresh even when kFlagPolyphone is already present,
    // because the new column holds only defaults.
    if (!had_primary.value() || !polyphone_flag->has_value()) {
        auto refreshed = refresh_polyphone_marks();
        if (!refreshed.ok()) return refreshed.error();
        if (auto s = set_meta(kFlagPolyphone, "1"); !s.ok()) return s;
    }

    // 4. Legacy translation columns: rebuild the table without them. The rebuild and its flag are
    // one transaction, so an interrupted rebuild never strands the rows in the scratch table.
    auto dropped_flag = get_meta(kFlagTranslateDropped);
    if (!dropped_flag.ok()) return dropped_flag.error();
    if (!dropped_flag->has_value()) {
        auto legacy = query_int(
            "SELECT COUNT(*) > 0 FROM pragma_table_info('tavodict_words') "
            "WHERE name IN ('traditional', 'pinyin_tones', 'english')");
        if (!legacy.ok()) return legacy.error();
        // The legacy check runs before the transaction. The rebuild, its lexicon_image delete and
        // the flag then commit together or not at all.
        auto tx = sqlite::Transaction::begin(conn_);
        if (!tx.ok()) return tx.error();
        if (legacy.value() != 0) {
            if (auto s = conn_.execute_batch(kRebuildTavodictBatch); !s.ok()) return s;
        }
        if (auto s = set_meta(kFlagTranslateDropped, "1"); !s.ok()) return s;
        if (auto s = tx->commit(); !s.ok()) return s;
    }

    // 5. Legacy trigram table.
    auto bigram_flag = get_meta(kFlagBigram);
    if (!bigram_flag.ok()) return bigram_flag.error();
    if (!bigram_flag->has_value()) {
        auto trigrams = schema_object_exists("table", "user_trigram_counts");
        if (!trigrams.ok()) return trigrams.error();
        if (trigrams.value()) {
            if (auto s = conn_.execute_batch("DROP TABLE user_trigram_counts"); !s.ok()) return s;
        }
        if (auto s = set_meta(kFlagBigram, "1"); !s.ok()) return s;
    }

    // 6. One row per (word, reading), enforced by the unique index from then on.
    auto unique = schema_object_exists("index", "idx_tavodict_unique");
    if (!unique.ok()) return unique.error();
    // Once kFlagUnique is set, only the index is created here. For one word and reading with rows
    // (id 3, freq 5), (id 7, freq 9) and (id 9, freq 9), the duplicate delete keeps id 7: highest
    // freq first, then lowest id.
    if (!unique.value()) {
        auto unique_flag = get_meta(kFlagUnique);
        if (!unique_flag.ok()) return unique_flag.error();
        if (!unique_flag->has_value()) {
            if (auto s = conn_.execute_batch(kDeleteDuplicatesSql); !s.ok()) return s;
            if (auto s = set_meta(kFlagUnique, "1"); !s.ok()) return s;
        }
        if (auto s = conn_.execute_batch(kCreateUniqueIndexSql); !s.ok()) return s;
    }

    // 7. Single ASCII letters in the system dictionary.
    if (auto s = clean_up_letters(kFlagTavodictLetters,
                                  "DELETE FROM tavodict_words WHERE simplified GLOB '[A-Za-z]' AND "
                                  "length(simplified) = 1",
                                  "条字母脏词条");
        !s.ok()) {
        return s;
    }

    // 8. User words containing ASCII letters.
    if (auto s = cleanup_user_words_letter_dirty_entries(); !s.ok()) return s;

    // 9. Last, as the rebuild above replaces the table and its triggers with it.
    if (auto s = conn_.execute_batch(kLexiconImageTriggers); !s.ok()) return s;
    // Every trigger uses IF NOT EXISTS, so reopening an up-to-date store changes nothing here.
    return conn_.execute_batch(kContentHashTriggers);
}

// GLOB is case-sensitive, hence both letter ranges; any text with an ASCII letter anywhere is
// deleted, including one that mixes letters with other characters.
Status Storage::cleanup_user_words_letter_dirty_entries() {
    return clean_up_letters(kFlagUserWordLetters,
                            "DELETE FROM user_words WHERE text GLOB '*[A-Za-z]*'",
                            "条含字母的脏自造词");
}

// A present flag skips sql entirely, and the flag is set even when nothing was deleted, so each
// cleanup runs once per database. The log line gives the number of deleted rows followed by the
// what text, and nothing is logged when none were deleted.
Status Storage::clean_up_letters(const char* flag, const char* sql, const char* what) {
    auto done_flag = get_meta(flag);
    if (!done_flag.ok()) return done_flag.error();
    if (done_flag->has_value()) return {};
    auto deleted = execute(sql);
    if (!deleted.ok()) return deleted.error();
    if (deleted.value() > 0) {
        std::cerr << "[storage] 清理了 " << deleted.value() << ' ' << what << '\n';
    }
    return set_meta(flag, "1");
}

// Collects every distinct single-character (word, reading) pair before writing anything, so the
// reading query is finished before the UPDATE runs in the transaction. A pair for which
// reading_primary_mark gives no value keeps its stored mark. Returns the sum of the counts that
// execute reports.
Result<std::size_t> Storage::refresh_polyphone_marks() {
    std::vector<std::pair<std::string, std::string>> rows;
    auto read =
        query("SELECT DISTINCT simplified, pinyin FROM tavodict_words WHERE length(simplified) = 1",
              [&](const sqlite::Statement& row) {
                  rows.emplace_back(row.column_text(0), row.column_text(1));
              });
    if (!read.ok()) return read.error();

    auto tx = sqlite::Transaction::begin(conn_);
    if (!tx.ok()) return tx.error();
    std::size_t changed = 0;
    {
        auto stmt = conn_.prepare_cached(
            "UPDATE tavodict_words SET is_primary = ?1 "
            "WHERE simplified = ?2 AND pinyin = ?3 AND length(simplified) = 1");
        if (!stmt.ok()) return stmt.error();
        for (const auto& [word, pinyin] : rows) {
            auto mark = reading_primary_mark(word, pinyin);
            if (!mark.has_value()) continue;
            auto bound = (*stmt)->bind_all(*mark, word, pinyin);
            if (!bound.ok()) return bound.error();
            auto done = (*stmt)->execute();
            if (!done.ok()) return done.error();
            // execute rewinds the statement with its bindings kept, so the next bind_all replaces
            // all three.
            changed += static_cast<std::size_t>(done.value());
        }
    }
    // Any early return above leaves tx to roll back, so the marks change all together or not at
    // all.
    if (auto s = tx->commit(); !s.ok()) return s.error();
    return changed;
}

}  // namespace tavo::core
