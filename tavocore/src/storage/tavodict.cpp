/*
 * Implements the system dictionary side of Storage: counting and paged listing under a literal
 * filter, single-row edits, streaming rows to the tries with frequencies unscrambled and bounded,
 * the stored lexicon image, the one-time frequency flattening, a SipHash content hash that decides
 * whether the built-in seed must be synced, the unscrambling rewrite, and text export and import.
 * Multi-row writes first read what they need, then do every write in one transaction, so any
 * failure leaves the table as it was. Flattening waits until a sync hash is in db_meta, which
 * tavodict_sync_needed or record_tavodict_sync writes. The seed is read through its own read-only
 * Storage, opened and closed inside the call.
 */
#include "storage/tavodict.h"

#include <array>
#include <cstdio>
#include <iostream>
#include <limits>
#include <utility>

#include "lexicon/char_freq.h"
#include "storage/scramble.h"
#include "storage/siphash.h"
#include "storage/storage.h"
#include "storage/tsv.h"
#include "text/text_util.h"
#include "text/utf8.h"

namespace tavo::core {

namespace {

// db_meta key whose value "1" tells ensure_freq_flattened that the rewrite has already been
// committed.
constexpr const char* kFlagFlattened = "freq_flattened_v1";
// db_meta key holding the seed's content hash as of the last recorded sync; while it is absent,
// flattening does not run.
constexpr const char* kSyncHashKey = "tavodict_sync_hash";

// Page bounds arrive unsigned; SQLite would read a value beyond the signed range as negative
// (no limit, no offset), which is the opposite of what was asked.
std::int64_t page_bound(std::uint64_t value) {
    // For example, 2^64−1 becomes INT64_MAX, which still means "no practical limit" instead of
    // turning negative.
    constexpr auto kMax = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    return static_cast<std::int64_t>(value > kMax ? kMax : value);
}

// is_primary as read from the table: only an integer 0 means secondary.
bool read_primary_mark(const sqlite::Statement& row, int column) {
    // A NULL or text value counts as primary, so only rows explicitly marked with integer 0 are
    // secondary.
    return row.column_type(column) != SQLITE_INTEGER || row.column_int64(column) != 0;
}

// A stored frequency made ready for the tries: clamped, unscrambled if need be, bounded.
std::uint32_t readable_freq(std::int64_t stored, bool scrambled, std::string_view word,
                            std::string_view pinyin) {
    // Clamped to 32 bits first because scramble_freq works on a uint32. Unscrambling is keyed by
    // the word and reading, and plausible_freq bounds the result last.
    std::uint32_t freq = stored_count(stored);
    if (scrambled) freq = obfuscate::scramble_freq(freq, word, pinyin);
    return plausible_freq(freq);
}

// Returns the first token that split_unicode_space yields, or an empty view when the text is empty
// or all space.
std::string_view first_token(std::string_view text) {
    const auto tokens = split_unicode_space(text);
    return tokens.empty() ? std::string_view() : tokens.front();
}

// The content hash of the seed database at `path`; none when it cannot be opened, which the sync
// treats as "no seed".
Result<std::optional<std::string>> seed_content_hash(const std::string& path) {
    // A seed that cannot be opened yields an empty optional, not an error. Only a failed hash of
    // an opened seed is reported as an error.
    auto seed = Storage::open_readonly(path);
    if (!seed.ok()) return std::optional<std::string>();
    // Uses the seed's kept hash when it has one, so the seed's rows are read only when no hash is
    // kept.
    auto hash = seed->kept_tavodict_content_hash();
    if (!hash.ok()) return hash.error();
    return std::optional<std::string>(std::move(hash.value()));
}

}  // namespace

// Tiers are tried top-down, and the first threshold reached wins: 9500→500, 3000→300, 1500→200,
// 42→100. A negative value reaches none of them and falls to the last line.
std::int64_t flattened_freq(std::int64_t freq) {
    static constexpr std::array<std::pair<std::int64_t, std::int64_t>, 4> kTiers = {
        {{9000, 500}, {3000, 300}, {1000, 200}, {0, 100}}};
    for (const auto& [threshold, value] : kTiers) {
        if (freq >= threshold) return value;
    }
    return kTiers.back().second;  // negative frequencies count as 0
}

// The filter is wrapped in % and every \, % and _ gets a backslash, so under ESCAPE '\' they match
// literally. For example, "a_b" becomes "%a\_b%", and an empty filter becomes "%%".
std::string like_pattern(std::string_view filter) {
    std::string pattern = "%";
    for (char c : filter) {
        if (c == '\\' || c == '%' || c == '_') pattern += '\\';
        pattern += c;
    }
    pattern += '%';
    return pattern;
}

// Returns nullopt when the word is empty or not valid UTF-8, or the reading has no token.
// Otherwise is_primary_reading decides from the word's first character and the reading's first
// token, so "zhong guo" is judged by "zhong".
std::optional<bool> reading_primary_mark(std::string_view word, std::string_view pinyin) {
    if (word.empty() || !utf8::is_valid(word)) return std::nullopt;
    std::string_view token = first_token(pinyin);
    if (token.empty()) return std::nullopt;
    return is_primary_reading(utf8::first_char(word), token);
}

// ---- counting and listing

Result<std::int64_t> Storage::tavodict_count() {
    return query_int("SELECT COUNT(*) FROM tavodict_words");
}

Result<std::int64_t> Storage::tavodict_count_filtered(std::optional<std::string_view> filter) {
    if (!filter.has_value()) return tavodict_count();
    // ?1 is bound once and used for both columns, so a row counts when either its word or its
    // reading contains the filter.
    return query_int(
        "SELECT COUNT(*) FROM tavodict_words "
        "WHERE simplified LIKE ?1 ESCAPE '\\' OR pinyin LIKE ?1 ESCAPE '\\'",
        like_pattern(*filter));
}

Result<std::vector<TavoDictWord>> Storage::list_tavodict_words(
    std::optional<std::string_view> filter, std::uint64_t limit, std::uint64_t offset) {
    std::vector<TavoDictWord> words;
    auto on_row = [&](const sqlite::Statement& row) {
        words.push_back({row.column_text(0), row.column_text(1), row.column_int64(2),
                         read_primary_mark(row, 3)});
    };
    // Both branches sort by descending freq. Rows with equal freq have no defined order in SQL, so
    // pages may shift between calls.
    auto status = filter.has_value()
                      ? query(
                            "SELECT simplified, pinyin, freq, is_primary FROM tavodict_words "
                            "WHERE simplified LIKE ?1 ESCAPE '\\' OR pinyin LIKE ?1 ESCAPE '\\' "
                            "ORDER BY freq DESC LIMIT ?2 OFFSET ?3",
                            on_row, like_pattern(*filter), page_bound(limit), page_bound(offset))
                      : query(
                            "SELECT simplified, pinyin, freq, is_primary FROM tavodict_words "
                            "ORDER BY freq DESC LIMIT ?1 OFFSET ?2",
                            on_row, page_bound(limit), page_bound(offset));
    if (!status.ok()) return status.error();
    return words;
}

// ---- single-word administration

Status Storage::add_tavodict_word(const TavoDictWord& word) {
    // Delete and insert together: a failed insert must not lose the row it was replacing.
    auto tx = sqlite::Transaction::begin(conn_);
    if (!tx.ok()) return tx.error();
    // replace_tavodict_row opens no transaction of its own; the one here makes its delete and
    // insert commit or roll back together.
    if (auto done = replace_tavodict_row(word); !done.ok()) return done.error();
    return tx->commit();
}

// Matches on the (simplified, pinyin) pair. Without an enclosing transaction, a failed insert
// would leave the old row deleted.
Status Storage::replace_tavodict_row(const TavoDictWord& word) {
    if (auto done = run("DELETE FROM tavodict_words WHERE simplified = ?1 AND pinyin = ?2",
                        word.simplified, word.pinyin);
        !done.ok()) {
        return done.error();
    }
    return run(
        "INSERT INTO tavodict_words (simplified, pinyin, freq, is_primary) VALUES (?1, ?2, ?3, ?4)",
        word.simplified, word.pinyin, word.freq, word.is_primary);
}

Status Storage::update_tavodict_word(std::string_view old_word, std::string_view old_pinyin,
                                     const TavoDictWord& word) {
    // run drops the changed-row count, which is why an old pair that matches nothing still returns
    // success.
    return run(
        "UPDATE tavodict_words SET simplified = ?1, pinyin = ?2, freq = ?3, is_primary = ?4 "
        "WHERE simplified = ?5 AND pinyin = ?6",
        word.simplified, word.pinyin, word.freq, word.is_primary, old_word, old_pinyin);
}

Status Storage::delete_tavodict_word(std::string_view word, std::string_view pinyin) {
    return run("DELETE FROM tavodict_words WHERE simplified = ?1 AND pinyin = ?2", word, pinyin);
}

Status Storage::delete_tavodict_words_by_text(std::string_view text) {
    // Matches on the word alone, so every reading of it goes.
    return run("DELETE FROM tavodict_words WHERE simplified = ?1", text);
}

// ---- reading for the tries

Result<bool> Storage::is_scrambled() {
    auto marker = get_meta(obfuscate::scramble_marker_key());
    if (!marker.ok()) return marker.error();
    // Scrambled only when db_meta holds the marker key with exactly the marker value; a missing
    // key or any other value reads as plain.
    return marker->has_value() && **marker == obfuscate::scramble_marker_value();
}

Status Storage::each_trie_row(const std::function<void(const TrieRow&)>& on_row) {
    // Read once before the query and reused for every row.
    auto scrambled = is_scrambled();
    if (!scrambled.ok()) return scrambled.error();
    return query(
        "SELECT pinyin, simplified, freq, is_primary FROM tavodict_words ORDER BY freq DESC",
        [&](const sqlite::Statement& row) {
            // TrieRow holds views into the current result row, so on_row must copy anything it
            // keeps past its call.
            TrieRow out{row.column_view(0), row.column_view(1), 0, read_primary_mark(row, 3)};
            // Filled in after construction because unscrambling is keyed by out.word and
            // out.pinyin, which must already be set.
            out.freq = readable_freq(row.column_int64(2), scrambled.value(), out.word, out.pinyin);
            on_row(out);
        });
}

// ---- the lexicon image

Status Storage::read_lexicon_image(const std::function<void(sqlite::BlobReader&)>& on_image) {
    // Checked first so that a missing image is a success in which on_image is never called.
    auto present = query_int("SELECT COUNT(*) FROM lexicon_image WHERE id = 1");
    if (!present.ok()) return present.error();
    if (present.value() == 0) return {};
    return conn_.read_blob("lexicon_image", "data", 1, on_image);
}

Status Storage::write_lexicon_image(std::string_view image) {
    auto stmt =
        conn_.prepare_cached("INSERT OR REPLACE INTO lexicon_image (id, data) VALUES (1, ?1)");
    if (!stmt.ok()) return stmt.error();
    if (auto bound = (*stmt)->bind_all(sqlite::Blob{image}); !bound.ok()) return bound;
    auto done = (*stmt)->execute();
    if (!done.ok()) return done.error();
    return {};
}

Status Storage::in_one_transaction(const std::function<Status()>& work) {
    auto tx = sqlite::Transaction::begin(conn_);
    if (!tx.ok()) return tx.error();
    // Returning before commit leaves tx uncommitted, so everything work wrote rolls back.
    if (auto done = work(); !done.ok()) return done;
    return tx->commit();
}

// ---- flattening

Result<std::size_t> Storage::ensure_freq_flattened() {
    auto flag = get_meta(kFlagFlattened);
    if (!flag.ok()) return flag.error();
    // Already flattened: 0 rows, and nothing is written.
    if (flag->has_value() && **flag == "1") return std::size_t{0};
    auto synced = get_meta(kSyncHashKey);
    if (!synced.ok()) return synced.error();
    // No sync recorded yet: 0 rows, and the check runs again on a later call.
    if (!synced->has_value()) return std::size_t{0};

    std::vector<std::pair<std::int64_t, std::int64_t>> rows;  // (id, freq)
    // All rows are read into memory before the transaction starts; only their ids and new freq
    // values are written back.
    auto read = query("SELECT id, freq FROM tavodict_words", [&](const sqlite::Statement& row) {
        rows.emplace_back(row.column_int64(0), row.column_int64(1));
    });
    if (!read.ok()) return read.error();

    // The flag is written inside the same transaction: flattening is not idempotent (500 would
    // become 100), so it must never run twice because a separate flag write failed.
    auto tx = sqlite::Transaction::begin(conn_);
    if (!tx.ok()) return tx.error();
    {
        auto stmt = conn_.prepare_cached("UPDATE tavodict_words SET freq = ?2 WHERE id = ?1");
        if (!stmt.ok()) return stmt.error();
        for (const auto& [id, freq] : rows) {
            // For example, (id 7, freq 3200) is written back as freq 300.
            auto bound = (*stmt)->bind_all(id, flattened_freq(freq));
            if (!bound.ok()) return bound.error();
            auto done = (*stmt)->execute();
            if (!done.ok()) return done.error();
        }
    }
    if (auto s = mark_freq_flattened(); !s.ok()) return s.error();
    if (auto s = tx->commit(); !s.ok()) return s.error();
    // Counts every row rewritten, including those whose value was already a tier value.
    return rows.size();
}

Status Storage::mark_freq_flattened() {
    return set_meta(kFlagFlattened, "1");
}

// ---- content hash and built-in sync

Result<std::string> Storage::tavodict_content_hash() {
    // A fixed zero key makes the hash comparable between databases and runs. The ORDER BY makes it
    // independent of insertion order.
    SipHasher13 hasher(0, 0);
    std::uint64_t count = 0;
    auto status =
        query("SELECT simplified, pinyin, freq FROM tavodict_words ORDER BY simplified, pinyin",
              [&](const sqlite::Statement& row) {
                  hasher.write(row.column_text(0));
                  // 0xff never occurs in valid UTF-8, so ("ab", "c") and ("a", "bc") feed
                  // different bytes.
                  hasher.write_u8(0xff);
                  hasher.write(row.column_text(1));
                  hasher.write_u8(0xff);
                  // The stored value is hashed as it is, scrambled or not; a negative value goes
                  // in as its two's-complement bits.
                  hasher.write_u64_le(static_cast<std::uint64_t>(row.column_int64(2)));
                  ++count;
              });
    if (!status.ok()) return status.error();
    // The row count is appended last, after all rows.
    hasher.write_u64_le(count);
    char hex[17];
    // 16 zero-padded lower-case hex digits plus the terminator fill the 17-byte buffer exactly.
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(hasher.finish()));
    return std::string(hex);
}

