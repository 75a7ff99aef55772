#pragma once
// The SQLite store of one engine: schema and migrations, the user data tables and the system
// dictionary table. Every multi-row write is one transaction that rolls back as a whole.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "storage/sqlite.h"
#include "storage/stats.h"
#include "storage/tavodict.h"
#include "storage/user_words.h"
#include "text/text_keys.h"

namespace tavo::core {

using sqlite::Result;
using sqlite::Status;

// Seconds since 1970-01-01 UTC with the fraction of the second; 0 if the clock reads earlier.
double now_seconds();

// A stored count or frequency as held in memory: negative values read as 0, values beyond the
// 32-bit range as its maximum.
std::uint32_t stored_count(std::int64_t value);

class Storage {
  public:
    // Read-write, creating the file if missing; then the pragma batch and init_schema().
    static Result<Storage> open(const std::string& path);
    // Read-only; the file must exist. Nothing is created, configured or migrated.
    static Result<Storage> open_readonly(const std::string& path);

    // Whether the file this store opened is no longer at its path (removed, or replaced by
    // another file): what is written then would be lost with the old file.
    bool file_replaced() const;
    const std::string& path() const { return path_; }

    // ---- schema and migrations
    Status init_schema();
    Result<std::optional<std::string>> get_meta(std::string_view key);
    Status set_meta(std::string_view key, std::string_view value);
    // Recomputes is_primary of every single-character row; returns the rows changed.
    Result<std::size_t> refresh_polyphone_marks();
    Status cleanup_user_words_letter_dirty_entries();

    // ---- user words
    Result<std::vector<UserWordRow>> load_user_words();
    Result<std::unordered_map<std::string, std::uint32_t>> load_user_freq();
    // Removes one-character user words; returns how many went.
    Result<std::size_t> cleanup_single_char_user_words();
    // Gives multi-character user words without a reading the reading of the system dictionary.
    Status backfill_user_pinyin_from_tavodict();
    // The two clean-ups above, in one transaction, and only when there is something to clean:
    // an open then never waits for another process's write lock for nothing.
    Status clean_up_user_words_at_open();
    Status clear_user_words();
    Status delete_user_words_batch(std::span<const std::string> texts);
    // Makes each row equal to `rows` (reading and count overwritten, created_at kept).
    Status upsert_user_words_batch(std::span<const UserWordRow> rows);
    // Adds each row's count to an existing row (reading kept) or creates the row.
    Status upsert_user_freq_batch(std::span<const UserWordRow> rows);

    // ---- statistics, blacklist and input mappings
    Result<std::set<std::string, TextLess>> load_blacklist();
    Result<std::vector<CountRow>> load_counts();
    Result<std::vector<BigramRow>> load_bigram_counts();
    Result<PairCountMap> load_pinyin_counts();   // (text, pinyin) → count
    Result<PairCountMap> load_input_mappings();  // (input, text) → count
    Status add_to_blacklist(std::string_view text);
    Status remove_from_blacklist(std::string_view text);
    Status delete_input_mappings_for_text(std::string_view text);
    // Writes one flush's changes in one transaction that takes the write lock first; on error
    // nothing of it is written.
    Status write_learned(const LearnedChanges& changes);
    // Snapshot replacements: the table afterwards holds exactly `rows` (a later duplicate key
    // wins). Each returns the number of rows written.
    Result<std::size_t> replace_counts(std::span<const CountRow> rows);
    Result<std::size_t> replace_bigram_counts(std::span<const BigramRow> rows);
    Result<std::size_t> replace_pinyin_counts(std::span<const PinyinCountRow> rows);
    Result<std::size_t> replace_input_mappings(std::span<const InputMappingRow> rows);

