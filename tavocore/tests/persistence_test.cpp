/*
 * Tests how an engine loads from and saves to its SQLite file. Open builds the lexicon from
 * tavodict_words or from the built-in lexicon, loads user words, counts and input mappings, and
 * cleans bad rows. Flush writes all pending state in one transaction and keeps it pending when any
 * write fails. Later tests cover reloads, flattening, running without a store, the C interface's
 * argument guards, and crash safety: a forked child engine is killed with SIGKILL before or during
 * a flush. Tables are seeded and inspected through a raw connection beside the engine's own.
 */
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <latch>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>

#include "engine/dict_admin.h"
#include "engine/learning.h"
#include "engine/persistence.h"
#include "storage_test_support.h"
#include "tavocore.h"

namespace tavo::core {
namespace {

using test_support::exec;
using test_support::raw_open;
using test_support::scalar;
using test_support::TempDir;
using test_support::text_of;

using test_support::open_engine;

// A word counts as present when the lexicon has any frequency for that reading and text, zero
// included.
bool dict_has(const Dict& dict, const char* pinyin, const char* text) {
    return dict.find_freq(pinyin, text).has_value();
}

class StoreEngineTest : public ::testing::Test {
  protected:
    // A database file with its schema, set up by raw SQL before an engine opens it.
    sqlite::Connection seeded(const char* sql) {
        { auto schema = Storage::open(db); }
        // Storage::open in the scope above creates the file and closes it before raw SQL runs; the
        // connection is returned for later checks.
        auto conn = raw_open(db);
        exec(conn, sql);
        return conn;
    }