Status Storage::keep_tavodict_content_hash() {
    auto hash = tavodict_content_hash();
    if (!hash.ok()) return hash.error();
    return set_meta(kKeptContentHashKey, hash.value());
}

Result<std::string> Storage::kept_tavodict_content_hash() {
    // A seed of an older build may have no db_meta table at all; its rows still count.
    auto kept = get_meta(kKeptContentHashKey);
    // A get_meta error, as well as a missing key, falls through to computing the hash from the
    // rows.
    if (kept.ok() && kept->has_value()) return std::move(**kept);
    return tavodict_content_hash();
}

Result<bool> Storage::tavodict_sync_needed(const std::string& seed_path) {
    auto seed_hash = seed_content_hash(seed_path);
    if (!seed_hash.ok()) return seed_hash.error();
    // Without a seed there is nothing to sync.
    if (!seed_hash->has_value()) return false;
    auto recorded = get_meta(kSyncHashKey);
    if (!recorded.ok()) return recorded.error();
    // Once a sync is recorded, any difference from the current seed hash means a sync is needed.
    if (recorded->has_value()) return **recorded != **seed_hash;
    // A database never synced is, on its first start, the copy of the seed: its rows' kept hash,
    // which any change to them drops, then equals the seed's. Recorded as a sync, so that later
    // changes to the rows count as they do after one.
    auto own = get_meta(kKeptContentHashKey);
    if (!own.ok()) return own.error();
    // A missing or different kept hash means the rows are not the seed's copy, so a sync is
    // needed. An equal hash is recorded as the sync.
    if (!own->has_value() || **own != **seed_hash) return true;
    auto kept = set_meta(kSyncHashKey, **seed_hash);
    if (!kept.ok()) return kept.error();
    return false;
}

