#include "storage/stats.h"

#include "storage/storage.h"

namespace tavo::core {

Result<std::set<std::string>> Storage::load_blacklist() {
    std::set<std::string> texts;
    auto status = query("SELECT text FROM user_blacklist",
                        [&](const sqlite::Statement& row) { texts.insert(row.column_text(0)); });
    if (!status.ok()) return status.error();
    return texts;
}

Result<std::vector<CountRow>> Storage::load_counts() {
    std::vector<CountRow> rows;
    auto status = query("SELECT text, count FROM user_counts", [&](const sqlite::Statement& row) {
        rows.push_back({row.column_text(0), stored_count(row.column_int64(1))});
    });
    if (!status.ok()) return status.error();
    return rows;
}

Result<std::vector<BigramRow>> Storage::load_bigram_counts() {
    std::vector<BigramRow> rows;
    auto status = query("SELECT prev, text, count FROM user_bigram_counts", [&](const sqlite::
                                                                                    Statement&
                                                                                        row) {
        rows.push_back({row.column_text(0), row.column_text(1), stored_count(row.column_int64(2))});
    });
    if (!status.ok()) return status.error();
    return rows;
}

Result<PairCountMap> Storage::load_pinyin_counts() {
    PairCountMap counts;
    auto status = query(
        "SELECT text, pinyin, count FROM user_pinyin_counts", [&](const sqlite::Statement& row) {
            counts[{row.column_text(0), row.column_text(1)}] = stored_count(row.column_int64(2));
        });
    if (!status.ok()) return status.error();
    return counts;
}

Result<PairCountMap> Storage::load_input_mappings() {
    PairCountMap counts;
    auto status = query(
        "SELECT input, text, count FROM user_input_mappings", [&](const sqlite::Statement& row) {
            counts[{row.column_text(0), row.column_text(1)}] = stored_count(row.column_int64(2));
        });
    if (!status.ok()) return status.error();
    return counts;
}

Status Storage::add_to_blacklist(std::string_view text) {
    return run(
        "INSERT INTO user_blacklist (text, updated_at) VALUES (?1, ?2) "
        "ON CONFLICT(text) DO UPDATE SET updated_at = excluded.updated_at",
        text, now_seconds());
}

Status Storage::remove_from_blacklist(std::string_view text) {
    return run("DELETE FROM user_blacklist WHERE text = ?1", text);
}

Status Storage::delete_input_mappings_for_text(std::string_view text) {
    return run("DELETE FROM user_input_mappings WHERE text = ?1", text);
}

Result<std::size_t> Storage::replace_counts(std::span<const CountRow> rows) {
    const double now = now_seconds();
    return write_batch("DELETE FROM user_counts",
                       "INSERT INTO user_counts (text, count, updated_at) VALUES (?1, ?2, ?3) "
                       "ON CONFLICT(text) DO UPDATE SET count = excluded.count, "
                       "updated_at = excluded.updated_at",
                       rows, [now](sqlite::Statement& stmt, const CountRow& row) {
                           return stmt.bind_all(row.text, row.count, now);
                       });
}

Result<std::size_t> Storage::replace_bigram_counts(std::span<const BigramRow> rows) {
    const double now = now_seconds();
    return write_batch(
        "DELETE FROM user_bigram_counts",
        "INSERT INTO user_bigram_counts (prev, text, count, updated_at) VALUES (?1, ?2, ?3, ?4) "
        "ON CONFLICT(prev, text) DO UPDATE SET count = excluded.count, "
        "updated_at = excluded.updated_at",
        rows, [now](sqlite::Statement& stmt, const BigramRow& row) {
            return stmt.bind_all(row.prev, row.text, row.count, now);
        });
}

Result<std::size_t> Storage::replace_pinyin_counts(std::span<const PinyinCountRow> rows) {
    const double now = now_seconds();
    return write_batch(
        "DELETE FROM user_pinyin_counts",
        "INSERT INTO user_pinyin_counts (text, pinyin, count, updated_at) VALUES (?1, ?2, ?3, ?4) "
        "ON CONFLICT(text, pinyin) DO UPDATE SET count = excluded.count, "
        "updated_at = excluded.updated_at",
        rows, [now](sqlite::Statement& stmt, const PinyinCountRow& row) {
            return stmt.bind_all(row.text, row.pinyin, row.count, now);
        });
}

Result<std::size_t> Storage::replace_input_mappings(std::span<const InputMappingRow> rows) {
    const double now = now_seconds();
    return write_batch(
        "DELETE FROM user_input_mappings",
        "INSERT INTO user_input_mappings (input, text, count, updated_at) VALUES (?1, ?2, ?3, ?4) "
        "ON CONFLICT(input, text) DO UPDATE SET count = excluded.count, "
        "updated_at = excluded.updated_at",
        rows, [now](sqlite::Statement& stmt, const InputMappingRow& row) {
            return stmt.bind_all(row.input, row.text, row.count, now);
        });
}

}  // namespace tavo::core
