/*
 * Opens a Storage over a temporary file and checks what the open leaves behind: tables, indexes,
 * step flags in db_meta, journal mode and stderr notices. The file is often shaped by hand first
 * through a raw connection. Each one-time step is expected to run only while its db_meta flag is
 * absent and to set the flag on success. A failed step leaves the flag unset, so the next open
 * tries the step again. Read-only opens and files that are not databases must come out unchanged.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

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

// The db_meta keys a fresh file must carry with value "1". Deleting one of them below makes the
// next open run its step again.
const char* const kStepFlags[] = {"polyphone_migrated",       "tavodict_translate_dropped",
                                  "bigram_migrated",          "tavodict_unique_migrated",
                                  "tavodict_letters_cleaned", "user_words_letters_cleaned"};

// Each test gets its own temporary directory, so db does not exist before the first open.
class StorageSchemaTest : public ::testing::Test {
  protected:
    TempDir dir;
    std::string db = dir.file("tavo.db");
};

// Stderr is captured across the open because cleanup steps report what they removed; a new file
// has nothing to remove, so nothing may be printed.
TEST_F(StorageSchemaTest, NewFileGetsEveryTableIndexAndStepFlag) {
    ::testing::internal::CaptureStderr();
    {
        auto storage = open_store(db);
        for (const char* flag : kStepFlags) {
            SCOPED_TRACE(flag);
            auto value = storage.get_meta(flag);
            ASSERT_TRUE(value.ok());
            // value_or turns a missing key into "<absent>", so an unset flag is named plainly in
            // the failure output.
            EXPECT_EQ(value->value_or("<absent>"), "1");
        }
        auto count = storage.tavodict_count();
        ASSERT_TRUE(count.ok());
        EXPECT_EQ(count.value(), 0);
    }
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "") << "nothing was cleaned up";

    // Checked through a separate raw connection after the Storage has gone out of scope, so only
    // what reached the file counts.
    auto conn = raw_open(db);
    for (const char* table :
         {"tavodict_words", "user_words", "user_input_mappings", "user_pinyin_counts",
          "user_bigram_counts", "user_counts", "user_blacklist", "db_meta"}) {
        SCOPED_TRACE(table);
        auto stmt = conn.prepare_cached(
            "SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name = ?1");
        ASSERT_TRUE(stmt.ok());
        ASSERT_TRUE((*stmt)->bind_all(table).ok());
        ASSERT_TRUE((*stmt)->step().value());
        EXPECT_EQ((*stmt)->column_int64(0), 1);
    }
    for (const char* index :
         {"idx_tavodict_pinyin", "idx_tavodict_initials", "idx_tavodict_unique", "idx_user_text",
          "idx_user_input_mappings_input", "idx_bigram_prev"}) {
        SCOPED_TRACE(index);
        auto stmt = conn.prepare_cached(
            "SELECT COUNT(*) FROM sqlite_master WHERE type = 'index' AND name = ?1");
        ASSERT_TRUE(stmt.ok());
        ASSERT_TRUE((*stmt)->bind_all(index).ok());
        ASSERT_TRUE((*stmt)->step().value());
        EXPECT_EQ((*stmt)->column_int64(0), 1);
    }
    EXPECT_EQ(text_of(conn, "PRAGMA journal_mode"), "wal");
}

// A second open must leave every schema statement in sqlite_master textually the same and keep the
// inserted row: no step re-creates or rewrites a table once it is in place.
TEST_F(StorageSchemaTest, ReopeningChangesNothing) {
    { auto storage = open_store(db); }
    auto conn = raw_open(db);
    exec(conn, "INSERT INTO tavodict_words (simplified, pinyin, freq) VALUES ('爱', 'ai', 800)");
    auto schema_before = text_of(conn, "SELECT group_concat(sql, ';') FROM sqlite_master");
    { auto storage = open_store(db); }
    EXPECT_EQ(text_of(conn, "SELECT group_concat(sql, ';') FROM sqlite_master"), schema_before);
    EXPECT_EQ(scalar(conn, "SELECT COUNT(*) FROM tavodict_words"), 1);
}

// The hand-made table has no is_primary column, and polyphone_migrated is already flagged; the
// open must still add the column and fill it. For 行, xing with freq 900 gets 1 and hang with 500
// gets 0; 银行 has one reading and gets 1.
TEST_F(StorageSchemaTest, TableWithoutPrimaryColumnGetsItAndFreshMarks) {
    auto conn = raw_open(db);
    exec(conn, R"sql(
        CREATE TABLE tavodict_words (id INTEGER PRIMARY KEY, simplified TEXT NOT NULL,
                                     pinyin TEXT NOT NULL, freq INTEGER DEFAULT 0);
        INSERT INTO tavodict_words (simplified, pinyin, freq) VALUES
            ('行', 'xing', 900), ('行', 'hang', 500), ('银行', 'yin hang', 700);
        CREATE TABLE db_meta (key TEXT PRIMARY KEY, value TEXT NOT NULL);
        INSERT INTO db_meta VALUES ('polyphone_migrated', '1');
    )sql");
    { auto storage = open_store(db); }
    EXPECT_EQ(scalar(conn, "SELECT is_primary FROM tavodict_words WHERE pinyin = 'xing'"), 1);
    EXPECT_EQ(scalar(conn, "SELECT is_primary FROM tavodict_words WHERE pinyin = 'hang'"), 0);
    EXPECT_EQ(scalar(conn, "SELECT is_primary FROM tavodict_words WHERE simplified = '银行'"), 1);
}

// A hand-set mark survives reopening because the flag is set. An explicit refresh_polyphone_marks
// recomputes the mark anyway, reports one changed row and turns the 1 into 0.
TEST_F(StorageSchemaTest, MarksAreNotRecomputedOnceFlagged) {
    { auto storage = open_store(db); }
    auto conn = raw_open(db);
    exec(conn,
         "INSERT INTO tavodict_words (simplified, pinyin, is_primary) VALUES ('行', 'hang', 1)");
    { auto storage = open_store(db); }
    EXPECT_EQ(scalar(conn, "SELECT is_primary FROM tavodict_words"), 1);

    auto storage = open_store(db);
    auto changed = storage.refresh_polyphone_marks();
    ASSERT_TRUE(changed.ok());
    EXPECT_EQ(changed.value(), 1u);
    EXPECT_EQ(scalar(conn, "SELECT is_primary FROM tavodict_words"), 0);
}

// A legacy table with translation columns must be rebuilt without them. Ids, freq and text carry
// over, and the marks are normalised.
TEST_F(StorageSchemaTest, LegacyTranslationColumnsAreDroppedKeepingIds) {
    auto conn = raw_open(db);
    exec(conn, R"sql(
        CREATE TABLE tavodict_words (id INTEGER PRIMARY KEY, simplified TEXT NOT NULL,
            traditional TEXT, pinyin TEXT NOT NULL, pinyin_tones TEXT, english TEXT,
            freq INTEGER DEFAULT 0, is_primary INTEGER DEFAULT 1);
        INSERT INTO tavodict_words VALUES
            (7, '爱情', '愛情', 'ai qing', 'ài qíng', 'love', 1200, NULL),
            (42, '行', '行', 'hang', 'háng', 'row', 300, 1);
    )sql");
    { auto storage = open_store(db); }
    EXPECT_EQ(scalar(conn,
                     "SELECT COUNT(*) FROM pragma_table_info('tavodict_words') "
                     "WHERE name IN ('traditional', 'pinyin_tones', 'english')"),
              0);
    EXPECT_EQ(scalar(conn, "SELECT freq FROM tavodict_words WHERE id = 7"), 1200);
    EXPECT_EQ(scalar(conn, "SELECT is_primary FROM tavodict_words WHERE id = 7"), 1) << "NULL → 1";
    EXPECT_EQ(text_of(conn, "SELECT simplified FROM tavodict_words WHERE id = 42"), "行");
    // Stored as 1 but read back as 0, so marks are recomputed after the rebuild rather than
    // copied.
    EXPECT_EQ(scalar(conn, "SELECT is_primary FROM tavodict_words WHERE id = 42"), 0);
    EXPECT_EQ(scalar(conn, "SELECT COUNT(*) FROM sqlite_master WHERE name = 'tavodict_words_new'"),
              0);
    // All three tavodict indexes must exist on the rebuilt table; in SQLite, dropping the old
    // table also drops its indexes.
    EXPECT_EQ(scalar(conn,
                     "SELECT COUNT(*) FROM sqlite_master WHERE type = 'index' AND "
                     "name IN ('idx_tavodict_pinyin', 'idx_tavodict_initials', "
                     "'idx_tavodict_unique')"),
              3);
}

TEST_F(StorageSchemaTest, LegacyTrigramTableIsDropped) {
    auto conn = raw_open(db);
    exec(conn, "CREATE TABLE user_trigram_counts (a TEXT, b TEXT, c TEXT, count INTEGER)");
    { auto storage = open_store(db); }
    EXPECT_EQ(scalar(conn, "SELECT COUNT(*) FROM sqlite_master WHERE name = 'user_trigram_counts'"),
              0);
}

// Rows sharing simplified and pinyin collapse to one. 爱/ai ties at freq 800 between ids 5 and 3,
// so id 3 stays. 好/hao keeps id 9, whose 900 beats ids 1 and 2. 好/hao ren differs in pinyin and
// keeps id 4, which leaves 3,4,9.
TEST_F(StorageSchemaTest, DuplicatesCollapseToHighestFrequencyThenLowestId) {
    auto conn = raw_open(db);
    exec(conn, R"sql(
        CREATE TABLE tavodict_words (id INTEGER PRIMARY KEY, simplified TEXT NOT NULL,
            pinyin TEXT NOT NULL, freq INTEGER DEFAULT 0, is_primary INTEGER DEFAULT 1);
        INSERT INTO tavodict_words (id, simplified, pinyin, freq) VALUES
            (5, '爱', 'ai', 800), (3, '爱', 'ai', 800),
            (1, '好', 'hao', 800), (9, '好', 'hao', 900), (2, '好', 'hao', 800),
            (4, '好', 'hao ren', 10);
    )sql");
    { auto storage = open_store(db); }
    EXPECT_EQ(text_of(conn,
                      "SELECT group_concat(id, ',') FROM "
                      "(SELECT id FROM tavodict_words ORDER BY id)"),
              "3,4,9");
}

// The unique index already exists, so the open must not set the deleted flag again: the step
// counts as skipped, not rerun.
TEST_F(StorageSchemaTest, ExistingUniqueIndexSkipsTheDuplicateDeletion) {
    { auto storage = open_store(db); }
    auto conn = raw_open(db);
    exec(conn, "DELETE FROM db_meta WHERE key = 'tavodict_unique_migrated'");
    { auto storage = open_store(db); }
    EXPECT_EQ(scalar(conn, "SELECT COUNT(*) FROM db_meta WHERE key = 'tavodict_unique_migrated'"),
              0);
}

// Both letter flags are removed and rows added. tavodict must lose only the all-letter entries a
// and Z and keep ab and a啊. user_words must lose every text containing a letter, QQ群 and abc, and
// keep 中文. Each step prints one line with its count, here 2 and 2.
TEST_F(StorageSchemaTest, LetterEntriesAreCleanedOnceWithOneLineEach) {
    { auto storage = open_store(db); }
    auto conn = raw_open(db);
    exec(conn, R"sql(
        DELETE FROM db_meta WHERE key IN ('tavodict_letters_cleaned', 'user_words_letters_cleaned');
        INSERT INTO tavodict_words (simplified, pinyin) VALUES
            ('a', 'a'), ('Z', 'z'), ('ab', 'a b'), ('a啊', 'a a'), ('中', 'zhong');
        INSERT INTO user_words (text, pinyin, created_at, updated_at) VALUES
            ('QQ群', 'q q qun', 0, 0), ('abc', '', 0, 0), ('中文', 'zhong wen', 0, 0);
    )sql");

    ::testing::internal::CaptureStderr();
    { auto storage = open_store(db); }
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "[storage] 清理了 2 条字母脏词条\n[storage] 清理了 2 条含字母的脏自造词\n");
    EXPECT_EQ(text_of(conn,
                      "SELECT group_concat(simplified, ',') FROM "
                      "(SELECT simplified FROM tavodict_words ORDER BY id)"),
              "ab,a啊,中");
    EXPECT_EQ(text_of(conn, "SELECT group_concat(text, ',') FROM user_words"), "中文");

    // Flagged now: letters added later stay.
    exec(conn, "INSERT INTO tavodict_words (simplified, pinyin) VALUES ('b', 'b')");
    ::testing::internal::CaptureStderr();
    { auto storage = open_store(db); }
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(scalar(conn, "SELECT COUNT(*) FROM tavodict_words WHERE simplified = 'b'"), 1);
}

// The trigger aborts every delete from user_words, so the letter cleanup fails. The open must fail
// carrying the trigger's message and leave the flag unset.
TEST_F(StorageSchemaTest, FailedStepFailsTheOpenAndRunsAgainNextTime) {
    { auto storage = open_store(db); }
    auto conn = raw_open(db);
    exec(conn, R"sql(
        DELETE FROM db_meta WHERE key = 'user_words_letters_cleaned';
        INSERT INTO user_words (text, pinyin, created_at, updated_at) VALUES ('abc', '', 0, 0);
        CREATE TRIGGER keep_words BEFORE DELETE ON user_words
            BEGIN SELECT RAISE(ABORT, 'provoked'); END;
    )sql");
    auto failed = Storage::open(db);
    ASSERT_FALSE(failed.ok());
    EXPECT_NE(failed.error().message.find("provoked"), std::string::npos);
    EXPECT_EQ(scalar(conn, "SELECT COUNT(*) FROM db_meta WHERE key = 'user_words_letters_cleaned'"),
              0);

    // With the trigger gone, the next open reruns the step, removes the one row and reports a
    // count of 1.
    exec(conn, "DROP TRIGGER keep_words");
    ::testing::internal::CaptureStderr();
    { auto storage = open_store(db); }
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "[storage] 清理了 1 条含字母的脏自造词\n");
    EXPECT_EQ(scalar(conn, "SELECT COUNT(*) FROM user_words"), 0);

    // A path inside a folder that does not exist cannot be created, so the open fails.
    EXPECT_FALSE(Storage::open(dir.file("no/such/folder/tavo.db")).ok());
}

// A missing key comes back ok as an empty optional, not as an error, and set_meta on an existing
// key overwrites the value.
TEST_F(StorageSchemaTest, MetaValuesAreReplacedAndMissingKeysAbsent) {
    auto storage = open_store(db);
    auto missing = storage.get_meta("no_such_key");
    ASSERT_TRUE(missing.ok());
    EXPECT_FALSE(missing->has_value());
    ASSERT_TRUE(storage.set_meta("k", "first").ok());
    ASSERT_TRUE(storage.set_meta("k", "second").ok());
    auto value = storage.get_meta("k");
    ASSERT_TRUE(value.ok());
    EXPECT_EQ(value->value_or(""), "second");
}

// open_readonly never creates a file: a missing path fails and the file stays absent.
TEST_F(StorageSchemaTest, ReadOnlyOpenCreatesAndMigratesNothing) {
    auto missing = Storage::open_readonly(dir.file("missing.db"));
    EXPECT_FALSE(missing.ok());
    EXPECT_FALSE(std::filesystem::exists(dir.file("missing.db")));

    auto conn = raw_open(db);
    exec(conn, R"sql(
        CREATE TABLE tavodict_words (id INTEGER PRIMARY KEY, simplified TEXT NOT NULL,
                                     pinyin TEXT NOT NULL, freq INTEGER DEFAULT 0);
        INSERT INTO tavodict_words (simplified, pinyin, freq) VALUES ('爱', 'ai', 1);
    )sql");
    {
        auto seed = Storage::open_readonly(db);
        ASSERT_TRUE(seed.ok());
        auto count = seed->tavodict_count();
        ASSERT_TRUE(count.ok());
        EXPECT_EQ(count.value(), 1);
        EXPECT_FALSE(seed->get_meta("polyphone_migrated").ok()) << "no db_meta table to read";
        EXPECT_FALSE(seed->set_meta("k", "v").ok());
    }
    // Neither db_meta nor the is_primary column appears afterwards, so the read-only open ran no
    // step.
    EXPECT_EQ(scalar(conn, "SELECT COUNT(*) FROM sqlite_master WHERE name = 'db_meta'"), 0);
    EXPECT_EQ(scalar(conn,
                     "SELECT COUNT(*) FROM pragma_table_info('tavodict_words') "
                     "WHERE name = 'is_primary'"),
              0);
}

TEST_F(StorageSchemaTest, FileThatIsNotADatabaseFailsAndStaysUnchanged) {
    const std::string junk = "this is a plain text file, not a database\n";
    {
        std::ofstream out(db, std::ios::binary);
        out << junk;
    }
    auto storage = Storage::open(db);
    ASSERT_FALSE(storage.ok());
    // Only the low byte of the extended code is compared, so any SQLITE_NOTADB variant passes.
    EXPECT_EQ(storage.error().code & 0xff, SQLITE_NOTADB);

    auto readonly = Storage::open_readonly(db);
    // open_readonly may either fail or succeed here, but if it opens, a read must fail.
    if (readonly.ok()) {
        EXPECT_FALSE(readonly->tavodict_count().ok());
    }
    EXPECT_EQ(tavo_engine_tavodict_count_at_path(db.c_str()), -1);

    std::ifstream in(db, std::ios::binary);
    std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(content, junk);
    // The directory must hold only the original file, so no journal, -wal or -shm file was
    // created.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                            std::filesystem::directory_iterator()),
              1)
        << "no journal or WAL files left behind";
}

}  // namespace
}  // namespace tavo::core