Status Storage::record_tavodict_sync(const std::string& seed_path) {
    auto seed_hash = seed_content_hash(seed_path);
    if (!seed_hash.ok()) return seed_hash.error();
    // A missing seed records nothing and still succeeds.
    if (!seed_hash->has_value()) return {};
    return set_meta(kSyncHashKey, **seed_hash);
}

Result<std::size_t> Storage::sync_tavodict_from_builtin(const std::string& seed_path) {
    std::vector<TavoDictWord> seed_rows;
    {
        // The seed is read whole and closed before this database is written.
        auto seed = open_readonly(seed_path);
        // Unlike seed_content_hash, a seed that cannot be opened is an error here.
        if (!seed.ok()) return seed.error();
        auto scrambled = seed->is_scrambled();
        if (!scrambled.ok()) return scrambled.error();
        auto read = seed->query(
            "SELECT simplified, pinyin, freq, COALESCE(is_primary, 0) FROM tavodict_words",
            [&](const sqlite::Statement& row) {
                TavoDictWord word{row.column_text(0), row.column_text(1), 0,
                                  row.column_int64(3) != 0};
                // Seed frequencies are unscrambled and bounded, so the rows added here are always
                // plain.
                word.freq = readable_freq(row.column_int64(2), scrambled.value(), word.simplified,
                                          word.pinyin);
                seed_rows.push_back(std::move(word));
            });
        if (!read.ok()) return read.error();
    }

    auto tx = sqlite::Transaction::begin(conn_);
    if (!tx.ok()) return tx.error();
    std::size_t inserted = 0;
    {
        // The unique index makes rows this table already has stay exactly as they are.
        auto stmt = conn_.prepare_cached(
            "INSERT OR IGNORE INTO tavodict_words (simplified, pinyin, freq, is_primary) "
            "VALUES (?1, ?2, ?3, ?4)");
        if (!stmt.ok()) return stmt.error();
        for (const auto& word : seed_rows) {
            auto bound =
                (*stmt)->bind_all(word.simplified, word.pinyin, word.freq, word.is_primary);
            if (!bound.ok()) return bound.error();
            auto done = (*stmt)->execute();
            if (!done.ok()) return done.error();
            // execute returns the rows changed: 1 for an insert, 0 for an ignored duplicate.
            inserted += static_cast<std::size_t>(done.value());
        }
    }
    if (auto s = tx->commit(); !s.ok()) return s.error();
    // The sync is not recorded here; record_tavodict_sync has to be called separately.
    return inserted;
}

