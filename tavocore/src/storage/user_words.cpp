/*
 * Storage methods for the user_words table: reading it back as rows or as a text-to-count map,
 * tidying it when the store opens, and writing deletes, upserts and imports. Every batch write
 * goes through write_batch, whose first argument is a statement run before the rows, or nullptr
 * for none. ON CONFLICT(text) needs text to be unique in the table, so each text has one row.
 * Upserts replace a row's reading and count, while imports add the incoming count to the stored
 * one.
 */
#include "storage/user_words.h"

#include "storage/storage.h"

namespace tavo::core {

Result<std::vector<UserWordRow>> Storage::load_user_words() {
    std::vector<UserWordRow> rows;
    // There is no ORDER BY, so rows come in whatever order SQLite returns them.
    auto status = query("SELECT text, pinyin, user_freq FROM user_words", [&](const sqlite::
                                                                                  Statement& row) {
        rows.push_back({row.column_text(0), row.column_text(1), stored_count(row.column_int64(2))});
    });
    if (!status.ok()) return status.error();
    return rows;
}

Result<std::unordered_map<std::string, std::uint32_t>> Storage::load_user_freq() {
    std::unordered_map<std::string, std::uint32_t> counts;
    auto status =
        query("SELECT text, user_freq FROM user_words", [&](const sqlite::Statement& row) {
            counts[row.column_text(0)] = stored_count(row.column_int64(1));
        });
    if (!status.ok()) return status.error();
    return counts;
}

Result<std::size_t> Storage::cleanup_single_char_user_words() {
    // SQLite's length() counts the characters of a text value, so this removes one-character words
    // whatever their byte length.
    auto deleted = execute("DELETE FROM user_words WHERE length(text) = 1");
    if (!deleted.ok()) return deleted.error();
    return static_cast<std::size_t>(deleted.value());
}

Status Storage::backfill_user_pinyin_from_tavodict() {
    // Only multi-character words without a reading get one, and only when the dictionary has the
    // word. The EXISTS test keeps the subquery from writing NULL for words it lacks. LIMIT 1
    // without ORDER BY takes any one of several readings.
    return run(R"sql(
        UPDATE user_words SET pinyin = (
            SELECT tavodict_words.pinyin FROM tavodict_words
            WHERE tavodict_words.simplified = user_words.text LIMIT 1 )
        WHERE pinyin = '' AND length(text) > 1 AND EXISTS (
            SELECT 1 FROM tavodict_words WHERE tavodict_words.simplified = user_words.text ))sql");
}

Status Storage::clean_up_user_words_at_open() {
    // A read-only check of the same conditions the two steps act on, so a store that needs neither
    // opens without a write transaction.
    auto needed = query_int(R"sql(
        SELECT EXISTS (SELECT 1 FROM user_words WHERE length(text) = 1)
            OR EXISTS (SELECT 1 FROM user_words WHERE pinyin = '' AND length(text) > 1
                       AND EXISTS (SELECT 1 FROM tavodict_words
                                   WHERE tavodict_words.simplified = user_words.text)))sql");
    if (!needed.ok()) return needed.error();
    if (needed.value() == 0) return {};
    // Both steps share one immediate transaction, and an error returns before commit.
    auto tx = sqlite::Transaction::begin_immediate(conn_);
    if (!tx.ok()) return tx.error();
    if (auto done = cleanup_single_char_user_words(); !done.ok()) return done.error();
    if (auto done = backfill_user_pinyin_from_tavodict(); !done.ok()) return done;
    return tx->commit();
}

Status Storage::clear_user_words() {
    return run("DELETE FROM user_words");
}

Status Storage::delete_user_words_batch(std::span<const std::string> texts) {
    if (texts.empty()) return {};
    auto done = write_batch(
        nullptr, "DELETE FROM user_words WHERE text = ?1", texts,
        [](sqlite::Statement& stmt, const std::string& text) { return stmt.bind_all(text); });
    if (!done.ok()) return done.error();
    return {};
}

Status Storage::upsert_user_words_batch(std::span<const UserWordRow> rows) {
    if (rows.empty()) return {};
    // One timestamp serves the whole batch. On conflict the reading and count are overwritten, and
    // created_at is kept.
    const double now = now_seconds();
    auto done = write_batch(
        nullptr,
        "INSERT INTO user_words (text, pinyin, user_freq, created_at, updated_at) "
        "VALUES (?1, ?2, ?3, ?4, ?4) ON CONFLICT(text) DO UPDATE SET pinyin = excluded.pinyin, "
        "user_freq = excluded.user_freq, updated_at = excluded.updated_at",
        rows, [now](sqlite::Statement& stmt, const UserWordRow& row) {
            return stmt.bind_all(row.text, row.pinyin, row.user_freq, now);
        });
    if (!done.ok()) return done.error();
    return {};
}

Status Storage::upsert_user_freq_batch(std::span<const UserWordRow> rows) {
    if (rows.empty()) return {};
    // Delegates to the merging import, so counts add to the stored ones: a stored 3 and an
    // incoming 2 give 5, and the stored reading stays.
    return import_user_words(rows, true);
}

Status Storage::import_user_words(std::span<const UserWordRow> rows, bool merge) {
    // Replacing empties the table in the same transaction, so a failed import keeps the old words.
    const double now = now_seconds();
    // On conflict only the count, by addition, and updated_at change. When replacing, the emptied
    // table conflicts only on texts repeated within rows, which then add up: two rows for one text
    // with 2 and 3 store 5.
    auto done =
        write_batch(merge ? nullptr : "DELETE FROM user_words",
                    "INSERT INTO user_words (text, pinyin, user_freq, created_at, updated_at) "
                    "VALUES (?1, ?2, ?3, ?4, ?4) "
                    "ON CONFLICT(text) DO UPDATE SET user_freq = user_freq + ?3, updated_at = ?4",
                    rows, [now](sqlite::Statement& stmt, const UserWordRow& row) {
                        return stmt.bind_all(row.text, row.pinyin, row.user_freq, now);
                    });
    if (!done.ok()) return done.error();
    return {};
}

}  // namespace tavo::core
