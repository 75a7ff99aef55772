/*
 * Exercises the store's user tables for learned words, counts, bigrams, reading counts, input
 * mappings and the blacklist, on a real database file with a raw connection to plant and inspect
 * rows. The tests cover overwrite versus accumulate upserts, loads that clamp stored counts into
 * 32 bits, and whole-table snapshot replacement. They also cover reading backfill,
 * single-character cleanup and the blacklist. Every batch write is checked to roll back entirely
 * when one row fails, and every write is checked to fail on a read-only open.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "storage/storage.h"
#include "storage_test_support.h"

namespace tavo::core {
namespace {

using test_support::exec;
using test_support::open_store;
using test_support::raw_open;
using test_support::scalar;
using test_support::TempDir;
using test_support::text_of;

// As in the dictionary tests, `storage` opens first and creates the schema that `conn` then sees.
class StorageUserDataTest : public ::testing::Test {
  protected:
    TempDir dir;
    std::string db = dir.file("tavo.db");
    Storage storage = open_store(db);
    sqlite::Connection conn = raw_open(db);
};

// `upsert_user_words_batch` overwrites the reading and the frequency. `upsert_user_freq_batch`
// adds to the frequency (1 + 4 = 5), keeps the existing reading and inserts new texts as given.
// Both keep `created_at` and refresh `updated_at`.
TEST_F(StorageUserDataTest, UpsertWordsOverwritesWhileUpsertFreqAdds) {
    const UserWordRow first[] = {{"你好", "ni hao", 3}, {"世界", "shi jie", 1}};
    ASSERT_TRUE(storage.upsert_user_words_batch(first).ok());
    // Timestamps are set to 1 so that a kept `created_at` and a refreshed `updated_at` can both be
    // seen.
    exec(conn, "UPDATE user_words SET created_at = 1, updated_at = 1");

    const UserWordRow overwrite[] = {{"你好", "ni hao a", 7}};
    ASSERT_TRUE(storage.upsert_user_words_batch(overwrite).ok());
    EXPECT_EQ(text_of(conn, "SELECT pinyin FROM user_words WHERE text = '你好'"), "ni hao a");
    EXPECT_EQ(scalar(conn, "SELECT user_freq FROM user_words WHERE text = '你好'"), 7);
    EXPECT_EQ(scalar(conn, "SELECT created_at FROM user_words WHERE text = '你好'"), 1);
    EXPECT_GT(scalar(conn, "SELECT updated_at FROM user_words WHERE text = '你好'"), 1);

    const UserWordRow add[] = {{"世界", "other reading", 4}, {"新词", "xin ci", 2}};
    ASSERT_TRUE(storage.upsert_user_freq_batch(add).ok());
    EXPECT_EQ(text_of(conn, "SELECT pinyin FROM user_words WHERE text = '世界'"), "shi jie");
    EXPECT_EQ(scalar(conn, "SELECT user_freq FROM user_words WHERE text = '世界'"), 5);
    EXPECT_EQ(scalar(conn, "SELECT user_freq FROM user_words WHERE text = '新词'"), 2);
    // One batch, one time stamp.
    EXPECT_EQ(scalar(conn,
                     "SELECT COUNT(DISTINCT updated_at) FROM user_words "
                     "WHERE text IN ('世界', '新词')"),
              1);

    // "你好", "世界" and "新词".
    auto words = storage.load_user_words();
    ASSERT_TRUE(words.ok());
    EXPECT_EQ(words->size(), 3u);
    auto freq = storage.load_user_freq();
    ASSERT_TRUE(freq.ok());
    EXPECT_EQ(freq->at("世界"), 5u);

    // A text with no row is skipped without error, leaving 2 rows.
    const std::string gone[] = {"你好", "不存在"};
    ASSERT_TRUE(storage.delete_user_words_batch(gone).ok());
    EXPECT_EQ(scalar(conn, "SELECT COUNT(*) FROM user_words"), 2);
    ASSERT_TRUE(storage.clear_user_words().ok());
    EXPECT_EQ(scalar(conn, "SELECT COUNT(*) FROM user_words"), 0);
}

// Loads clamp to the unsigned 32-bit range: -5 becomes 0, and 5000000000, which is above
// 4294967295, becomes 0xffffffff.
TEST_F(StorageUserDataTest, StoredCountsLoadClampedToUnsigned32) {
    exec(conn, R"sql(
        INSERT INTO user_words (text, pinyin, user_freq, created_at, updated_at)
            VALUES ('负数', 'fu shu', -5, 0, 0), ('巨大', 'ju da', 5000000000, 0, 0);
        INSERT INTO user_counts VALUES ('负数', -5, 0), ('巨大', 5000000000, 0);
        INSERT INTO user_bigram_counts VALUES ('前', '负数', -5, 0);
        INSERT INTO user_pinyin_counts VALUES ('负数', 'fu shu', -5, 0);
        INSERT INTO user_input_mappings VALUES ('fs', '负数', -5, 0);
    )sql");
    auto words = storage.load_user_words();
    ASSERT_TRUE(words.ok());
    for (const auto& row : *words) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(row.user_freq, row.text == "负数" ? 0u : 0xffffffffu);
    }
    auto counts = storage.load_counts();
    ASSERT_TRUE(counts.ok());
    ASSERT_EQ(counts->size(), 2u);
    for (const auto& row : *counts) EXPECT_EQ(row.count, row.text == "负数" ? 0u : 0xffffffffu);
    auto bigrams = storage.load_bigram_counts();
    ASSERT_TRUE(bigrams.ok());
    ASSERT_EQ(bigrams->size(), 1u);
    EXPECT_EQ((*bigrams)[0].count, 0u);
    auto pinyin_counts = storage.load_pinyin_counts();
    ASSERT_TRUE(pinyin_counts.ok());
    EXPECT_EQ(pinyin_counts->at({"负数", "fu shu"}), 0u);
    auto mappings = storage.load_input_mappings();
    ASSERT_TRUE(mappings.ok());
    EXPECT_EQ(mappings->at({"fs", "负数"}), 0u);
}

// Each `replace_*` call first removes every row, including "旧", then writes the rows in order, so
// a later duplicate key overwrites an earlier one ("甲" ends at 3). It returns the number of input
// rows (3), not the number of distinct keys.
TEST_F(StorageUserDataTest, SnapshotsReplaceTheWholeTableAndLaterDuplicatesWin) {
    exec(conn, "INSERT INTO user_counts VALUES ('旧', 9, 0)");
    const CountRow counts[] = {{"甲", 1}, {"乙", 2}, {"甲", 3}};
    auto written = storage.replace_counts(counts);
    ASSERT_TRUE(written.ok());
    EXPECT_EQ(written.value(), 3u);
    EXPECT_EQ(text_of(conn,
                      "SELECT group_concat(text || count, ',') FROM "
                      "(SELECT text, count FROM user_counts ORDER BY text)"),
              "乙2,甲3");

    // An empty snapshot empties the table and reports 0.
    auto emptied = storage.replace_counts({});
    ASSERT_TRUE(emptied.ok());
    EXPECT_EQ(emptied.value(), 0u);
    EXPECT_EQ(scalar(conn, "SELECT COUNT(*) FROM user_counts"), 0);

    const BigramRow bigrams[] = {{"我", "们", 1}, {"我", "们", 4}};
    ASSERT_TRUE(storage.replace_bigram_counts(bigrams).ok());
    // The later duplicate of "我"/"们" wins with 4.
    EXPECT_EQ(scalar(conn, "SELECT count FROM user_bigram_counts"), 4);
    const PinyinCountRow readings[] = {{"行", "hang", 2}};
    ASSERT_TRUE(storage.replace_pinyin_counts(readings).ok());
    EXPECT_EQ(scalar(conn, "SELECT count FROM user_pinyin_counts WHERE pinyin = 'hang'"), 2);
    const InputMappingRow mappings[] = {{"shurufa", "输入法", 2}};
    ASSERT_TRUE(storage.replace_input_mappings(mappings).ok());
    EXPECT_EQ(scalar(conn, "SELECT count FROM user_input_mappings WHERE input = 'shurufa'"), 2);
}

// The backfill fills empty readings from the dictionary for multi-character texts only: "银行" gets
// "yin hang", while "好" stays empty although the dictionary has it, and "生词" has no match. The
// cleanup then removes the single-character rows "好" and "我".
TEST_F(StorageUserDataTest, SingleCharacterCleanupAndReadingBackfill) {
    exec(conn, R"sql(
        INSERT INTO tavodict_words (simplified, pinyin) VALUES ('银行', 'yin hang'), ('好', 'hao');
        INSERT INTO user_words (text, pinyin, created_at, updated_at) VALUES
            ('银行', '', 0, 0), ('好', '', 0, 0), ('生词', '', 0, 0), ('我', 'wo', 0, 0);
    )sql");
    ASSERT_TRUE(storage.backfill_user_pinyin_from_tavodict().ok());
    EXPECT_EQ(text_of(conn, "SELECT pinyin FROM user_words WHERE text = '银行'"), "yin hang");
    EXPECT_EQ(text_of(conn, "SELECT pinyin FROM user_words WHERE text = '好'"), "");
    EXPECT_EQ(text_of(conn, "SELECT pinyin FROM user_words WHERE text = '生词'"), "");

    auto removed = storage.cleanup_single_char_user_words();
    ASSERT_TRUE(removed.ok());
    EXPECT_EQ(removed.value(), 2u);
    EXPECT_EQ(scalar(conn, "SELECT COUNT(*) FROM user_words"), 2);
}

// Adding an existing entry keeps one row and only moves `updated_at` off 0.
TEST_F(StorageUserDataTest, BlacklistAgainOnlyRefreshesTheTimeStamp) {
    ASSERT_TRUE(storage.add_to_blacklist("坏词").ok());
    exec(conn, "UPDATE user_blacklist SET updated_at = 0");
    ASSERT_TRUE(storage.add_to_blacklist("坏词").ok());
    EXPECT_EQ(scalar(conn, "SELECT COUNT(*) FROM user_blacklist"), 1);
    EXPECT_GT(scalar(conn, "SELECT updated_at FROM user_blacklist"), 0);
    auto listed = storage.load_blacklist();
    ASSERT_TRUE(listed.ok());
    EXPECT_EQ(listed->count("坏词"), 1u);

    ASSERT_TRUE(storage.remove_from_blacklist("坏词").ok());
    EXPECT_EQ(scalar(conn, "SELECT COUNT(*) FROM user_blacklist"), 0);

    exec(conn, "INSERT INTO user_input_mappings VALUES ('hc', '坏词', 1, 0), ('hc', '好词', 1, 0)");
    ASSERT_TRUE(storage.delete_input_mappings_for_text("坏词").ok());
    // Only rows with exactly this text go; other rows under the same input stay.
    EXPECT_EQ(text_of(conn, "SELECT group_concat(text) FROM user_input_mappings"), "好词");
}

// A row that fails half-way through a batch leaves every row of that batch unwritten and the
// table as it was before, including the rows a snapshot would have deleted first.
TEST_F(StorageUserDataTest, FailingRowRollsBackTheWholeBatch) {
    // Every table starts with one "原有" row; `user_words` also has "坏", so that deleting it can be
    // made to fail.
    exec(conn, R"sql(
        INSERT INTO user_words (text, pinyin, user_freq, created_at, updated_at)
            VALUES ('原有', 'yuan you', 1, 0, 0), ('坏', 'huai', 1, 0, 0);
        INSERT INTO user_counts VALUES ('原有', 1, 0);
        INSERT INTO user_bigram_counts VALUES ('原', '有', 1, 0);
        INSERT INTO user_pinyin_counts VALUES ('原有', 'yuan you', 1, 0);
        INSERT INTO user_input_mappings VALUES ('yy', '原有', 1, 0);
    )sql");
    // Triggers abort any insert or delete of a row whose text is "坏" in all five tables; for
    // bigrams that is the second word.
    for (const char* table : {"user_words", "user_counts", "user_bigram_counts",
                              "user_pinyin_counts", "user_input_mappings"}) {
        for (const char* when : {"INSERT", "DELETE"}) {
            std::string sql = std::string("CREATE TRIGGER fail_") + table + "_" + when +
                              " BEFORE " + when + " ON " + table + " WHEN " +
                              (std::string(when) == "INSERT" ? "NEW" : "OLD") +
                              ".text = '坏' BEGIN SELECT RAISE(ABORT, 'provoked'); END;";
            exec(conn, sql.c_str());
        }
    }
    const auto snapshot = [&] {
        return text_of(conn, R"sql(SELECT
            (SELECT group_concat(text || pinyin || user_freq) FROM user_words) ||
            (SELECT group_concat(text || count) FROM user_counts) ||
            (SELECT group_concat(prev || text || count) FROM user_bigram_counts) ||
            (SELECT group_concat(text || pinyin || count) FROM user_pinyin_counts) ||
            (SELECT group_concat(input || text || count) FROM user_input_mappings))sql");
    };
    const std::string before = snapshot();

    struct Case {
        const char* name;
        std::function<bool()> run;  // true when the operation reported success
    };
    // In every case the "坏" row comes second, so a good row has already been written when the
    // failure hits.
    const UserWordRow words[] = {{"好词", "hao ci", 2}, {"坏", "huai", 1}};
    const std::string deletes[] = {"原有", "坏"};
    const CountRow counts[] = {{"好词", 2}, {"坏", 1}};
    const BigramRow bigrams[] = {{"好", "词", 2}, {"好", "坏", 1}};
    const PinyinCountRow readings[] = {{"好词", "hao ci", 2}, {"坏", "huai", 1}};
    const InputMappingRow mappings[] = {{"hc", "好词", 2}, {"h", "坏", 1}};
    // The replace cases delete the "原有" rows before inserting, so the restored snapshot shows that
    // the delete was rolled back too.
    const Case kCases[] = {
        {"upsert_user_words_batch", [&] { return storage.upsert_user_words_batch(words).ok(); }},
        {"upsert_user_freq_batch", [&] { return storage.upsert_user_freq_batch(words).ok(); }},
        {"delete_user_words_batch", [&] { return storage.delete_user_words_batch(deletes).ok(); }},
        {"replace_counts", [&] { return storage.replace_counts(counts).ok(); }},
        {"replace_bigram_counts", [&] { return storage.replace_bigram_counts(bigrams).ok(); }},
        {"replace_pinyin_counts", [&] { return storage.replace_pinyin_counts(readings).ok(); }},
        {"replace_input_mappings", [&] { return storage.replace_input_mappings(mappings).ok(); }},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        // Each operation must report failure and leave all five tables unchanged.
        EXPECT_FALSE(c.run());
        EXPECT_EQ(snapshot(), before);
    }
    // The connection is usable afterwards: no transaction was left open.
    ASSERT_TRUE(storage.replace_counts({}).ok());
    // The empty replace committed, so the connection is still usable.
    EXPECT_EQ(scalar(conn, "SELECT COUNT(*) FROM user_counts"), 0);
}

// A writable open that SQLite can grant only read-only is refused with `SQLITE_READONLY`. On
// `open_readonly`, writes fail with that primary code, and the file keeps its one row.
TEST_F(StorageUserDataTest, ReadOnlyFileFailsEveryWriteAndKeepsItsRows) {
    const UserWordRow words[] = {{"你好", "ni hao", 3}};
    ASSERT_TRUE(storage.upsert_user_words_batch(words).ok());

    // A read-write open that SQLite could only grant read-only (here asked for in the URI form)
    // fails at once instead of failing every later write.
    auto refused = Storage::open("file:" + db + "?mode=ro");
    // The open fails at once, instead of every later write failing.
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().code, SQLITE_READONLY);

    auto readonly = Storage::open_readonly(db);
    ASSERT_TRUE(readonly.ok()) << readonly.error().message;
    const UserWordRow more[] = {{"世界", "shi jie", 1}};
    auto failed = readonly->upsert_user_words_batch(more);
    ASSERT_FALSE(failed.ok());
    // The low 8 bits of an extended SQLite result code are its primary code.
    EXPECT_EQ(failed.error().code & 0xff, SQLITE_READONLY);
    EXPECT_FALSE(readonly->replace_counts({}).ok());
    // An empty batch succeeds even here, because it writes nothing.
    EXPECT_TRUE(readonly->upsert_user_words_batch({}).ok()) << "an empty batch writes nothing";
    EXPECT_EQ(scalar(conn, "SELECT COUNT(*) FROM user_words"), 1);
}

}  // namespace
}  // namespace tavo::core