// ---- one-time unscrambling

Result<bool> Storage::decrypt_db_if_needed() {
    auto scrambled = is_scrambled();
    if (!scrambled.ok()) return scrambled.error();
    // A plain table returns false and nothing is written.
    if (!scrambled.value()) return false;

    struct Row {
        std::int64_t id;
        std::string word;
        std::string pinyin;
        std::int64_t freq;
    };
    std::vector<Row> rows;
    auto read = query("SELECT id, simplified, pinyin, freq FROM tavodict_words",
                      [&](const sqlite::Statement& row) {
                          rows.push_back({row.column_int64(0), row.column_text(1),
                                          row.column_text(2), row.column_int64(3)});
                      });
    if (!read.ok()) return read.error();

    auto tx = sqlite::Transaction::begin(conn_);
    if (!tx.ok()) return tx.error();
    {
        auto stmt = conn_.prepare_cached("UPDATE tavodict_words SET freq = ?2 WHERE id = ?1");
        if (!stmt.ok()) return stmt.error();
        for (const auto& row : rows) {
            // As in readable_freq, scramble_freq turns the clamped stored value into the plain
            // one.
            auto plain = obfuscate::scramble_freq(stored_count(row.freq), row.word, row.pinyin);
            auto bound = (*stmt)->bind_all(row.id, plain);
            if (!bound.ok()) return bound.error();
            auto done = (*stmt)->execute();
            if (!done.ok()) return done.error();
        }
    }
    // Any value above kPlausibleFreqMax after unscrambling becomes kDamagedFreq. The count of such
    // rows feeds the warning printed after commit.
    auto damaged = execute("UPDATE tavodict_words SET freq = ?1 WHERE freq > ?2", kDamagedFreq,
                           kPlausibleFreqMax);
    if (!damaged.ok()) return damaged.error();
    // The marker is removed in the same transaction as the rewrite, so a committed table reads as
    // plain and is never unscrambled twice.
    auto unmarked = execute("DELETE FROM db_meta WHERE key = ?1", obfuscate::scramble_marker_key());
    if (!unmarked.ok()) return unmarked.error();
    if (auto s = tx->commit(); !s.ok()) return s.error();
    // Reported only once the commit has succeeded.
    if (damaged.value() > 0) {
        std::cerr << "⚠️ decrypt_db_if_needed: 解密后发现 " << damaged.value()
                  << " 条异常 freq（>" << kPlausibleFreqMax << "），已 clamp 到 100\n";
    }
    return true;
}