    // ---- system dictionary
    Result<std::int64_t> tavodict_count();
    // Rows whose word or reading contains `filter` literally; no filter counts every row.
    Result<std::int64_t> tavodict_count_filtered(std::optional<std::string_view> filter);
    // One page by descending frequency.
    Result<std::vector<TavoDictWord>> list_tavodict_words(std::optional<std::string_view> filter,
                                                          std::uint64_t limit,
                                                          std::uint64_t offset);
    // Replaces the row with the same word and reading, if any.
    Status add_tavodict_word(const TavoDictWord& word);
    // Succeeds also when no row matched.
    Status update_tavodict_word(std::string_view old_word, std::string_view old_pinyin,
                                const TavoDictWord& word);
    Status delete_tavodict_word(std::string_view word, std::string_view pinyin);
    // Every reading of `text`.
    Status delete_tavodict_words_by_text(std::string_view text);
    // Every row, highest frequency first, unscrambled and bounded for the tries.
    // Every row, highest frequency first. Rows are handed over one at a time without copies: the
    // lexicon is built straight from them.
    Status each_trie_row(const std::function<void(const TrieRow&)>& on_row);
    // One-time four-tier flattening, once a built-in sync has been recorded; returns the rows
    // flattened (0 when it had already run or must wait).
    Result<std::size_t> ensure_freq_flattened();
    // Marks the frequencies as final, so that `ensure_freq_flattened` leaves them as they are.
    Status mark_freq_flattened();
    // 16 lower-case hex digits over every (word, reading, stored frequency).
    Result<std::string> tavodict_content_hash();
    // Keeps the content hash beside the rows (the seed's, at build time), so that a start need
    // not read every row to compare it; any change to the rows drops it in the same transaction.
    Status keep_tavodict_content_hash();
    // The kept content hash, or the one computed when none is kept.
    Result<std::string> kept_tavodict_content_hash();
    Result<bool> tavodict_sync_needed(const std::string& seed_path);
    Status record_tavodict_sync(const std::string& seed_path);
    // Adds the seed's rows that this table lacks; returns how many were added.
    Result<std::size_t> sync_tavodict_from_builtin(const std::string& seed_path);

    // ---- dictionary texts (defined in tsv.cpp)
    // Every row as system dictionary text, highest frequency first, frequencies as stored.
    Result<std::string> export_tavodict_tsv();
    // Imports system dictionary text in one transaction (emptying the table first when
    // `overwrite`); a later line replaces an earlier one with the same word and reading. Returns
    // the rows imported; on error the table is left as it was.
    Result<std::size_t> import_tavodict_tsv(std::string_view text, bool overwrite);
    // Adds imported user words as upsert_user_freq_batch does, after emptying the table unless
    // `merge`, all in one transaction.
    Status import_user_words(std::span<const UserWordRow> rows, bool merge);

    // ---- the lexicon image: the lexicon built from the dictionary rows, kept to skip building it
    // Hands the stored image to `on_image`, if there is one, to read in pieces during the call.
    Status read_lexicon_image(const std::function<void(sqlite::BlobReader&)>& on_image);
    Status write_lexicon_image(std::string_view image);
    // Runs `work` in one transaction, committed when it succeeds: what it reads is one snapshot,
    // and a write fails rather than land on rows changed by another connection since.
    Status in_one_transaction(const std::function<Status()>& work);
    // Gives back the page cache's memory: an open reads the lexicon through it, megabytes the
    // keystrokes that follow never read again.
    Status release_cache();

    // ---- scrambled frequencies
    // Whether this database's `tavodict_words.freq` column holds scrambled values.
    Result<bool> is_scrambled();
    // Rewrites a scrambled table in plain form; true if it converted, false if it was plain.
    Result<bool> decrypt_db_if_needed();

  private:
    // The db_meta key of the kept content hash, which the rows' triggers spell too; a new hash
    // format takes a new key.
    static constexpr std::string_view kKeptContentHashKey = "tavodict_content_hash_v1";

    explicit Storage(sqlite::Connection conn);

    // Replaces the row of the word's (text, reading) with it; the caller holds the transaction.
    Status replace_tavodict_row(const TavoDictWord& word);