    TempDir dir;
    std::string db = dir.file("tavo.db");
};

TEST_F(StoreEngineTest, NewFileStartsFromTheBuiltinLexiconAndFirstFlushWritesEmptyTables) {
    Engine engine = open_engine(db);
    ASSERT_TRUE(engine.storage.has_value());
    EXPECT_TRUE(dict_has(engine.dict, "ni hao", "你好"));
    // The system words are held once; rebuilds read them again from the store.
    EXPECT_FALSE(engine.base_dict.has_value());
    // A fresh engine counts as dirty, so the first flush runs and then clears it.
    EXPECT_TRUE(is_dirty(engine));
    ASSERT_TRUE(flush(engine).ok());
    EXPECT_FALSE(is_dirty(engine));

    auto conn = raw_open(db);
    // The built-in lexicon is not copied into tavodict_words, and with nothing learned yet every
    // user table is empty.
    for (const char* table :
         {"SELECT COUNT(*) FROM tavodict_words", "SELECT COUNT(*) FROM user_counts",
          "SELECT COUNT(*) FROM user_bigram_counts", "SELECT COUNT(*) FROM user_pinyin_counts",
          "SELECT COUNT(*) FROM user_input_mappings"}) {
        SCOPED_TRACE(table);
        EXPECT_EQ(scalar(conn, table), 0);
    }
}

TEST_F(StoreEngineTest, OpenBuildsTheLexiconFromTheTableHighestFrequencyFirst) {
    seeded(
        "INSERT INTO tavodict_words (simplified, pinyin, freq, is_primary) VALUES "
        "('测试', 'ce shi', 700, 1), ('厕室', 'ce shi', 90, 1), ('行', 'hang', 300, 0);");
    Engine engine = open_engine(db);
    EXPECT_EQ(engine.dict.find_freq("ce shi", "测试"), 700u);
    EXPECT_EQ(engine.dict.find_freq("hang", "行"), 300u);
    // The table replaces the built-in lexicon entirely.
    EXPECT_FALSE(dict_has(engine.dict, "ni hao", "你好"));
}

TEST_F(StoreEngineTest, OpenLoadsUserWordsAndCleansUp) {
    auto conn = seeded(
        "INSERT INTO tavodict_words (simplified, pinyin, freq) VALUES ('北京', 'bei jing', 900);"
        "INSERT INTO user_words (text, pinyin, user_freq, created_at, updated_at) VALUES "
        "('字', 'zi', 5, 0, 0), ('北京', '', 4, 0, 0), ('新造词', 'xin zao ci', 8, 0, 0);");
    Engine engine = open_engine(db);
    // One-character rows are deleted and never loaded; an empty reading is backfilled.
    EXPECT_EQ(scalar(conn, "SELECT COUNT(*) FROM user_words WHERE text = '字'"), 0);
    EXPECT_FALSE(engine.user_words.readings().contains("字"));
    EXPECT_EQ(engine.user_words.readings().at("北京"), "bei jing");
    EXPECT_EQ(engine.user_words.readings().at("新造词"), "xin zao ci");
    // A user word keeps a frequency the lexicon already has, else gets the estimate.
    EXPECT_EQ(engine.dict.find_freq("bei jing", "北京"), 900u);
    EXPECT_TRUE(dict_has(engine.dict, "xin zao ci", "新造词"));
}

TEST_F(StoreEngineTest, CountsSnapshotWinsOverUserWordCountsOnlyWhenItHasRows) {
    const char* kUserWords =
        "INSERT INTO user_words (text, pinyin, user_freq, created_at, updated_at) VALUES "
        "('你好', 'ni hao', 80, 0, 0);";
    {
        SCOPED_TRACE("user_counts empty");
        seeded(kUserWords);
        // With user_counts empty, the count comes from user_freq: 80 × 7/8 = 70.
        Engine engine = open_engine(db);
        // Opening ends by scaling counts to 7/8.
        EXPECT_EQ(engine.freq_model.count("你好"), 70u);
    }
    {
        // This block reseeds the same file, so the 你好 row from the first block is still there;
        // user_counts now has rows and wins (16 × 7/8 = 14, 40 × 7/8 = 35), while the reading
        // still comes from user_words.
        SCOPED_TRACE("user_counts with rows");
        seeded(
            "INSERT INTO user_counts (text, count, updated_at) VALUES "
            "('你好', 16, 0), ('的', 40, 0);");
        Engine engine = open_engine(db);
        EXPECT_EQ(engine.freq_model.count("你好"), 14u);
        EXPECT_EQ(engine.freq_model.count("的"), 35u);
        EXPECT_EQ(engine.user_words.readings().at("你好"), "ni hao");
    }
}

TEST_F(StoreEngineTest, InputMappingsGivePhrasesOfThreeToEightCharacters) {
    seeded(
        "INSERT INTO user_input_mappings (input, text, count, updated_at) VALUES "
        "('shurufa', '输入法', 2, 0), ('srf', '输入法', 12, 0), ('zero', '输入法', 0, 0),"
        "('', '输入法', 5, 0), ('nh', '你好', 5, 0), ('long', '一二三四五六七八九', 5, 0),"
        "('eight', '一二三四五六七八', 1, 0);");
    // Only rows with a positive count, a non-empty input and a text of three to eight characters
    // become phrases; counts 2, 12 and 1 come out as weights 3000, 10000 and 2000.
    Engine engine = open_engine(db);
    using Phrases = std::vector<std::pair<std::string, std::uint32_t>>;
    EXPECT_EQ(engine.phrase_mappings.at("shurufa"), (Phrases{{"输入法", 3000}}));
    EXPECT_EQ(engine.phrase_mappings.at("srf"), (Phrases{{"输入法", 10000}}));
    EXPECT_EQ(engine.phrase_mappings.at("eight"), (Phrases{{"一二三四五六七八", 2000}}));
    for (const char* input : {"zero", "", "nh", "long"}) {
        SCOPED_TRACE(input);
        EXPECT_FALSE(engine.phrase_mappings.contains(input));
    }
    EXPECT_EQ(engine.phrase_mappings.size(), 3u);
    // input_mappings keeps every row: 输入法 has four inputs, the zero-count and empty-input rows
    // among them, and the two- and nine-character texts keep one each.
    EXPECT_EQ(engine.input_mappings.inputs_of("输入法")->size(), 4u);
    EXPECT_EQ(engine.input_mappings.inputs_of("你好")->size(), 1u);
    EXPECT_EQ(engine.input_mappings.inputs_of("一二三四五六七八九")->size(), 1u);
}

TEST_F(StoreEngineTest, LearnedStateSurvivesFlushAndReopen) {
    {
        Engine engine = open_engine(db);
        // The three commits give the unigram counts, the 你好→世界 bigram and the 行/hang reading count
        // that are checked after reopen.
        commit_internal(engine, "nihao", "你好", "ni hao", true, false);
        commit_internal(engine, "shijie", "世界", "shi jie", true, false);
        commit_internal(engine, "hang", "行", "hang", true, false);
        learn(engine, "新造词", "xin zao ci");
        engine.blacklist.insert("never");  // the blacklist is written at once, not by the flush
        ASSERT_TRUE(flush(engine).ok());
    }
    Engine engine = open_engine(db);
    EXPECT_GT(engine.freq_model.count("你好"), 0u);
    EXPECT_GT(engine.freq_model.bigram_count("你好", "世界"), 0u);
    EXPECT_GT(engine.freq_model.pinyin_count("行", "hang"), 0u);
    EXPECT_TRUE(engine.input_mappings.counts().contains(TextPair{"nihao", "你好"}));
    EXPECT_EQ(engine.user_words.readings().at("新造词"), "xin zao ci");
    EXPECT_TRUE(dict_has(engine.dict, "xin zao ci", "新造词"));
    // The entry put straight into the in-memory blacklist does not come back after reopen.
    EXPECT_FALSE(engine.blacklist.contains("never"));
}

TEST_F(StoreEngineTest, FlushWritesPendingWordsWithDefaultsAndNeverSingleCharacters) {
    Engine engine = open_engine(db);
    // Queued without a reading, the word is written with an empty pinyin and user_freq 1.
    engine.user_words.queue_write("新词");
    // A single character is held in memory, but flush never writes it, which leaves one row.
    engine.user_words.put("字", "zi");
    engine.dirty = true;
    ASSERT_TRUE(flush(engine).ok());
    EXPECT_TRUE(engine.user_words.pending_upserts().empty());

    auto conn = raw_open(db);
    EXPECT_EQ(scalar(conn, "SELECT COUNT(*) FROM user_words"), 1);
    EXPECT_EQ(text_of(conn, "SELECT pinyin FROM user_words WHERE text = '新词'"), "");
    EXPECT_EQ(scalar(conn, "SELECT user_freq FROM user_words WHERE text = '新词'"), 1);
}

TEST_F(StoreEngineTest, FlushWithOnlyTheModelDirtyWritesNothing) {
    Engine engine = open_engine(db);
    ASSERT_TRUE(flush(engine).ok());
    // Recording a use dirties only the frequency model; is_dirty reports it, yet the flush writes
    // no user_counts rows.
    engine.freq_model.record("你好");
    ASSERT_TRUE(engine.freq_model.dirty);
    ASSERT_FALSE(engine.dirty);
    EXPECT_TRUE(is_dirty(engine));
    ASSERT_TRUE(flush(engine).ok());
    EXPECT_FALSE(is_dirty(engine));
    auto conn = raw_open(db);
    EXPECT_EQ(scalar(conn, "SELECT COUNT(*) FROM user_counts"), 0);
}

// A trigger makes one table refuse writes, as a full or busy disk would.
constexpr const char* kFailUserWordDeletes =
    "CREATE TRIGGER fail_deletes BEFORE DELETE ON user_words "
    "BEGIN SELECT RAISE(ABORT, 'disk full'); END;";
// Fails every insert into user_counts, so any flush that has counts to write fails.
constexpr const char* kFailCounts =
    "CREATE TRIGGER fail_counts BEFORE INSERT ON user_counts "
    "BEGIN SELECT RAISE(ABORT, 'disk full'); END;";

TEST_F(StoreEngineTest, FailedBatchKeepsItsWordsPendingForTheNextFlush) {
    auto conn = seeded(
        "INSERT INTO user_words (text, pinyin, user_freq, created_at, updated_at) VALUES "
        "('旧词', 'jiu ci', 3, 0, 0);");
    Engine engine = open_engine(db);
    ASSERT_TRUE(flush(engine).ok());
    // Erasing the seeded word queues a delete and learning queues an upsert; the trigger then
    // fails the delete batch.
    engine.user_words.erase("旧词");
    learn(engine, "新词", "xin ci");
    exec(conn, kFailUserWordDeletes);

    EXPECT_FALSE(flush(engine).ok());
    // Later batches did not run; nothing pending was lost.
    EXPECT_EQ(engine.user_words.pending_deletes(), (UserWords::TextSet{"旧词"}));
    EXPECT_TRUE(engine.user_words.pending_upserts().contains("新词"));
    EXPECT_TRUE(is_dirty(engine));
    // 新词 was not written either, though only the deletes failed.
    EXPECT_EQ(scalar(conn, "SELECT COUNT(*) FROM user_words WHERE text = '新词'"), 0);

    exec(conn, "DROP TRIGGER fail_deletes;");
    // With the trigger gone, the same pending work succeeds: the delete and the upsert both land
    // and nothing stays pending.
    ASSERT_TRUE(flush(engine).ok());
    EXPECT_EQ(scalar(conn, "SELECT COUNT(*) FROM user_words WHERE text = '旧词'"), 0);
    EXPECT_EQ(scalar(conn, "SELECT COUNT(*) FROM user_words WHERE text = '新词'"), 1);
    EXPECT_TRUE(engine.user_words.pending_deletes().empty());
    EXPECT_FALSE(is_dirty(engine));
}

TEST_F(StoreEngineTest, FailedFlushWritesNothingOfAnyTableAndKeepsTheEngineDirty) {
    auto conn = seeded(kFailCounts);
    Engine engine = open_engine(db);
    learn(engine, "新词", "xin ci");
    commit_internal(engine, "nihao", "你好", "ni hao", true, false);
    EXPECT_FALSE(flush(engine).ok());
    // The counts failed last, yet the user words and mappings written before them rolled back:
    // the tables never hold one flush's words beside another's counts.
    EXPECT_EQ(scalar(conn, "SELECT COUNT(*) FROM user_words"), 0);
    EXPECT_EQ(scalar(conn, "SELECT COUNT(*) FROM user_input_mappings"), 0);
    EXPECT_EQ(scalar(conn, "SELECT COUNT(*) FROM user_counts"), 0);
    EXPECT_TRUE(engine.dirty);
    EXPECT_TRUE(engine.user_words.pending_upserts().contains("新词"));

    exec(conn, "DROP TRIGGER fail_counts;");
    ASSERT_TRUE(flush(engine).ok());
    EXPECT_GT(scalar(conn, "SELECT COUNT(*) FROM user_counts"), 0);
}

// Tests run as root, where file modes do not stop writes, and SQLite keeps writing to a moved
// file in WAL mode; so the engine's connection is swapped for a read-only one, which refuses every
// write as a read-only mount or file would.
TEST_F(StoreEngineTest, ReadOnlyDatabaseFailsTheFlushUntilWritableAgain) {
    Engine engine = open_engine(db);
    ASSERT_TRUE(flush(engine).ok());
    learn(engine, "新词", "xin ci");
    // Replaces the engine's store with a read-only connection to the same file, so every write in
    // the next flush is refused.
    engine.storage.emplace(std::move(Storage::open_readonly(db)).value());

    EXPECT_FALSE(flush(engine).ok());
    EXPECT_TRUE(engine.user_words.pending_upserts().contains("新词"));
    // The learned word stays in memory as well as pending.
    EXPECT_TRUE(engine.user_words.readings().contains("新词"));
    EXPECT_TRUE(is_dirty(engine));

    // Back on a writable store, the held work is written.
    engine.storage.emplace(test_support::open_store(db));
    ASSERT_TRUE(flush(engine).ok());
    EXPECT_FALSE(is_dirty(engine));
    auto conn = raw_open(db);
    EXPECT_EQ(scalar(conn, "SELECT COUNT(*) FROM user_words WHERE text = '新词'"), 1);
}

TEST_F(StoreEngineTest, SecondEngineOnTheSameFileWaitsForTheWriter) {
    Engine first = open_engine(db);
    Engine second = open_engine(db);
    learn(first, "第一", "di yi");
    learn(second, "第二", "di er");
    ASSERT_TRUE(flush(first).ok());

    // Another connection holds the write lock for a moment; the flush waits instead of failing.
    std::latch locked(1);
    // Holds the write lock for about 200 ms; the latch makes the flush start only once the lock is
    // taken.
    std::jthread writer([&] {
        auto conn = raw_open(db);
        exec(conn, "BEGIN IMMEDIATE;");
        locked.count_down();
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        exec(conn, "COMMIT;");
    });
    locked.wait();
    // The second flush must wait out the lock instead of returning an error.
    ASSERT_TRUE(flush(second).ok());
    writer.join();

    auto conn = raw_open(db);
    // Both engines' words end up in the file.
    EXPECT_EQ(scalar(conn, "SELECT COUNT(*) FROM user_words"), 2);
}

TEST_F(StoreEngineTest, ReloadTavodictRereadsTheSystemWordsAndKeepsUserWords) {
    auto conn = seeded(
        "INSERT INTO tavodict_words (simplified, pinyin, freq) VALUES ('测试', 'ce shi', 700);");
    Engine engine = open_engine(db);
    learn(engine, "新造词", "xin zao ci");
    exec(conn,
         "DELETE FROM tavodict_words;"
         "INSERT INTO tavodict_words (simplified, pinyin, freq) VALUES ('北京', 'bei jing', 900);");
    // The rows now hold only 北京; after reload 测试 is gone and the learned word stays.
    ASSERT_TRUE(reload_tavodict(engine).ok());
    EXPECT_FALSE(dict_has(engine.dict, "ce shi", "测试"));
    EXPECT_TRUE(dict_has(engine.dict, "bei jing", "北京"));
    EXPECT_TRUE(dict_has(engine.dict, "xin zao ci", "新造词"));

    // An emptied table means the built-in lexicon again.
    exec(conn, "DELETE FROM tavodict_words;");
    ASSERT_TRUE(reload_tavodict(engine).ok());
    EXPECT_TRUE(dict_has(engine.dict, "ni hao", "你好"));
}

// Words loaded at open are user words like any other: clearing them, or deleting their rows and
// reloading, takes them out of the lexicon at once.
TEST_F(StoreEngineTest, ClearedOrDeletedUserWordsLeaveTheLexiconWithoutARestart) {
    auto conn = seeded(
        "INSERT INTO tavodict_words (simplified, pinyin, freq) VALUES ('北京', 'bei jing', 900);"
        "INSERT INTO user_words (text, pinyin, user_freq, created_at, updated_at) VALUES "
        "('新造词', 'xin zao ci', 8, 0, 0), ('旧词', 'jiu ci', 3, 0, 0);");
    Engine engine = open_engine(db);
    ASSERT_TRUE(dict_has(engine.dict, "xin zao ci", "新造词"));

    exec(conn, "DELETE FROM user_words WHERE text = '旧词';");
    // A row deleted behind the engine's back leaves the lexicon at reload_user_state.
    ASSERT_TRUE(reload_user_state(engine).ok());
    EXPECT_FALSE(dict_has(engine.dict, "jiu ci", "旧词"));
    EXPECT_TRUE(dict_has(engine.dict, "xin zao ci", "新造词"));

    // clear_user_words removes learned words from the lexicon and keeps system words such as 北京.
    clear_user_words(engine);
    EXPECT_FALSE(dict_has(engine.dict, "xin zao ci", "新造词"));
    EXPECT_TRUE(dict_has(engine.dict, "bei jing", "北京"));
}

TEST_F(StoreEngineTest, FlattenWaitsForASyncThenReloads) {
    auto conn = seeded(
        "INSERT INTO tavodict_words (simplified, pinyin, freq) VALUES ('测试', 'ce shi', 9500),"
        "('北京', 'bei jing', 1500);");
    Engine engine = open_engine(db);
    // Without a tavodict_sync_hash entry in db_meta, flattening changes nothing and returns 0.
    EXPECT_EQ(flatten_freq_and_reload(engine), 0u);
    exec(conn, "INSERT INTO db_meta (key, value) VALUES ('tavodict_sync_hash', '0');");
    // Once the entry exists, both rows are flattened and the call returns 2: 9500 becomes 500 and
    // 1500 becomes 200.
    EXPECT_EQ(flatten_freq_and_reload(engine), 2u);
    EXPECT_EQ(engine.dict.find_freq("ce shi", "测试"), 500u);
    EXPECT_EQ(engine.dict.find_freq("bei jing", "北京"), 200u);
    // A further call returns 0.
    EXPECT_EQ(flatten_freq_and_reload(engine), 0u);
}

TEST_F(StoreEngineTest, WithoutAStoreEverythingSucceedsAndDoesNothing) {
    Engine engine;
    // Without storage, flush succeeds but leaves dirty set.
    engine.dirty = true;
    EXPECT_TRUE(flush(engine).ok());
    EXPECT_TRUE(engine.dirty);
    EXPECT_TRUE(reload_tavodict(engine).ok());
    EXPECT_TRUE(reload_user_state(engine).ok());
    EXPECT_EQ(flatten_freq_and_reload(engine), 0u);
}

TEST_F(StoreEngineTest, UnopenableFileFailsConstruction) {
    // A directory at the file's path, and a path whose parent folder is missing, both make opening
    // fail.
    std::filesystem::create_directories(dir.file("folder.db"));
    EXPECT_FALSE(new_with_db(dir.file("folder.db")).ok());
    EXPECT_FALSE(new_with_db(dir.file("missing/tavo.db")).ok());
}

// ---- through the C interface

struct Handle {
    // Owns one C engine for the scope and frees it on destruction; engine is null when
    // construction failed.
    explicit Handle(const std::string& path) : engine(tavo_engine_new_with_db(path.c_str())) {}
    ~Handle() { tavo_engine_free(engine); }
    TavoEngine* engine;
};

std::string first_candidate(TavoEngine* engine, const char* input) {
    // process returns a JSON array as a string the caller frees; it is freed once parsed, and an
    // empty array gives an empty string.
    char* json = tavo_engine_process(engine, input);
    const auto list = nlohmann::json::parse(json);
    tavo_string_free(json);
    return list.empty() ? std::string() : list[0]["text"].get<std::string>();
}

TEST_F(StoreEngineTest, CommittedPhraseRanksFirstAfterRestart) {
    constexpr const char* kInput = "shiyan";
    constexpr const char* kPhrase = "誓言";
    {
        Handle h(db);
        ASSERT_NE(h.engine, nullptr);
        // Precondition: before any commit, 誓言 is not already first for shiyan.
        ASSERT_NE(first_candidate(h.engine, kInput), kPhrase);
        for (int i = 0; i < 5; ++i) {
            // Five commits with pinyin lift it to first, and the flush carries that across the
            // restart.
            tavo_engine_commit_with_pinyin(h.engine, kPhrase, "shi yan", kInput, 1);
        }
        ASSERT_EQ(first_candidate(h.engine, kInput), kPhrase);
        EXPECT_EQ(tavo_engine_flush(h.engine), 0);
    }
    Handle reopened(db);
    ASSERT_NE(reopened.engine, nullptr);
    EXPECT_EQ(first_candidate(reopened.engine, kInput), kPhrase);
}

TEST_F(StoreEngineTest, CFunctionsGuardTheirArguments) {
    EXPECT_EQ(tavo_engine_new_with_db(nullptr), nullptr);
    // A path beginning with a 0xff byte gets no engine either.
    EXPECT_EQ(tavo_engine_new_with_db("\xff.db"), nullptr);
    // With a null engine, flush, is_dirty and flatten return 0, while reload and decrypt return
    // -1.
    EXPECT_EQ(tavo_engine_flush(nullptr), 0);
    EXPECT_EQ(tavo_engine_is_dirty(nullptr), 0);
    EXPECT_EQ(tavo_engine_reload_tavodict_dict(nullptr), -1);
    EXPECT_EQ(tavo_engine_flatten_freq_and_reload(nullptr), 0);
    EXPECT_EQ(tavo_engine_decrypt_db_if_needed(nullptr), -1);

    // An engine without a database succeeds at flush, reload and decrypt, each returning 0.
    TavoEngine* memory = tavo_engine_new();
    EXPECT_EQ(tavo_engine_flush(memory), 0);
    EXPECT_EQ(tavo_engine_reload_tavodict_dict(memory), 0);
    EXPECT_EQ(tavo_engine_decrypt_db_if_needed(memory), 0);
    tavo_engine_free(memory);

    Handle h(db);
    // A fresh file-backed engine starts dirty, as in the first test.
    EXPECT_EQ(tavo_engine_is_dirty(h.engine), 1);
    EXPECT_EQ(tavo_engine_flush(h.engine), 0);
    EXPECT_EQ(tavo_engine_is_dirty(h.engine), 0);
    EXPECT_EQ(tavo_engine_decrypt_db_if_needed(h.engine), 0);
}

// ---- crash safety

std::int64_t file_size(const std::string& path) {
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    // A missing or unreadable file counts as size 0.
    return ec ? 0 : static_cast<std::int64_t>(size);
}

// Every table holds either the old or the new snapshot: all its rows carry one prefix and the
// row count matches that snapshot.
void expect_whole_snapshot(sqlite::Connection& conn, const std::string& table,
                           const std::string& column, std::int64_t rows) {
    SCOPED_TRACE(table);
    const std::string total = "SELECT COUNT(*) FROM " + table;
    // Rows from the interrupted flush carry the prefix "new"; the old snapshot's rows start with
    // "old".
    const std::string fresh = total + " WHERE " + column + " LIKE 'new%'";
    const std::int64_t all = scalar(conn, total.c_str());
    const std::int64_t new_rows = scalar(conn, fresh.c_str());
    EXPECT_EQ(all, rows);
    // A mix of old and new rows would mean a flush was partly applied.
    EXPECT_TRUE(new_rows == 0 || new_rows == rows) << new_rows << " of " << all << " rows new";
}

TEST_F(StoreEngineTest, CrashBetweenCommitsLosesOnlyWhatWasNotFlushed) {
    // The child runs its own engine and dies by SIGKILL without closing anything; exit codes 2, 1
    // and 3 tell an open failure, a flush failure and a failed kill apart.
    const pid_t child = fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        auto engine = new_with_db(db);
        if (!engine.ok()) _exit(2);
        learn(engine.value(), "存下", "cun xia");
        commit_internal(engine.value(), "cunxia", "存下", "cun xia", true, false);
        // 存下 is flushed; 丢了 is learned and committed afterwards and never flushed.
        if (!flush(engine.value()).ok()) _exit(1);
        learn(engine.value(), "丢了", "diu le");
        commit_internal(engine.value(), "diule", "丢了", "diu le", true, false);
        raise(SIGKILL);
        _exit(3);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // A normal exit means the child failed before the kill, and its code says where.
    ASSERT_TRUE(WIFSIGNALED(status)) << "child exited with " << WEXITSTATUS(status);

    Engine engine = open_engine(db);
    EXPECT_TRUE(engine.user_words.readings().contains("存下"));
    EXPECT_GT(engine.freq_model.count("存下"), 0u);
    EXPECT_TRUE(engine.input_mappings.counts().contains(TextPair{"cunxia", "存下"}));
    // Only what the flush wrote survives: 丢了 left no word and no count.
    EXPECT_FALSE(engine.user_words.readings().contains("丢了"));
    EXPECT_EQ(engine.freq_model.count("丢了"), 0u);
}

TEST_F(StoreEngineTest, KilledFlushLeavesWholeSnapshots) {
    constexpr int kRows = 100000;
    {
        Engine engine = open_engine(db);
        InputMappings::Counts mappings;
        // 100 000 rows in each of the three tables, all prefixed old and all with count 8.
        for (int i = 0; i < kRows; ++i) {
            const std::string text = "old" + std::to_string(i);
            engine.freq_model.counts[text] = 8;
            engine.freq_model.change_bigrams()[text]["old"] = 8;
            mappings[{text, text}] = 8;
        }
        engine.input_mappings.replace(std::move(mappings));
        ASSERT_TRUE(flush(engine).ok());
    }
    {
        auto conn = raw_open(db);
        // Checkpoints the WAL into the main file and truncates it, so the log's growth during the
        // child's flush is measured from a small start.
        exec(conn, "PRAGMA wal_checkpoint(TRUNCATE);");
    }
    const std::string wal = db + "-wal";
    const std::int64_t wal_before = file_size(wal);

    const pid_t child = fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        auto engine = new_with_db(db);
        if (!engine.ok()) _exit(2);
        Engine& e = engine.value();
        // Starts from empty, so every row the flush writes is new.
        e.freq_model.counts.clear();
        e.freq_model.change_bigrams().clear();
        InputMappings::Counts mappings;
        for (int i = 0; i < kRows; ++i) {
            const std::string text = "new" + std::to_string(i);
            e.freq_model.counts[text] = 5;
            e.freq_model.change_bigrams()[text]["new"] = 5;
            mappings[{text, text}] = 5;
        }
        e.input_mappings.replace(std::move(mappings));
        // The fields were filled directly, and a flush with only the model dirty writes nothing,
        // so the engine is marked dirty by hand.
        e.dirty = true;
        _exit(flush(e).ok() ? 0 : 1);
    }
    // Kill the child once its flush has written a good part of one batch into the log.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    int status = 0;
    bool exited = false;
    while (std::chrono::steady_clock::now() < deadline) {
        // Growth past 1 MiB means the flush is well into writing; the size is polled every
        // millisecond for up to 60 seconds.
        if (file_size(wal) > wal_before + (1 << 20)) break;
        if (waitpid(child, &status, WNOHANG) == child) {
            exited = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // A child that has not exited on its own is killed and reaped.
    if (!exited) {
        kill(child, SIGKILL);
        ASSERT_EQ(waitpid(child, &status, 0), child);
    }
    if (exited) {
        // A finished flush means no interrupted flush was tested.
        ADD_FAILURE() << "the child finished its flush before it could be killed";
    } else {
        EXPECT_TRUE(WIFSIGNALED(status));
    }

    // Reopening the file lets SQLite recover its WAL; each table must then hold all 100 000 old
    // rows or all 100 000 new ones, and the file must pass the integrity check.
    Engine reopened = open_engine(db);
    auto conn = raw_open(db);
    expect_whole_snapshot(conn, "user_counts", "text", kRows);
    expect_whole_snapshot(conn, "user_bigram_counts", "prev", kRows);
    expect_whole_snapshot(conn, "user_input_mappings", "input", kRows);
    EXPECT_EQ(text_of(conn, "PRAGMA integrity_check"), "ok");
}

}  // namespace
}  // namespace tavo::core