Result<std::string> Storage::export_tavodict_tsv() {
    std::string out;
    auto status =
        query("SELECT simplified, pinyin, freq, is_primary FROM tavodict_words ORDER BY freq DESC",
              [&](const sqlite::Statement& row) {
                  const std::int64_t mark =
                      row.column_type(3) == SQLITE_INTEGER ? row.column_int64(3) : 1;
                  append_tavodict_tsv_line(out, row.column_text(0), row.column_text(1),
                                           row.column_int64(2), mark);
              });
    if (!status.ok()) return status.error();
    return out;
}

Result<std::size_t> Storage::import_tavodict_tsv(std::string_view text, bool overwrite) {
    // Invalid UTF-8 rejects the whole text before anything is parsed or written.
    if (!utf8::is_valid(text)) return sqlite::Error{SQLITE_MISUSE, "text is not UTF-8"};
    std::vector<TavoDictWord> rows = parse_tavodict_tsv(text);
    // Dropped lines are not counted in the returned total.
    const auto dropped = std::erase_if(rows, [](const TavoDictWord& row) {
        return unfit_for_word(row.simplified) || unfit_for_word(row.pinyin);
    });
    if (dropped > 0) {
        std::cerr << "[import] system dictionary text: skipped " << dropped
                  << " line(s) whose word or reading holds a control character or is too long\n";
    }
    // The overwrite's emptying belongs to the transaction, so a failed import keeps the table.
    auto tx = sqlite::Transaction::begin(conn_);
    if (!tx.ok()) return tx.error();
    if (overwrite) {
        auto cleared = conn_.execute_batch("DELETE FROM tavodict_words");
        if (!cleared.ok()) return cleared.error();
    }
    for (const TavoDictWord& row : rows) {
        // Each row replaces any existing row with the same pair, so a later line wins over an
        // earlier one.
        if (auto done = replace_tavodict_row(row); !done.ok()) return done.error();
    }
    auto committed = tx->commit();
    if (!committed.ok()) return committed.error();
    // Counts every parsed row kept, including those replaced by a later line of the same text.
    return rows.size();
}

}  // namespace tavo::core
