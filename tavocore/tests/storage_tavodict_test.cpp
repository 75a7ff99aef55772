/*
 * Exercises the store's dictionary table on a real database file, pairing each `Storage` with a
 * raw connection that plants rows exactly as stored and reads the results back. The tests cover
 * filtered listing and counting, paging, single-word edits, the rows handed to the tries with
 * their clamping, the scramble marker and `decrypt_db_if_needed`, frequency flattening, the
 * content hash, and syncing from a seed database. `StorageSyncTest` rebuilds a seed file next to
 * the user database and follows the call order `tavodict_sync_needed`,
 * `sync_tavodict_from_builtin`, `record_tavodict_sync`. The last tests cover the C count entry
 * point, the JSON word list and `reading_primary_mark`.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "capi/word_list_json.h"
#include "storage/scramble.h"
#include "storage/siphash.h"
#include "storage/storage.h"
#include "storage_test_support.h"
#include "tavocore.h"

namespace tavo::core {
namespace {

using test_support::exec;
using test_support::open_store;
using test_support::raw_open;
using test_support::scalar;
using test_support::TempDir;
using test_support::text_of;

// Inserts a row as stored, bypassing every rule of the store; a NULL mark when `is_primary` is
// absent.
void put_row(sqlite::Connection& conn, const std::string& word, const std::string& pinyin,
             std::int64_t freq, std::optional<bool> is_primary = true) {
    // The CASE turns the mark -1 into NULL, so one cached statement stores primary, non-primary
    // and absent marks alike.
    auto stmt = conn.prepare_cached(
        "INSERT INTO tavodict_words (simplified, pinyin, freq, is_primary) "
        "VALUES (?1, ?2, ?3, CASE ?4 WHEN -1 THEN NULL ELSE ?4 END)");
    // A failed ASSERT in a void helper returns only from the helper; the calling test goes on with
    // the row missing.
    ASSERT_TRUE(stmt.ok()) << stmt.error().message;
    // For example, true binds 1, false binds 0 and an empty optional binds -1, which the SQL
    // stores as NULL.
    int mark = is_primary.has_value() ? (*is_primary ? 1 : 0) : -1;
    ASSERT_TRUE((*stmt)->bind_all(word, pinyin, freq, mark).ok());
    auto done = (*stmt)->execute();
    ASSERT_TRUE(done.ok()) << done.error().message;
}

// Only this exact value counts as scrambled; the same key with any other value reads as plain.
void mark_scrambled(Storage& storage) {
    ASSERT_TRUE(
        storage.set_meta(obfuscate::scramble_marker_key(), obfuscate::scramble_marker_value())
            .ok());
}

// Owned copies of each row's fields, so the rows can still be checked after `each_trie_row` has
// returned.
struct OwnedTrieRow {
    std::string pinyin;
    std::string word;
    std::uint32_t freq;
    bool is_primary;
};

// The rows handed to the tries, copied out; none when the read fails.
std::optional<std::vector<OwnedTrieRow>> trie_rows(Storage& storage) {
    std::vector<OwnedTrieRow> rows;
    // Rows are collected in the order the callback receives them, which is the order the tries get
    // them.
    auto read = storage.each_trie_row([&](const TrieRow& row) {
        rows.push_back({std::string(row.pinyin), std::string(row.word), row.freq, row.is_primary});
    });
    // A failed read discards any rows collected before the failure.
    if (!read.ok()) return std::nullopt;
    return rows;
}

// The value a scrambled database stores for this frequency, word and reading.
std::int64_t scrambled(std::uint32_t freq, const char* word, const char* pinyin) {
    return obfuscate::scramble_freq(freq, word, pinyin);
}

// Members initialise in declaration order: `db` needs `dir`, and `storage` opens first so that the
// file already has its schema when `conn` attaches to it.
class StorageTavodictTest : public ::testing::Test {
  protected:
    TempDir dir;
    std::string db = dir.file("tavo.db");
    Storage storage = open_store(db);
    sqlite::Connection conn = raw_open(db);

    // Rows are listed in id order as word:reading:freq:mark. A row with a NULL mark concatenates
    // to NULL and `group_concat` leaves it out.
    std::string words_by_id() {
        return text_of(conn,
                       "SELECT group_concat(simplified || ':' || pinyin || ':' || freq || ':' || "
                       "is_primary, ',') FROM (SELECT * FROM tavodict_words ORDER BY id)");
    }
};

// Filters are plain substrings of the word or the reading, so `%`, `_` and `\` match only
// themselves and never act as LIKE wildcards or escapes.
TEST_F(StorageTavodictTest, FiltersMatchLiterallyAnywhere) {
    put_row(conn, "5_0分", "wu fen", 1);
    put_row(conn, "500元", "wu bai yuan", 2);
    put_row(conn, "百分%比", "bai fen bi", 3);
    put_row(conn, "斜杠\\", "xie gang", 4);
    put_row(conn, "爱情", "ai qing", 5);
    struct Case {
        std::optional<std::string> filter;
        std::vector<std::string> words;  // by descending frequency
    };
    // Taken as wildcards, "_" and "%" would match all five rows. "wu" lists "500元" (freq 2) before
    // "5_0分" (freq 1).
    const Case kCases[] = {
        {"5_0", {"5_0分"}},
        {"%", {"百分%比"}},
        {"_", {"5_0分"}},
        {"杠\\", {"斜杠\\"}},
        {"\\", {"斜杠\\"}},
        {"AI Q", {"爱情"}},  // readings match regardless of ASCII case
        {"wu", {"500元", "5_0分"}},
        {"", {"爱情", "斜杠\\", "百分%比", "500元", "5_0分"}},
        {std::nullopt, {"爱情", "斜杠\\", "百分%比", "500元", "5_0分"}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.filter.value_or("<no filter>"));
        std::optional<std::string_view> filter;
        // An empty string becomes an engaged empty view, so "" and no filter are separate inputs
        // that must both list everything.
        if (c.filter) filter = *c.filter;
        auto count = storage.tavodict_count_filtered(filter);
        ASSERT_TRUE(count.ok());
        // The count and the listing must agree for every filter.
        EXPECT_EQ(count.value(), static_cast<std::int64_t>(c.words.size()));
        auto listed = storage.list_tavodict_words(filter, 100, 0);
        ASSERT_TRUE(listed.ok());
        std::vector<std::string> words;
        for (const auto& w : *listed) words.push_back(w.simplified);
        EXPECT_EQ(words, c.words);
    }
}

// The 120 rows hold frequencies 0 to 119 and one more row holds -1. In descending order, offset 50
// starts at 69 and a page of 50 ends at 20. Offset 120 leaves only the -1 row.
TEST_F(StorageTavodictTest, ListingPagesByDescendingFrequency) {
    // Puts the 120 inserts into one transaction rather than one transaction per statement.
    exec(conn, "BEGIN");
    for (int i = 0; i < 120; ++i) put_row(conn, "词" + std::to_string(i), "ci", i);
    exec(conn, "COMMIT");
    put_row(conn, "空", "kong", -1, std::nullopt);
    auto page = storage.list_tavodict_words(std::nullopt, 50, 50);
    ASSERT_TRUE(page.ok());
    ASSERT_EQ(page->size(), 50u);
    EXPECT_EQ(page->front().freq, 69);
    EXPECT_EQ(page->back().freq, 20);

    auto last = storage.list_tavodict_words(std::nullopt, 50, 120);
    ASSERT_TRUE(last.ok());
    ASSERT_EQ(last->size(), 1u);
    EXPECT_EQ(last->front().simplified, "空");
    EXPECT_TRUE(last->front().is_primary) << "a NULL mark reads as primary";

    // Bounds beyond the signed range mean "everything" and "past the end", not the reverse.
    auto all = storage.list_tavodict_words(std::nullopt, ~0ULL, 0);
    ASSERT_TRUE(all.ok());
    // 120 numbered rows plus the NULL-marked one.
    EXPECT_EQ(all->size(), 121u);
    auto none = storage.list_tavodict_words(std::nullopt, 10, ~0ULL);
    ASSERT_TRUE(none.ok());
    EXPECT_TRUE(none->empty());

    // The plain count includes the negative-frequency row and the NULL-marked row.
    auto count = storage.tavodict_count();
    ASSERT_TRUE(count.ok());
    EXPECT_EQ(count.value(), 121);
}

TEST_F(StorageTavodictTest, AddUpdateAndDeleteSingleWords) {
    ASSERT_TRUE(storage.add_tavodict_word({"爱", "ai", 800, true}).ok());
    // Adding the same word and reading again overwrites the frequency and the mark instead of
    // adding a second row.
    ASSERT_TRUE(storage.add_tavodict_word({"爱", "ai", 900, false}).ok());
    ASSERT_TRUE(storage.add_tavodict_word({"爱", "ai ren", 100, true}).ok());
    EXPECT_EQ(words_by_id(), "爱:ai:900:0,爱:ai ren:100:1");

    // The row is found by its old word and reading, and either of those can change.
    ASSERT_TRUE(storage.update_tavodict_word("爱", "ai ren", {"爱人", "ai ren", 300, true}).ok());
    ASSERT_TRUE(storage.update_tavodict_word("无", "wu", {"有", "you", 1, true}).ok())
        << "no matching row is still success";
    EXPECT_EQ(words_by_id(), "爱:ai:900:0,爱人:ai ren:300:1");

    // Moving a row onto a word and reading that another row already holds fails and leaves both
    // rows as they were.
    auto clash = storage.update_tavodict_word("爱人", "ai ren", {"爱", "ai", 1, true});
    EXPECT_FALSE(clash.ok()) << "one row per word and reading";
    EXPECT_EQ(words_by_id(), "爱:ai:900:0,爱人:ai ren:300:1");

    ASSERT_TRUE(storage.add_tavodict_word({"爱", "ai2", 5, true}).ok());
    ASSERT_TRUE(storage.delete_tavodict_word("爱", "ai").ok());
    EXPECT_EQ(words_by_id(), "爱人:ai ren:300:1,爱:ai2:5:1");
    // Removes every reading of exactly this text; "爱人" only contains it and stays.
    ASSERT_TRUE(storage.delete_tavodict_words_by_text("爱").ok());
    EXPECT_EQ(words_by_id(), "爱人:ai ren:300:1");
}

// Every insert aborts, yet the row with 800 survives, so the add's removal of the old row and its
// insert take effect together or not at all.
TEST_F(StorageTavodictTest, FailedAddKeepsTheRowItWouldReplace) {
    put_row(conn, "爱", "ai", 800);
    exec(conn,
         "CREATE TRIGGER no_insert BEFORE INSERT ON tavodict_words "
         "BEGIN SELECT RAISE(ABORT, 'provoked'); END;");
    EXPECT_FALSE(storage.add_tavodict_word({"爱", "ai", 5, true}).ok());
    EXPECT_EQ(words_by_id(), "爱:ai:800:1");
}

// Rows come in descending stored frequency, and clamping happens after ordering: 20000 reads as
// 100 but stays first, -7 reads as 0 and comes last, and a NULL mark reads as primary.
TEST_F(StorageTavodictTest, RowsForTheTriesAreOrderedClampedAndBounded) {
    put_row(conn, "高", "gao", 9000, false);
    put_row(conn, "坏", "huai", 20000);
    put_row(conn, "负", "fu", -7);
    put_row(conn, "空", "kong", 50, std::nullopt);
    const auto rows = trie_rows(storage);
    ASSERT_TRUE(rows.has_value());
    ASSERT_EQ(rows->size(), 4u);
    EXPECT_EQ((*rows)[0].word, "坏");
    EXPECT_EQ((*rows)[0].freq, 100u) << "implausible frequency read as 100";
    EXPECT_EQ((*rows)[1].word, "高");
    EXPECT_EQ((*rows)[1].pinyin, "gao");
    EXPECT_EQ((*rows)[1].freq, 9000u);
    EXPECT_FALSE((*rows)[1].is_primary);
    // The NULL-marked "空" row.
    EXPECT_TRUE((*rows)[2].is_primary);
    // The "负" row, stored as -7.
    EXPECT_EQ((*rows)[3].freq, 0u);
}

// With the exact marker, each row is unscrambled before the clamp: 1200 comes back as 1200, and
// 50000 comes back but is read as 100.
TEST_F(StorageTavodictTest, ScrambledRowsAreReadPlainOnlyUnderTheExactMarker) {
    put_row(conn, "爱情", "ai qing", scrambled(1200, "爱情", "ai qing"));
    put_row(conn, "坏", "huai", scrambled(50000, "坏", "huai"));

    ASSERT_TRUE(storage.set_meta(obfuscate::scramble_marker_key(), "no").ok());
    auto plain = storage.is_scrambled();
    ASSERT_TRUE(plain.ok());
    EXPECT_FALSE(plain.value()) << "a marker with another value means plain";

    mark_scrambled(storage);
    const auto rows = trie_rows(storage);
    ASSERT_TRUE(rows.has_value());
    ASSERT_EQ(rows->size(), 2u);
    for (const auto& row : *rows) {
        SCOPED_TRACE(row.word);
        // 50000 exceeds the accepted range just as 20000 does in the test above.
        EXPECT_EQ(row.freq, row.word == "爱情" ? 1200u : 100u);
    }
}

// Returns false when there is no marker and true after rewriting the rows. The rewrite reports on
// stderr how many values exceeded 10000 and were set to 100, then drops the marker, so the next
// call does nothing.
TEST_F(StorageTavodictTest, DecryptRewritesOnceAndDropsTheMarker) {
    auto untouched = storage.decrypt_db_if_needed();
    ASSERT_TRUE(untouched.ok());
    EXPECT_FALSE(untouched.value());

    put_row(conn, "爱情", "ai qing", scrambled(1200, "爱情", "ai qing"));
    put_row(conn, "坏", "huai", scrambled(50000, "坏", "huai"));
    mark_scrambled(storage);

    ::testing::internal::CaptureStderr();
    // Stderr is captured around this single call only, so the warning can be compared exactly.
    auto converted = storage.decrypt_db_if_needed();
    std::string err = ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(converted.ok());
    EXPECT_TRUE(converted.value());
    EXPECT_EQ(
        err,
        "⚠️ decrypt_db_if_needed: 解密后发现 1 条异常 freq（>10000），已 clamp 到 "
        "100\n");
    EXPECT_EQ(words_by_id(), "爱情:ai qing:1200:1,坏:huai:100:1");
    auto marker = storage.get_meta(obfuscate::scramble_marker_key());
    ASSERT_TRUE(marker.ok());
    EXPECT_FALSE(marker->has_value());

    auto again = storage.decrypt_db_if_needed();
    ASSERT_TRUE(again.ok());
    EXPECT_FALSE(again.value());
    // A second pass would unscramble the already plain 1200 and change it; the unchanged value
    // shows it did not run.
    EXPECT_EQ(text_of(conn, "SELECT freq FROM tavodict_words WHERE simplified = '爱情'"), "1200");
}

// Removing the marker is made to fail. The row rewrite must roll back with it, or the marker left
// behind would make later reads unscramble values that are already plain.
TEST_F(StorageTavodictTest, FailedDecryptKeepsMarkerAndValues) {
    put_row(conn, "爱情", "ai qing", scrambled(1200, "爱情", "ai qing"));
    mark_scrambled(storage);
    const std::string before = words_by_id();
    exec(conn,
         "CREATE TRIGGER no_meta_delete BEFORE DELETE ON db_meta "
         "BEGIN SELECT RAISE(ABORT, 'provoked'); END;");
    EXPECT_FALSE(storage.decrypt_db_if_needed().ok());
    EXPECT_EQ(words_by_id(), before);
    auto still = storage.is_scrambled();
    ASSERT_TRUE(still.ok());
    EXPECT_TRUE(still.value());
}

// Tiers: 9000 and above give 500, 3000–8999 give 300, 1000–2999 give 200, and anything lower,
// negatives included, gives 100. The table-wide pass waits for a recorded sync, sets
// `freq_flattened_v1`, and after that touches nothing.
TEST_F(StorageTavodictTest, FlatteningMapsToFourTiersOnceAfterASync) {
    const std::pair<std::int64_t, std::int64_t> kTiers[] = {{9000, 500}, {8999, 300}, {3000, 300},
                                                            {2999, 200}, {1000, 200}, {999, 100},
                                                            {0, 100},    {-7, 100},   {20000, 500}};
    // Each value is also stored as a row, so the table-wide pass can be compared with
    // `flattened_freq`.
    for (const auto& [freq, tier] : kTiers) {
        SCOPED_TRACE(freq);
        EXPECT_EQ(flattened_freq(freq), tier);
        put_row(conn, "词" + std::to_string(freq), "ci", freq);
    }

    auto waiting = storage.ensure_freq_flattened();
    ASSERT_TRUE(waiting.ok());
    EXPECT_EQ(waiting.value(), 0u) << "no built-in sync recorded yet";

    // Recording a sync hash is what allows the pass to run.
    ASSERT_TRUE(storage.set_meta("tavodict_sync_hash", "0000000000000000").ok());
    auto flattened = storage.ensure_freq_flattened();
    ASSERT_TRUE(flattened.ok());
    // All nine rows are rewritten and counted.
    EXPECT_EQ(flattened.value(), std::size(kTiers));
    EXPECT_EQ(text_of(conn,
                      "SELECT group_concat(freq, ',') FROM "
                      "(SELECT freq FROM tavodict_words ORDER BY id)"),
              "500,300,300,200,200,100,100,100,500");
    auto flag = storage.get_meta("freq_flattened_v1");
    ASSERT_TRUE(flag.ok());
    EXPECT_EQ(flag->value_or(""), "1");

    // Because of the flag, a second pass leaves 500 alone; running again would drop it to 100,
    // since 500 is below 1000.
    auto again = storage.ensure_freq_flattened();
    ASSERT_TRUE(again.ok());
    EXPECT_EQ(again.value(), 0u);
    EXPECT_EQ(scalar(conn, "SELECT freq FROM tavodict_words WHERE simplified = '词9000'"), 500);
}

// The hash covers the row count and each row's word, reading and frequency. Row order, ids and
// marks leave it unchanged.
TEST_F(StorageTavodictTest, ContentHashCoversWordsReadingsAndFrequenciesOnly) {
    auto empty = storage.tavodict_content_hash();
    ASSERT_TRUE(empty.ok());
    // The expected empty-table hash is a hasher fed only the row count 0.
    SipHasher13 count_only(0, 0);
    count_only.write_u64_le(0);
    char expected[17];
    // `%016llx` zero-pads to 16 lowercase hex digits; the 17th byte holds the terminator.
    std::snprintf(expected, sizeof expected, "%016llx",
                  static_cast<unsigned long long>(count_only.finish()));
    EXPECT_EQ(empty.value(), expected);

    put_row(conn, "爱", "ai", 800);
    put_row(conn, "爱情", "ai qing", 1200, false);
    auto base = storage.tavodict_content_hash();
    ASSERT_TRUE(base.ok());
    ASSERT_EQ(base->size(), 16u);
    EXPECT_EQ(base->find_first_not_of("0123456789abcdef"), std::string::npos);

    // Same rows in another order, with other ids and marks: same hash.
    {
        // A second database holds the same rows inserted in reverse order, with id 99 and
        // different marks.
        auto other = open_store(dir.file("other.db"));
        auto other_conn = raw_open(dir.file("other.db"));
        put_row(other_conn, "爱情", "ai qing", 1200, true);
        exec(other_conn,
             "INSERT INTO tavodict_words (id, simplified, pinyin, freq) "
             "VALUES (99, '爱', 'ai', 800)");
        auto hash = other.tavodict_content_hash();
        ASSERT_TRUE(hash.ok());
        EXPECT_EQ(hash.value(), base.value());
    }
    const std::pair<const char*, const char*> kChanges[] = {
        {"UPDATE tavodict_words SET freq = 801 WHERE simplified = '爱'",
         "UPDATE tavodict_words SET freq = 800 WHERE simplified = '爱'"},
        {"UPDATE tavodict_words SET pinyin = 'ai2' WHERE pinyin = 'ai'",
         "UPDATE tavodict_words SET pinyin = 'ai' WHERE pinyin = 'ai2'"},
        {"UPDATE tavodict_words SET simplified = '碍' WHERE simplified = '爱'",
         "UPDATE tavodict_words SET simplified = '爱' WHERE simplified = '碍'"},
    };
    // Each change is hashed and undone before the check, so the next change starts from the base
    // rows.
    for (const auto& [change, undo] : kChanges) {
        SCOPED_TRACE(change);
        exec(conn, change);
        auto hash = storage.tavodict_content_hash();
        exec(conn, undo);
        ASSERT_TRUE(hash.ok());
        EXPECT_NE(hash.value(), base.value());
    }
    auto restored = storage.tavodict_content_hash();
    ASSERT_TRUE(restored.ok());
    EXPECT_EQ(restored.value(), base.value());
}

// The seed file sits in the same temporary folder as the user database.
class StorageSyncTest : public StorageTavodictTest {
  protected:
    std::string seed_path = dir.file("seed.db");

    // Rebuilds the seed from nothing. Its rows are scrambled first when asked, and the marker is
    // written only after them. The seed's meta is emptied, so no marker or kept hash survives
    // unless set here.
    void write_seed(const std::vector<TavoDictWord>& words, bool scramble = false) {
        // Removes the previous seed so that none of its rows or meta carry over; on the first call
        // there is no file and nothing happens.
        std::filesystem::remove(seed_path);
        auto seed = open_store(seed_path);
        auto seed_conn = raw_open(seed_path);
        exec(seed_conn, "DELETE FROM db_meta");
        for (const auto& w : words) {
            std::int64_t freq = scramble
                                    ? obfuscate::scramble_freq(static_cast<std::uint32_t>(w.freq),
                                                               w.simplified, w.pinyin)
                                    : w.freq;
            put_row(seed_conn, w.simplified, w.pinyin, freq, w.is_primary);
        }
        // Whatever mark the caller passed, "空" is stored with a NULL mark in the seed.
        exec(seed_conn, "UPDATE tavodict_words SET is_primary = NULL WHERE simplified = '空'");
        if (scramble) mark_scrambled(seed);
    }
};

// The sync adds only word-and-reading pairs that the user database lacks, so the user's "爱" with
// 42 stays. It returns the number of rows it added. Once a sync is recorded, nothing more is
// needed until the seed's content changes.
TEST_F(StorageSyncTest, SyncAddsMissingRowsOnceAndBringsDeletedWordsBackAfterAChange) {
    write_seed({{"爱", "ai", 800, true}, {"爱情", "ai qing", 1200, true}, {"空", "kong", 5, true}});
    put_row(conn, "爱", "ai", 42, false);  // the user's own version stays as it is

    auto needed = storage.tavodict_sync_needed(seed_path);
    ASSERT_TRUE(needed.ok());
    EXPECT_TRUE(needed.value()) << "no sync recorded yet";

    auto added = storage.sync_tavodict_from_builtin(seed_path);
    ASSERT_TRUE(added.ok()) << added.error().message;
    EXPECT_EQ(added.value(), 2u);
    EXPECT_EQ(words_by_id(), "爱:ai:42:0,爱情:ai qing:1200:1,空:kong:5:0")
        << "a NULL mark in the seed copies as 0";
    ASSERT_TRUE(storage.record_tavodict_sync(seed_path).ok());
    needed = storage.tavodict_sync_needed(seed_path);
    ASSERT_TRUE(needed.ok());
    EXPECT_FALSE(needed.value());

    auto second = storage.sync_tavodict_from_builtin(seed_path);
    ASSERT_TRUE(second.ok());
    EXPECT_EQ(second.value(), 0u);

    // After this delete, a changed seed restores "爱情" and adds "新", so 2 rows are added.
    ASSERT_TRUE(storage.delete_tavodict_word("爱情", "ai qing").ok());
    write_seed({{"爱", "ai", 800, true}, {"爱情", "ai qing", 1200, true}, {"新", "xin", 7, true}});
    needed = storage.tavodict_sync_needed(seed_path);
    ASSERT_TRUE(needed.ok());
    EXPECT_TRUE(needed.value()) << "the seed changed";
    auto third = storage.sync_tavodict_from_builtin(seed_path);
    ASSERT_TRUE(third.ok());
    EXPECT_EQ(third.value(), 2u);
    EXPECT_EQ(scalar(conn, "SELECT COUNT(*) FROM tavodict_words WHERE simplified = '爱情'"), 1);
    EXPECT_EQ(scalar(conn, "SELECT COUNT(*) FROM tavodict_words WHERE simplified = '空'"), 1)
        << "rows the seed lacks are not deleted";
}

// The seed keeps its content hash so that a start need not read every row; a kept hash that a
// change to the rows left behind would hide that change from every user.
TEST_F(StorageSyncTest, KeptSeedHashIsReadAndDroppedWithAnyChangeToTheRows) {
    // `keep_tavodict_content_hash` stores the computed hash under the kept key.
    // `record_tavodict_sync` uses a kept value as it stands, without recomputing it.
    write_seed({{"爱", "ai", 800, true}, {"爱情", "ai qing", 1200, true}});
    auto computed = open_store(seed_path).tavodict_content_hash();
    ASSERT_TRUE(computed.ok());
    auto seed_conn = raw_open(seed_path);
    const char* kKeptKey = "tavodict_content_hash_v1";
    {
        auto seed = open_store(seed_path);
        ASSERT_TRUE(seed.keep_tavodict_content_hash().ok());
        auto kept = seed.get_meta(kKeptKey);
        ASSERT_TRUE(kept.ok() && kept->has_value());
        EXPECT_EQ(**kept, computed.value());
    }
    // A seed without db_meta (an older build's) is still hashed over its rows.
    {
        // This table has no `db_meta` and no kept hash; the check still answers without error.
        auto bare = dir.file("bare.db");
        auto bare_conn = raw_open(bare);
        exec(bare_conn,
             "CREATE TABLE tavodict_words (id INTEGER PRIMARY KEY, simplified TEXT NOT NULL, "
             "pinyin TEXT NOT NULL, freq INTEGER DEFAULT 0, is_primary INTEGER DEFAULT 1)");
        exec(bare_conn,
             "INSERT INTO tavodict_words (simplified, pinyin, freq) VALUES "
             "('爱', 'ai', 800), ('爱情', 'ai qing', 1200)");
        auto needed = storage.tavodict_sync_needed(bare);
        ASSERT_TRUE(needed.ok());
        EXPECT_TRUE(needed.value());
    }
    // A kept value is what the comparison uses.
    exec(seed_conn,
         "UPDATE db_meta SET value = 'feedfacefeedface' WHERE key = 'tavodict_content_hash_v1'");
    // The recorded sync hash is the planted kept value, not one computed over the rows.
    ASSERT_TRUE(storage.record_tavodict_sync(seed_path).ok());
    auto recorded = storage.get_meta("tavodict_sync_hash");
    ASSERT_TRUE(recorded.ok() && recorded->has_value());
    EXPECT_EQ(**recorded, "feedfacefeedface");

    for (const char* change :
         {"INSERT INTO tavodict_words (simplified, pinyin, freq) VALUES ('新', 'xin', 7)",
          "UPDATE tavodict_words SET freq = 801 WHERE simplified = '爱'",
          "DELETE FROM tavodict_words WHERE simplified = '新'"}) {
        SCOPED_TRACE(change);
        // The kept value is planted again before each change, so each change is tested on its own.
        exec(seed_conn,
             "INSERT OR REPLACE INTO db_meta (key, value) VALUES ('tavodict_content_hash_v1', "
             "'feedfacefeedface')");
        exec(seed_conn, change);
        // A raw insert, update or delete in the seed removes the kept key, so a stale hash cannot
        // be read later.
        EXPECT_EQ(scalar(seed_conn,
                         "SELECT COUNT(*) FROM db_meta WHERE key = 'tavodict_content_hash_v1'"),
                  0);
        auto needed = storage.tavodict_sync_needed(seed_path);
        ASSERT_TRUE(needed.ok());
        EXPECT_TRUE(needed.value()) << "the change must show";
    }
}

// The first start's database is a copy of the seed: its rows need no sync, and once that is
// recorded, the user's later changes to them stay until the seed itself changes.
TEST_F(StorageSyncTest, ACopyOfTheSeedNeedsNoSyncAndKeepsLaterChanges) {
    // A copy of the seed carries the seed's rows and kept hash, so it needs no sync, and the check
    // records the seed's hash itself. Later checks compare that record with the seed's hash, not
    // with the copy's current rows.
    write_seed({{"爱", "ai", 800, true}, {"爱情", "ai qing", 1200, true}});
    ASSERT_TRUE(open_store(seed_path).keep_tavodict_content_hash().ok());
    const std::string copy_path = dir.file("copy.db");
    std::filesystem::copy_file(seed_path, copy_path);
    auto copy = open_store(copy_path);
    auto needed = copy.tavodict_sync_needed(seed_path);
    ASSERT_TRUE(needed.ok());
    EXPECT_FALSE(needed.value());
    // The record was written by the `tavodict_sync_needed` call itself, not by
    // `record_tavodict_sync`.
    auto recorded = copy.get_meta("tavodict_sync_hash");
    ASSERT_TRUE(recorded.ok() && recorded->has_value());
    EXPECT_EQ(**recorded, open_store(seed_path).tavodict_content_hash().value());

    ASSERT_TRUE(copy.delete_tavodict_word("爱情", "ai qing").ok());
    needed = copy.tavodict_sync_needed(seed_path);
    ASSERT_TRUE(needed.ok());
    EXPECT_FALSE(needed.value()) << "the user's own change";

    write_seed({{"爱", "ai", 800, true}, {"爱情", "ai qing", 1300, true}});
    ASSERT_TRUE(open_store(seed_path).keep_tavodict_content_hash().ok());
    needed = copy.tavodict_sync_needed(seed_path);
    ASSERT_TRUE(needed.ok());
    EXPECT_TRUE(needed.value()) << "the seed changed";

    // A database whose rows differ from the seed's before any sync is synced.
    const std::string other_path = dir.file("other.db");
    std::filesystem::copy_file(seed_path, other_path);
    auto other = open_store(other_path);
    // The rows now differ from the seed's and no sync is recorded, so a sync is needed.
    ASSERT_TRUE(other.delete_tavodict_word("爱", "ai").ok());
    needed = other.tavodict_sync_needed(seed_path);
    ASSERT_TRUE(needed.ok());
    EXPECT_TRUE(needed.value());
}

// The rows come back unscrambled, and 60000 is set to 100.
TEST_F(StorageSyncTest, ScrambledSeedCopiesPlainBoundedValues) {
    write_seed({{"爱情", "ai qing", 1200, true}, {"坏", "huai", 60000, true}}, true);
    auto added = storage.sync_tavodict_from_builtin(seed_path);
    ASSERT_TRUE(added.ok()) << added.error().message;
    EXPECT_EQ(words_by_id(), "爱情:ai qing:1200:1,坏:huai:100:1");
}

// With no seed file, the check reports false, recording succeeds but writes nothing, the sync
// fails, and none of these calls creates the file.
TEST_F(StorageSyncTest, MissingSeedMeansNoSyncNeededNothingRecordedAndAFailedSync) {
    auto needed = storage.tavodict_sync_needed(seed_path);
    ASSERT_TRUE(needed.ok());
    EXPECT_FALSE(needed.value());
    EXPECT_TRUE(storage.record_tavodict_sync(seed_path).ok());
    auto hash = storage.get_meta("tavodict_sync_hash");
    ASSERT_TRUE(hash.ok());
    EXPECT_FALSE(hash->has_value());
    EXPECT_FALSE(storage.sync_tavodict_from_builtin(seed_path).ok());
    EXPECT_FALSE(std::filesystem::exists(seed_path));
}

// "坏" is inserted after "爱" and aborts, so "爱" must be rolled back too, leaving an empty table.
TEST_F(StorageSyncTest, FailingRowRollsTheWholeSyncBack) {
    write_seed({{"爱", "ai", 800, true}, {"坏", "huai", 1, true}});
    exec(conn,
         "CREATE TRIGGER no_bad BEFORE INSERT ON tavodict_words WHEN NEW.simplified = '坏' "
         "BEGIN SELECT RAISE(ABORT, 'provoked'); END;");
    EXPECT_FALSE(storage.sync_tavodict_from_builtin(seed_path).ok());
    EXPECT_EQ(scalar(conn, "SELECT COUNT(*) FROM tavodict_words"), 0);
}

TEST_F(StorageTavodictTest, CountAtPathOpensReadOnlyAndCreatesNothing) {
    put_row(conn, "爱", "ai", 800);
    put_row(conn, "爱情", "ai qing", 1200);
    // Counts the rows while `storage` and `conn` still hold the same file open.
    EXPECT_EQ(tavo_engine_tavodict_count_at_path(db.c_str()), 2);

    const std::string missing = dir.file("missing.db");
    // A missing file gives -1 and is not created.
    EXPECT_EQ(tavo_engine_tavodict_count_at_path(missing.c_str()), -1);
    EXPECT_FALSE(std::filesystem::exists(missing));
    EXPECT_EQ(tavo_engine_tavodict_count_at_path(nullptr), -1);
    // A path made of raw bytes also gives -1.
    EXPECT_EQ(tavo_engine_tavodict_count_at_path("\xff\xfe"), -1);
    EXPECT_EQ(tavo_engine_tavodict_count_at_path(dir.path().c_str()), -1) << "a folder";
}

TEST(WordListJsonTest, WritesCompactObjectsWithEscapedStrings) {
    EXPECT_EQ(word_list_json({}), "[]");
    EXPECT_EQ(word_list_json({{"爱情", "ai qing", 1200}}),
              R"([{"text":"爱情","pinyin":"ai qing","freq":1200}])");
    // The C++ literal is a, backslash, quote, b.
    EXPECT_EQ(word_list_json({{"a\\\"b", "", -5}, {"tab\there\x01", "x", 0}}),
              R"([{"text":"a\\\"b","pinyin":"","freq":-5},)"
              R"({"text":"tab\u0009here\u0001","pinyin":"x","freq":0}])");
}

// Only the word's first character and the reading's first token count, with surrounding spaces
// ignored. An empty or all-space reading, an empty word, or a word beginning with a raw byte gives
// no mark.
TEST(ReadingPrimaryMarkTest, TestsTheFirstCharacterAgainstTheFirstToken) {
    struct Case {
        const char* word;
        const char* pinyin;
        std::optional<bool> mark;
    };
    const Case kCases[] = {
        {"行", "hang", false},       {"行", "xing", true},     {"行人", "xing ren", true},
        {"行", "  hang  ", false},   {"爱", "ai", true},       {"爱", "", std::nullopt},
        {"爱", "   ", std::nullopt}, {"", "ai", std::nullopt}, {"\xff", "ai", std::nullopt},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(std::string(c.word) + "/" + c.pinyin);
        EXPECT_EQ(reading_primary_mark(c.word, c.pinyin), c.mark);
    }
}

}  // namespace
}  // namespace tavo::core