    // Runs `sql` with `params` and hands every result row to `on_row(const Statement&)`.
    template <class OnRow, class... Params>
    Status query(std::string_view sql, OnRow&& on_row, const Params&... params);
    // The first column of the first row as an integer (0 when there is no row).
    template <class... Params>
    Result<std::int64_t> query_int(std::string_view sql, const Params&... params);
    // Runs one statement; returns the rows it changed.
    template <class... Params>
    Result<std::int64_t> execute(std::string_view sql, const Params&... params);
    // Runs one statement for its effect only.
    template <class... Params>
    Status run(std::string_view sql, const Params&... params);
    // One transaction: `clear_sql` (if any), then `sql` once per row with the parameters
    // `bind_row(Statement&, const Row&)` binds. Returns the number of rows written.
    template <class Row, class BindRow>
    Result<std::size_t> write_batch(const char* clear_sql, std::string_view sql,
                                    std::span<const Row> rows, BindRow bind_row);

    Result<bool> table_has_column(const char* table, const char* column);
    Result<bool> schema_object_exists(const char* type, const char* name);
    // Deletes with `sql`; when rows went, reports them on standard error.
    Status clean_up_letters(const char* flag, const char* sql, const char* what);

    sqlite::Connection conn_;
    std::string path_;  // the main file; empty for a temporary or in-memory database
    // Identity of the file at open, when it had one.
    bool identified_ = false;
    std::uint64_t device_ = 0;
    std::uint64_t inode_ = 0;
};

// ---- template definitions

template <class OnRow, class... Params>
Status Storage::query(std::string_view sql, OnRow&& on_row, const Params&... params) {
    auto stmt = conn_.prepare_cached(sql);
    if (!stmt.ok()) return stmt.error();
    auto bound = (*stmt)->bind_all(params...);
    if (!bound.ok()) return bound.error();
    for (;;) {
        auto row = (*stmt)->step();
        if (!row.ok()) return row.error();
        if (!row.value()) return {};
        on_row(static_cast<const sqlite::Statement&>(**stmt));
    }
}

template <class... Params>
Result<std::int64_t> Storage::query_int(std::string_view sql, const Params&... params) {
    std::int64_t value = 0;
    bool first = true;
    auto status = query(
        sql,
        [&](const sqlite::Statement& row) {
            if (first) value = row.column_int64(0);
            first = false;
        },
        params...);
    if (!status.ok()) return status.error();
    return value;
}

template <class... Params>
Result<std::int64_t> Storage::execute(std::string_view sql, const Params&... params) {
    auto stmt = conn_.prepare_cached(sql);
    if (!stmt.ok()) return stmt.error();
    auto bound = (*stmt)->bind_all(params...);
    if (!bound.ok()) return bound.error();
    return (*stmt)->execute();
}

template <class... Params>
Status Storage::run(std::string_view sql, const Params&... params) {
    auto done = execute(sql, params...);
    if (!done.ok()) return done.error();
    return {};
}

template <class Row, class BindRow>
Result<std::size_t> Storage::write_batch(const char* clear_sql, std::string_view sql,
                                         std::span<const Row> rows, BindRow bind_row) {
    auto tx = sqlite::Transaction::begin(conn_);
    if (!tx.ok()) return tx.error();
    if (clear_sql != nullptr) {
        auto cleared = conn_.execute_batch(clear_sql);
        if (!cleared.ok()) return cleared.error();
    }
    {
        auto stmt = conn_.prepare_cached(sql);
        if (!stmt.ok()) return stmt.error();
        for (const Row& row : rows) {
            auto bound = bind_row(**stmt, row);
            if (!bound.ok()) return bound.error();
            auto done = (*stmt)->execute();
            if (!done.ok()) return done.error();
        }
    }
    auto committed = tx->commit();
    if (!committed.ok()) return committed.error();
    return rows.size();
}

}  // namespace tavo::core
