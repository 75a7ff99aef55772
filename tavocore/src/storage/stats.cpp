/*
 * Reads and writes Storage's learned-statistics and blacklist tables through its query, run and
 * write_batch helpers. The load_ methods turn each table into in-memory rows, passing every stored
 * count through stored_count so that negative or oversized values land in the unsigned 32-bit
 * range. The replace_ methods give write_batch three things: a whole-table DELETE, a keyed upsert
 * and a binder, and every row written gets one timestamp. write_learned applies one flush of
 * learned changes in a single immediate transaction: user word deletes, then upserts, then count
 * scaling, then per-table count deltas. Its SQL clamping mirrors stored_count.
 */
#include "storage/stats.h"

#include "storage/storage.h"

namespace tavo::core {

// The set is ordered by TextLess, so of two texts it treats as equal only the first one read is
// kept.
Result<std::set<std::string, TextLess>> Storage::load_blacklist() {
    std::set<std::string, TextLess> texts;
    auto status = query("SELECT text FROM user_blacklist",
                        [&](const sqlite::Statement& row) { texts.insert(row.column_text(0)); });
    // A failed query throws away any rows the callback already collected; the Error converts to
    // the Result's error state.
    if (!status.ok()) return status.error();
    return texts;
}

Result<std::vector<CountRow>> Storage::load_counts() {
    std::vector<CountRow> rows;
    auto status = query("SELECT text, count FROM user_counts", [&](const sqlite::Statement& row) {
        // stored_count maps a negative stored value to 0 and one above 4294967295 to that maximum,
        // so a stored -3 reads as 0.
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
            // The (text, pinyin) primary key keeps keys unique, so this assignment never
            // overwrites an earlier row.
            counts[{row.column_text(0), row.column_text(1)}] = stored_count(row.column_int64(2));
        });
    if (!status.ok()) return status.error();
    return counts;
}

Result<PairCountMap> Storage::load_input_mappings() {
    PairCountMap counts;
    auto status = query(
        "SELECT input, text, count FROM user_input_mappings", [&](const sqlite::Statement& row) {
            // The key order is (input, text), the reverse of the text-first order in
            // load_pinyin_counts, though both return a PairCountMap.
            counts[{row.column_text(0), row.column_text(1)}] = stored_count(row.column_int64(2));
        });
    if (!status.ok()) return status.error();
    return counts;
}

// Adding a text that is already listed keeps its row and only refreshes updated_at, so a repeated
// add never fails on the primary key.
Status Storage::add_to_blacklist(std::string_view text) {
    return run(
        "INSERT INTO user_blacklist (text, updated_at) VALUES (?1, ?2) "
        "ON CONFLICT(text) DO UPDATE SET updated_at = excluded.updated_at",
        text, now_seconds());
}

// Removing a text that is not listed deletes nothing and is not an error.
Status Storage::remove_from_blacklist(std::string_view text) {
    return run("DELETE FROM user_blacklist WHERE text = ?1", text);
}

// Clears every input that maps to this text, whatever the input.
Status Storage::delete_input_mappings_for_text(std::string_view text) {
    return run("DELETE FROM user_input_mappings WHERE text = ?1", text);
}

// now is taken once, so every row written by this call shares one updated_at. The first statement
// empties user_counts. The upsert's ON CONFLICT clause means a text repeated in rows overwrites
// the earlier insert instead of failing on the primary key.
Result<std::size_t> Storage::replace_counts(std::span<const CountRow> rows) {
    const double now = now_seconds();
    return write_batch("DELETE FROM user_counts",
                       "INSERT INTO user_counts (text, count, updated_at) VALUES (?1, ?2, ?3) "
                       "ON CONFLICT(text) DO UPDATE SET count = excluded.count, "
                       "updated_at = excluded.updated_at",
                       rows, [now](sqlite::Statement& stmt, const CountRow& row) {
                           // Binds ?1 as text, ?2 (the uint32 count) as a 64-bit integer and ?3
                           // (now) as a real.
                           return stmt.bind_all(row.text, row.count, now);
                       });
}

// Same pattern as replace_counts, keyed on (prev, text).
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

namespace tavo::core {
namespace {

// A stored count read into the unsigned 32-bit range, as `stored_count` reads it.
#define TAVO_CLAMPED(x) "MIN(MAX(" x ", 0), 4294967295)"

// 7/8 of a count rounded to nearest, never below 1: the scaling memory gets before a flush.
#define TAVO_SCALED "MAX(1, (" TAVO_CLAMPED("count") " * 7 + 4) / 8)"

// Holds a count table's upsert and delete so that write_learned can drive all four tables with one
// loop. pair_key says whether row.second is bound as the second key column.
struct CountTable {
    const char* add;    // ?1, ?2 key columns (only ?1 for one), then delta and time
    const char* erase;  // the key columns
    bool pair_key;
};

// The stored count is clamped before the delta is added, and the sum is clamped again. A stored
// 4294967290 plus a delta of 10 gives 4294967300, which is stored as 4294967295. A stored 3 plus a
// delta of -5 gives 0 and the row stays, since only erase deletes. A new row with a negative delta
// starts at 0.
constexpr CountTable kCounts{
    "INSERT INTO user_counts (text, count, updated_at) VALUES (?1, " TAVO_CLAMPED("?2") ", ?3) "
    "ON CONFLICT(text) DO UPDATE SET count = " TAVO_CLAMPED(TAVO_CLAMPED("count") " + ?2") ", "
    "updated_at = ?3",
    "DELETE FROM user_counts WHERE text = ?1", false};
// Parameters shift by one against kCounts: with a two-column key, ?3 is the delta and ?4 the time.
constexpr CountTable kPinyinCounts{
    "INSERT INTO user_pinyin_counts (text, pinyin, count, updated_at) "
    "VALUES (?1, ?2, " TAVO_CLAMPED("?3") ", ?4) ON CONFLICT(text, pinyin) DO UPDATE SET "
    "count = " TAVO_CLAMPED(TAVO_CLAMPED("count") " + ?3") ", updated_at = ?4",
    "DELETE FROM user_pinyin_counts WHERE text = ?1 AND pinyin = ?2", true};
constexpr CountTable kBigrams{
    "INSERT INTO user_bigram_counts (prev, text, count, updated_at) "
    "VALUES (?1, ?2, " TAVO_CLAMPED("?3") ", ?4) ON CONFLICT(prev, text) DO UPDATE SET "
    "count = " TAVO_CLAMPED(TAVO_CLAMPED("count") " + ?3") ", updated_at = ?4",
    "DELETE FROM user_bigram_counts WHERE prev = ?1 AND text = ?2", true};
constexpr CountTable kInputMappings{
    "INSERT INTO user_input_mappings (input, text, count, updated_at) "
    "VALUES (?1, ?2, " TAVO_CLAMPED("?3") ", ?4) ON CONFLICT(input, text) DO UPDATE SET "
    "count = " TAVO_CLAMPED(TAVO_CLAMPED("count") " + ?3") ", updated_at = ?4",
    "DELETE FROM user_input_mappings WHERE input = ?1 AND text = ?2", true};

// Bigram counts are never scaled.
constexpr const char* kScaleBatch = "UPDATE user_counts SET count = " TAVO_SCALED
                                    ";"
                                    "UPDATE user_pinyin_counts SET count = " TAVO_SCALED
                                    ";"
                                    "UPDATE user_input_mappings SET count = " TAVO_SCALED ";";

#undef TAVO_SCALED
#undef TAVO_CLAMPED

}  // namespace

// The immediate transaction takes the write lock before anything is read or written. Any early
// return leaves tx to roll back in its destructor, so a failed flush changes nothing.
Status Storage::write_learned(const LearnedChanges& changes) {
    auto tx = sqlite::Transaction::begin_immediate(conn_);
    if (!tx.ok()) return tx.error();
    // One timestamp covers every row of this flush; a new user word gets it as both created_at and
    // updated_at.
    const double now = now_seconds();
    // Deletes run before upserts, so a text in both lists ends up present with the upserted
    // values.
    for (const std::string& text : changes.user_word_deletes) {
        if (auto s = run("DELETE FROM user_words WHERE text = ?1", text); !s.ok()) return s;
    }
    for (const UserWordRow& row : changes.user_word_upserts) {
        auto s = run(
            "INSERT INTO user_words (text, pinyin, user_freq, created_at, updated_at) "
            "VALUES (?1, ?2, ?3, ?4, ?4) ON CONFLICT(text) DO UPDATE SET pinyin = excluded.pinyin, "
            "user_freq = excluded.user_freq, updated_at = excluded.updated_at",
            row.text, row.pinyin, row.user_freq, now);
        if (!s.ok()) return s;
    }
    // Each pass scales user_counts, user_pinyin_counts and user_input_mappings to 7/8, rounded, at
    // least 1. With scales = 2, a count of 10 becomes (70+4)/8 = 9, then (63+4)/8 = 8, and a count
    // of 0 becomes 1. Scaling comes before the deltas below, so this flush's own increments are
    // not scaled.
    for (std::uint32_t i = 0; i < changes.scales; ++i) {
        if (auto s = conn_.execute_batch(kScaleBatch); !s.ok()) return s;
    }
    // With a single-column key only row.first is bound and row.second is ignored. The first
    // failing row stops the loop and its status is returned.
    const auto apply = [&](const CountTable& table, const std::vector<CountChange>& rows) {
        for (const CountChange& row : rows) {
            Status s;
            if (row.erase) {
                s = table.pair_key ? run(table.erase, row.first, row.second)
                                   : run(table.erase, row.first);
            } else {
                s = table.pair_key ? run(table.add, row.first, row.second, row.delta, now)
                                   : run(table.add, row.first, row.delta, now);
            }
            if (!s.ok()) return s;
        }
        return Status();
    };
    // Tables are applied in a fixed order; the first error skips the rest and leaves the whole
    // flush to roll back.
    if (auto s = apply(kCounts, changes.counts); !s.ok()) return s;
    if (auto s = apply(kPinyinCounts, changes.pinyin_counts); !s.ok()) return s;
    if (auto s = apply(kBigrams, changes.bigrams); !s.ok()) return s;
    if (auto s = apply(kInputMappings, changes.input_mappings); !s.ok()) return s;
    // Only a successful commit keeps the changes; if it fails, tx still rolls back when it is
    // destroyed.
    return tx->commit();
}

}  // namespace tavo::core
