/*
 * Tests the administration of the system table tavodict_words and of user words, both over a
 * SQLite file and over an engine with no store. The fixture lays down the schema and seeds five
 * system rows. Each test then reads the file through its own raw connection to see what every call
 * wrote, checking the engine's working and base tries and its freq_model alongside. Failure cases
 * add a trigger that aborts on one row, to show that an import failing partway leaves both the
 * table and the tries as they were. The C interface is checked for -1 or nullptr on null handles.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <tuple>
#include <vector>

#include "candidate_test_support.h"
#include "capi/arguments.h"
#include "capi/handle.h"
#include "engine/dict_admin.h"
#include "engine/learning.h"
#include "engine/persistence.h"
#include "lexicon/char_freq.h"
#include "storage_test_support.h"
#include "tavocore.h"

namespace tavo::core {
namespace {

using test_support::exec;
using test_support::raw_open;
using test_support::scalar;
using test_support::TempDir;
using test_support::text_of;

using test_support::take;

using Row = std::tuple<std::string, std::string, std::int64_t, std::int64_t>;

// Sorted by word, then reading, so two snapshots compare equal exactly when the table holds the
// same rows, whatever order they were inserted in.
std::vector<Row> system_rows(sqlite::Connection& conn) {
    std::vector<Row> rows;
    auto stmt = conn.prepare_cached(
        "SELECT simplified, pinyin, freq, is_primary FROM tavodict_words "
        "ORDER BY simplified, pinyin");
    EXPECT_TRUE(stmt.ok());
    while ((*stmt)->step().value()) {
        rows.emplace_back((*stmt)->column_text(0), (*stmt)->column_text(1),
                          (*stmt)->column_int64(2), (*stmt)->column_int64(3));
    }
    return rows;
}

class DictAdminTest : public ::testing::Test {
  protected:
    // Storage is opened and dropped at once only to create the schema in the file. The raw
    // connection, built at construction, then seeds five rows. 行 gets two readings, and hang is
    // not primary.
    void SetUp() override {
        { auto schema = Storage::open(db); }
        exec(conn,
             "INSERT INTO tavodict_words (simplified, pinyin, freq, is_primary) VALUES "
             "('爱情', 'ai qing', 1200, 1), ('行', 'hang', 800, 0), ('行', 'xing', 900, 1),"
             "('中文', 'zhong wen', 700, 1), ('的', 'de', 9000, 1);");
    }

    // Each test opens its own engine over the seeded file, so the fixture's rows are in its tries
    // from the start.
    Engine open() { return test_support::open_engine(db); }

    // Declaration order matters: db names a file inside dir, and conn opens that path, so each
    // member must be built after the one before it.
    TempDir dir;
    std::string db = dir.file("tavo.db");
    sqlite::Connection conn = raw_open(db);
};

// ---- system dictionary text

TEST_F(DictAdminTest, ExportThenOverwriteImportReproducesTheTable) {
    Engine engine = open();
    const auto before = system_rows(conn);
    // 的 comes out first though it was inserted last. Each line is word, reading, frequency and
    // primary flag, separated by tabs, and the text has no trailing newline.
    const std::string text = export_tavodict(engine);
    EXPECT_EQ(text.substr(0, text.find('\n')), "的\tde\t9000\t1");
    EXPECT_NE(text.back(), '\n');

    // This row is added behind the engine's back. An overwrite import must drop it, return the
    // number of rows it wrote, and rebuild the tries, so 多余 is gone and 行/hang keeps 800.
    exec(conn,
         "INSERT INTO tavodict_words (simplified, pinyin, freq) VALUES ('多余', 'duo yu', 5);");
    EXPECT_EQ(import_tavodict(engine, text, true), before.size());
    EXPECT_EQ(system_rows(conn), before);
    EXPECT_FALSE(engine.dict.find_freq("duo yu", "多余").has_value());
    EXPECT_EQ(engine.dict.find_freq("hang", "行"), 800u);
}

TEST_F(DictAdminTest, ImportReadsHeadersAndGuessesLayouts) {
    Engine engine = open();
    struct Case {
        const char* name;
        const char* text;
        std::size_t rows;
        const char* word;
        const char* pinyin;
        std::int64_t freq;
    };
    // None of these imports overwrite. A missing, zero or negative frequency is replaced by
    // compute_freq of the word, and a one-field line such as 短 is skipped. A word given twice ends
    // as one row holding the later frequency, while the returned count still counts both lines.
    const Case kCases[] = {
        {"commented header",
         "# from a spreadsheet\npinyin\tsimplified\tfreq\nbei jing\t北京\t2500\n", 1, "北京",
         "bei jing", 2500},
        {"headerless with frequency", "爱好\tai hao\t1200\n", 1, "爱好", "ai hao", 1200},
        {"reading first, no frequency", "shang hai\t上海\n", 1, "上海", "shang hai",
         compute_freq("上海")},
        {"frequency 0", "天津\ttian jin\t0\n", 1, "天津", "tian jin", compute_freq("天津")},
        {"frequency -5", "广州\tguang zhou\t-5\n短\n", 1, "广州", "guang zhou",
         compute_freq("广州")},
        {"later line wins", "深圳\tshen zhen\t300\n深圳\tshen zhen\t400\n", 2, "深圳", "shen zhen",
         400},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(import_tavodict(engine, c.text, false), c.rows);
        const std::string query =
            std::string("SELECT freq FROM tavodict_words WHERE simplified = '") + c.word +
            "' AND pinyin = '" + c.pinyin + "'";
        EXPECT_EQ(scalar(conn, query.c_str()), c.freq);
        const std::string rows =
            std::string("SELECT COUNT(*) FROM tavodict_words WHERE simplified = '") + c.word + "'";
        EXPECT_EQ(scalar(conn, rows.c_str()), 1);
        EXPECT_TRUE(engine.dict.find_freq(c.pinyin, c.word).has_value());
    }
    // The header line itself is no word.
    EXPECT_EQ(scalar(conn, "SELECT COUNT(*) FROM tavodict_words WHERE simplified = 'simplified'"),
              0);
}

TEST_F(DictAdminTest, FailedOverwriteImportLeavesTableAndTries) {
    Engine engine = open();
    const auto before = system_rows(conn);
    exec(conn,
         "CREATE TRIGGER refuse BEFORE INSERT ON tavodict_words WHEN NEW.simplified = '坏' "
         "BEGIN SELECT RAISE(ABORT, 'disk full'); END;");

    // The trigger aborts on the second line, so the overwrite fails as a whole. The table keeps
    // the fixture's rows and the tries keep 爱情. The 好 line that came first is found nowhere.
    EXPECT_FALSE(import_tavodict(engine, "好\thao\t10\n坏\thuai\t10\n", true).has_value());
    EXPECT_EQ(system_rows(conn), before);
    EXPECT_TRUE(engine.dict.find_freq("ai qing", "爱情").has_value());
    EXPECT_FALSE(engine.dict.find_freq("hao", "好").has_value());
}

TEST_F(DictAdminTest, SystemTextWithoutAStore) {
    // A default-constructed Engine has no store. Export yields an empty text, and import writes
    // nothing yet reports 0 rather than failing.
    Engine memory;
    EXPECT_EQ(export_tavodict(memory), "");
    EXPECT_EQ(import_tavodict(memory, "好\thao\t10", true), 0u);
}

// ---- user words with a store

TEST_F(DictAdminTest, UserImportMergeAddsCountsAndKeepsLearnedData) {
    exec(conn,
         "INSERT INTO user_words (text, pinyin, user_freq, created_at, updated_at) VALUES "
         "('中文', 'zhong wen', 3, 0, 0), ('旧词', 'jiu ci', 2, 0, 0);");
    Engine engine = open();
    commit_internal(engine, "de", "的", "de", true, false);
    commit_internal(engine, "hang", "行", "hang", true, false);
    ASSERT_TRUE(flush(engine).ok());
    // The commits and flush give learned data that the import must leave alone: a count for the
    // system word 的, a 的→行 pair, and a per-reading count for 行.
    const std::uint32_t system_count = engine.freq_model.count("的");
    ASSERT_GT(system_count, 0u);

    // 中文 starts at user_freq 3, so merging 2 gives 5. The reading 'zhong wen X' differs from the
    // stored one, but the stored reading stays. 新词 has no frequency and gets a count of 1.
    auto imported = import_user_dict(engine, "中文\tzhong wen X\t2\n新词\txin ci\n", true);
    ASSERT_TRUE(imported.ok());
    EXPECT_EQ(imported.value(), 2u);
    EXPECT_EQ(scalar(conn, "SELECT user_freq FROM user_words WHERE text = '中文'"), 5);
    EXPECT_EQ(text_of(conn, "SELECT pinyin FROM user_words WHERE text = '中文'"), "zhong wen");
    EXPECT_EQ(engine.freq_model.count("中文"), 5u);
    EXPECT_EQ(engine.freq_model.count("新词"), 1u);
    EXPECT_TRUE(engine.dict.find_freq("xin ci", "新词").has_value());
    // Learned pairs, readings and counts of system words are not user words; they stay.
    EXPECT_EQ(engine.freq_model.count("的"), system_count);
    EXPECT_GT(engine.freq_model.bigram_count("的", "行"), 0u);
    EXPECT_GT(engine.freq_model.pinyin_count("行", "hang"), 0u);

    // The merged counts must reach the counts snapshot, which wins at the next open.
    ASSERT_TRUE(is_dirty(engine));
    // The import only marks the engine dirty. The merged count reaches user_counts at the flush,
    // and the one pair and two reading counts written by the commits survive it.
    ASSERT_TRUE(flush(engine).ok());
    EXPECT_EQ(scalar(conn, "SELECT count FROM user_counts WHERE text = '中文'"), 5);
    EXPECT_EQ(scalar(conn, "SELECT COUNT(*) FROM user_bigram_counts"), 1);
    EXPECT_EQ(scalar(conn, "SELECT COUNT(*) FROM user_pinyin_counts"), 2);
}

TEST_F(DictAdminTest, UserImportWithoutMergeReplacesTheTable) {
    exec(conn,
         "INSERT INTO user_words (text, pinyin, user_freq, created_at, updated_at) VALUES "
         "('中文', 'zhong wen', 3, 0, 0), ('旧词', 'jiu ci', 2, 0, 0);");
    Engine engine = open();
    // Without merge the table becomes exactly the imported lines: 旧词 is gone, 中文 takes 2 rather
    // than 5, and a frequency of 0 stays 0.
    ASSERT_TRUE(import_user_dict(engine, "中文\tzhong wen\t2\n零次\tling ci\t0\n", false).ok());
    EXPECT_EQ(scalar(conn, "SELECT COUNT(*) FROM user_words"), 2);
    EXPECT_EQ(scalar(conn, "SELECT user_freq FROM user_words WHERE text = '中文'"), 2);
    EXPECT_EQ(scalar(conn, "SELECT user_freq FROM user_words WHERE text = '零次'"), 0);
    EXPECT_FALSE(engine.user_words.readings().contains("旧词"));
    EXPECT_EQ(engine.user_words.readings().at("零次"), "ling ci");
}

TEST_F(DictAdminTest, FailedUserImportWithoutMergeKeepsTheOldWords) {
    exec(conn,
         "INSERT INTO user_words (text, pinyin, user_freq, created_at, updated_at) VALUES "
         "('旧词', 'jiu ci', 2, 0, 0);"
         "CREATE TRIGGER refuse BEFORE INSERT ON user_words WHEN NEW.text = '坏词' "
         "BEGIN SELECT RAISE(ABORT, 'disk full'); END;");
    Engine engine = open();
    // The trigger refuses 坏词, so the replacing import fails and 旧词 survives both in the table and
    // in memory.
    EXPECT_FALSE(import_user_dict(engine, "好词\thao ci\n坏词\thuai ci\n", false).ok());
    EXPECT_EQ(scalar(conn, "SELECT COUNT(*) FROM user_words"), 1);
    EXPECT_EQ(scalar(conn, "SELECT COUNT(*) FROM user_words WHERE text = '旧词'"), 1);
    EXPECT_TRUE(engine.user_words.readings().contains("旧词"));
    // A null handle is refused with -1.
    EXPECT_EQ(tavo_engine_import_user_dict(nullptr, "", 0), -1);
}

TEST_F(DictAdminTest, BulkChangesKeepUserWordEditsNotYetFlushed) {
    exec(conn,
         "INSERT INTO user_words (text, pinyin, user_freq, created_at, updated_at) VALUES "
         "('旧词', 'jiu ci', 2, 0, 0), ('中文', 'zhong wen', 3, 0, 0);");
    Engine engine = open();
    // These edits are still only in memory. The bulk import must keep them and also write them, so
    // 测试词 reaches the table and 旧词 leaves it.
    update_user_word(engine, "测试词", "ce shi ci", 4);
    delete_user_word(engine, "旧词");
    ASSERT_TRUE(import_user_dict(engine, "中文\tzhong wen\t2\n", true).ok());
    EXPECT_EQ(engine.user_words.readings().at("测试词"), "ce shi ci");
    EXPECT_FALSE(engine.user_words.readings().contains("旧词"));
    EXPECT_EQ(scalar(conn, "SELECT user_freq FROM user_words WHERE text = '测试词'"), 4);
    EXPECT_EQ(scalar(conn, "SELECT COUNT(*) FROM user_words WHERE text = '旧词'"), 0);
    EXPECT_EQ(scalar(conn, "SELECT user_freq FROM user_words WHERE text = '中文'"), 5);

    update_user_word(engine, "新测试", "xin ce shi", 6);
    // No user word has one character, so nothing is removed. The pending 新测试 is still kept and
    // written to the table.
    EXPECT_EQ(cleanup_single_char_user_words(engine), 0u);
    EXPECT_EQ(engine.user_words.readings().at("新测试"), "xin ce shi");
    EXPECT_EQ(scalar(conn, "SELECT user_freq FROM user_words WHERE text = '新测试'"), 6);
}

TEST_F(DictAdminTest, CleanupOfSingleCharacterUserWordsKeepsLearnedData) {
    Engine engine = open();
    commit_internal(engine, "de", "的", "de", true, false);
    commit_internal(engine, "hang", "行", "hang", true, false);
    exec(conn,
         "INSERT INTO user_words (text, pinyin, user_freq, created_at, updated_at) VALUES "
         "('字', 'zi', 5, 0, 0), ('词', 'ci', 5, 0, 0), ('中文', 'zhong wen', 4, 0, 0);");
    // The returned count is of removed rows: the single-character 字 and 词 go, while 中文 and the
    // learned count and pair stay.
    EXPECT_EQ(cleanup_single_char_user_words(engine), 2u);
    EXPECT_EQ(scalar(conn, "SELECT COUNT(*) FROM user_words"), 1);
    EXPECT_EQ(engine.user_words.readings().at("中文"), "zhong wen");
    EXPECT_GT(engine.freq_model.count("的"), 0u);
    EXPECT_GT(engine.freq_model.bigram_count("的", "行"), 0u);

    EXPECT_EQ(tavo_engine_cleanup_single_char_user_words(nullptr), -1);
    Engine memory;
    EXPECT_EQ(cleanup_single_char_user_words(memory), 0u);
}

// ---- user words in memory

TEST(DictAdminMemoryTest, UserImportWithoutAStoreChangesMemoryOnly) {
    Engine engine;
    // With no store, a merge import still skips the single-character 字, so it reports 1. The next
    // merge adds 2 to 中文's 3 and queues 新词 as a pending upsert.
    auto imported = import_user_dict(engine, "中文\tzhong wen\t3\n字\tzi\t9\n", true);
    ASSERT_TRUE(imported.ok());
    EXPECT_EQ(imported.value(), 1u);
    imported = import_user_dict(engine, "中文\tzhong wen\t2\n新词\txin ci\n", true);
    EXPECT_EQ(imported.value(), 2u);
    EXPECT_EQ(engine.freq_model.count("中文"), 5u);
    EXPECT_FALSE(engine.user_words.readings().contains("字"));
    EXPECT_TRUE(engine.user_words.pending_upserts().contains("新词"));

    // A replacing import leaves only 新词, with count 4, drops 中文's count to 0, and marks the engine
    // dirty.
    imported = import_user_dict(engine, "新词\txin ci\t4\n", false);
    EXPECT_EQ(imported.value(), 1u);
    EXPECT_EQ(engine.freq_model.count("新词"), 4u);
    EXPECT_EQ(engine.freq_model.count("中文"), 0u);
    EXPECT_TRUE(engine.dirty);
}

TEST(DictAdminMemoryTest, JsonImportThroughTheCInterface) {
    TavoEngine* engine = tavo_engine_new();
    EXPECT_EQ(take(tavo_engine_export_user_dict(engine)), "");
    EXPECT_EQ(take(tavo_engine_get_user_words(engine)), "[]");

    // The entry without a reading is dropped. The second import merges freq 2 into 3, and the
    // tab-separated export shows 5 with a trailing newline, unlike the system export.
    tavo_engine_import_user_words(
        engine, R"([{"text":"你好","pinyin":"ni hao","freq":3},{"text":"无读音"}])", 1);
    EXPECT_EQ(take(tavo_engine_get_user_words(engine)),
              R"([{"text":"你好","pinyin":"ni hao","freq":3}])");
    tavo_engine_import_user_words(engine, R"([{"text":"你好","pinyin":"ni hao","freq":2}])", 1);
    EXPECT_EQ(take(tavo_engine_export_user_dict(engine)), "你好\tni hao\t5\n");

    // A JSON object rather than an array changes nothing, even when replacing.
    tavo_engine_import_user_words(engine, R"({"text":"别的","pinyin":"bie de"})", 0);
    EXPECT_EQ(take(tavo_engine_export_user_dict(engine)), "你好\tni hao\t5\n");

    // An empty array replaces everything: 你好 leaves the list, and its pending upsert turns into a
    // pending delete.
    tavo_engine_import_user_words(engine, "[]", 0);
    EXPECT_EQ(take(tavo_engine_get_user_words(engine)), "[]");
    EXPECT_TRUE(engine->engine.user_words.pending_deletes().contains("你好"));
    EXPECT_FALSE(engine->engine.user_words.pending_upserts().contains("你好"));

    // Null handles or texts must not crash. The getters return nullptr for a null handle.
    tavo_engine_import_user_words(nullptr, "[]", 0);
    tavo_engine_import_user_words(engine, nullptr, 0);
    EXPECT_EQ(tavo_engine_export_user_dict(nullptr), nullptr);
    EXPECT_EQ(tavo_engine_get_user_words(nullptr), nullptr);
    tavo_engine_free(engine);
}

TEST(DictAdminMemoryTest, UpdateDeleteAndClearUserWords) {
    Engine engine;
    // The working lexicon gets the word at compute_freq, at least 1, not at the number given. That
    // number becomes the word's count, as the later check of 2 shows.
    update_user_word(engine, "新词", "xin ci", 7);
    EXPECT_EQ(engine.dict.find_freq("xin ci", "新词"),
              std::max<std::uint32_t>(compute_freq("新词"), 1));
    // A new reading moves the word to that reading in the working lexicon only; base_dict never
    // holds it.
    update_user_word(engine, "新词", "xin ci er", 2);
    EXPECT_FALSE(engine.dict.find_freq("xin ci", "新词").has_value());
    EXPECT_TRUE(engine.dict.find_freq("xin ci er", "新词").has_value());
    EXPECT_EQ(engine.freq_model.count("新词"), 2u);
    EXPECT_TRUE(engine.user_words.pending_upserts().contains("新词"));
    EXPECT_FALSE(engine.base_dict->find_freq("xin ci er", "新词").has_value());

    delete_user_word(engine, "新词");
    EXPECT_TRUE(engine.user_words.pending_deletes().contains("新词"));
    EXPECT_FALSE(engine.user_words.pending_upserts().contains("新词"));
    EXPECT_FALSE(engine.dict.find_freq("xin ci er", "新词").has_value());
    EXPECT_EQ(engine.freq_model.count("新词"), 0u);

    // A system word that is no user word only leaves the working lexicon.
    engine.user_words.deletes_written();
    engine.dirty = false;
    delete_user_word(engine, "你好");
    EXPECT_FALSE(engine.dict.find_freq("ni hao", "你好").has_value());
    EXPECT_TRUE(engine.base_dict->find_freq("ni hao", "你好").has_value());
    EXPECT_TRUE(engine.user_words.pending_deletes().empty());
    EXPECT_FALSE(engine.dirty);

    update_user_word(engine, "好词", "hao ci", 3);
    commit_internal(engine, "nihao", "你好", "ni hao", true, false);
    // Every user word is queued for deletion and all counts are emptied. The system word 你好 stays
    // in the lexicon though it was just committed.
    clear_user_words(engine);
    EXPECT_TRUE(engine.user_words.readings().empty());
    EXPECT_TRUE(engine.user_words.pending_deletes().contains("好词"));
    EXPECT_TRUE(engine.freq_model.counts.empty());
    EXPECT_TRUE(engine.dict.find_freq("ni hao", "你好").has_value());
    EXPECT_FALSE(engine.dict.find_freq("hao ci", "好词").has_value());
    EXPECT_TRUE(engine.dirty);
}

TEST(UserWordsTest, MembershipFollowsEveryWayInAndOut) {
    // Membership is answered from the words' lengths first: every way a word comes in must count.
    UserWords words;
    EXPECT_FALSE(words.contains(""));
    words.put("新词", "xin ci");
    words.load("字", "zi");
    // A long run of one letter next to a 64-byte run of the same letter: contains must match the
    // text itself, not just a length it has seen.
    words.load(std::string(70, 'a'), "a");
    EXPECT_TRUE(words.contains("新词"));
    EXPECT_TRUE(words.contains("字"));
    EXPECT_TRUE(words.contains(std::string(70, 'a')));
    EXPECT_FALSE(words.contains("新"));
    EXPECT_FALSE(words.contains(std::string(64, 'a')));
    EXPECT_TRUE(words.erase("新词"));
    EXPECT_FALSE(words.contains("新词"));
    words.erase_all();
    EXPECT_FALSE(words.contains("字"));
    words.put("字", "zi");
    EXPECT_TRUE(words.contains("字"));
    words.reset();
    EXPECT_FALSE(words.contains("字"));
}

TEST(DictAdminMemoryTest, CountsTextSaveAndLoad) {
    Engine engine;
    // Saving writes one text<TAB>count line per counted text.
    engine.freq_model.counts = {{"你好", 3}, {"的", 2}};
    EXPECT_EQ(save_user_dict(engine), "你好\t3\n的\t2\n");

    engine.freq_model.record("旧");
    // Loading replaces all counts and reads '+2' as 2. Lines without a tab, and a count of 0, are
    // dropped. Recency and freq_model.dirty are cleared, each loaded text is queued as a user
    // word, and the engine is marked dirty.
    load_user_dict(engine, "世界\t4\nno tab\n零\t0\n字\t+2\n");
    EXPECT_EQ(engine.freq_model.counts.map(), (CountMap{{"世界", 4}, {"字", 2}}));
    EXPECT_TRUE(engine.freq_model.recency.empty());
    EXPECT_FALSE(engine.freq_model.dirty);
    EXPECT_EQ(engine.user_words.pending_upserts(), (UserWords::TextSet{"世界", "字"}));
    EXPECT_TRUE(engine.dirty);
}

TEST_F(DictAdminTest, LoadedCountsBecomeUserWordsOfTwoOrMoreCharacters) {
    Engine engine = open();
    // Only 世界 becomes a row at the flush, because 字 has one character. The loaded word has no
    // reading, so its pinyin is empty.
    load_user_dict(engine, "世界\t4\n字\t2\n");
    ASSERT_TRUE(flush(engine).ok());
    EXPECT_EQ(scalar(conn, "SELECT COUNT(*) FROM user_words"), 1);
    EXPECT_EQ(scalar(conn, "SELECT user_freq FROM user_words WHERE text = '世界'"), 4);
    EXPECT_EQ(text_of(conn, "SELECT pinyin FROM user_words WHERE text = '世界'"), "");
}

TEST_F(DictAdminTest, ClearedInputMappingsEmptyTheTableAtTheNextFlush) {
    Engine engine = open();
    commit_internal(engine, "nihao", "你好", "ni hao", true, false);
    ASSERT_TRUE(flush(engine).ok());
    ASSERT_EQ(scalar(conn, "SELECT COUNT(*) FROM user_input_mappings"), 1);
    // The mappings in memory are emptied at once, but the table row only goes at the next flush.
    clear_input_mappings(engine);
    EXPECT_TRUE(engine.input_mappings.empty());
    EXPECT_EQ(engine.input_mappings.inputs_of("你好"), nullptr);
    ASSERT_TRUE(flush(engine).ok());
    EXPECT_EQ(scalar(conn, "SELECT COUNT(*) FROM user_input_mappings"), 0);
}

TEST_F(DictAdminTest, TextsThatAreNotUtf8NeverReachTheCaller) {
    // A user word stored as bytes that are not UTF-8 makes the JSON getter return nullptr instead
    // of a text.
    exec(conn,
         "INSERT INTO user_words (text, pinyin, user_freq, created_at, updated_at) VALUES "
         "(X'E4BDA0E5', 'ni hao', 3, 0, 0);");
    TavoEngine* engine = tavo_engine_new_with_db(db.c_str());
    ASSERT_NE(engine, nullptr);
    EXPECT_EQ(tavo_engine_get_user_words(engine), nullptr);
    tavo_engine_free(engine);
}

// ---- system words through the C interface

TEST_F(DictAdminTest, SystemWordFunctions) {
    TavoEngine* engine = tavo_engine_new_with_db(db.c_str());
    ASSERT_NE(engine, nullptr);
    Engine& e = engine->engine;
    // The counts are of rows, and a null word counts every row. The listing takes a reading
    // prefix, a limit and an offset; with no prefix, limit 1 at offset 2 yields 行/xing.
    EXPECT_EQ(tavo_engine_tavodict_count(engine), 5);
    EXPECT_EQ(tavo_engine_tavodict_word_count(engine, "行"), 2);
    EXPECT_EQ(tavo_engine_tavodict_word_count(engine, nullptr), 5);
    EXPECT_EQ(take(tavo_engine_get_tavodict_words(engine, "ai", 10, 0)),
              R"([{"text":"爱情","pinyin":"ai qing","freq":1200}])");
    EXPECT_EQ(take(tavo_engine_get_tavodict_words(engine, nullptr, 1, 2)),
              R"([{"text":"行","pinyin":"xing","freq":900}])");

    // Adding an existing word and reading updates that row in place: a new frequency in the tries,
    // is_primary still 0, and no extra row. An empty text or a null reading is refused with -1.
    EXPECT_EQ(tavo_engine_add_tavodict_word(engine, "行", "hang", 2000), 0);
    EXPECT_EQ(scalar(conn, "SELECT is_primary FROM tavodict_words WHERE pinyin = 'hang'"), 0);
    EXPECT_EQ(e.dict.find_freq("hang", "行"), 2000u);
    EXPECT_EQ(scalar(conn, "SELECT COUNT(*) FROM tavodict_words WHERE simplified = '行'"), 2);
    EXPECT_EQ(tavo_engine_add_tavodict_word(engine, "", "hang", 50), -1);
    EXPECT_EQ(tavo_engine_add_tavodict_word(engine, "行", nullptr, 50), -1);
    EXPECT_EQ(tavo_engine_import_tavodict_dict(nullptr, "", 1), -1);

    // Both text and reading may change. The old pair leaves the tries, and the new one enters at
    // the given frequency.
    EXPECT_EQ(tavo_engine_update_tavodict_word(engine, "爱情", "ai qing", "恋爱", "lian ai", 60),
              0);
    EXPECT_FALSE(e.dict.find_freq("ai qing", "爱情").has_value());
    EXPECT_EQ(e.dict.find_freq("lian ai", "恋爱"), 60u);

    // One row goes, but every reading of the word leaves the tries until the next reload.
    EXPECT_EQ(tavo_engine_delete_tavodict_word(engine, "行", "hang"), 0);
    EXPECT_EQ(tavo_engine_tavodict_word_count(engine, "行"), 1);
    EXPECT_FALSE(e.dict.find_freq("xing", "行").has_value());
    EXPECT_EQ(tavo_engine_reload_tavodict_dict(engine), 0);
    EXPECT_TRUE(e.dict.find_freq("xing", "行").has_value());
    tavo_engine_free(engine);

    TavoEngine* memory = tavo_engine_new();
    // Without a store, counting and adding fail with -1, yet import reports 0, listing gives an
    // empty array, and export gives an empty text.
    EXPECT_EQ(tavo_engine_tavodict_count(memory), -1);
    EXPECT_EQ(take(tavo_engine_get_tavodict_words(memory, nullptr, 10, 0)), "[]");
    EXPECT_EQ(tavo_engine_add_tavodict_word(memory, "行", "hang", 50), -1);
    EXPECT_EQ(tavo_engine_import_tavodict_dict(memory, "好\thao\t10", 1), 0);
    EXPECT_EQ(take(tavo_engine_export_tavodict_dict(memory)), "");
    tavo_engine_free(memory);
    EXPECT_EQ(tavo_engine_get_tavodict_words(nullptr, nullptr, 10, 0), nullptr);
}

TEST_F(DictAdminTest, SyncFromASeedDatabase) {
    // The seed holds 新 and a 的 row at frequency 1. Sync is needed once. Afterwards 的 keeps the
    // fixture's 9000 and 新 is added, so existing frequencies are not overwritten.
    const std::string seed = dir.file("seed.db");
    {
        auto seed_store = Storage::open(seed);
        ASSERT_TRUE(seed_store.ok());
        ASSERT_TRUE(seed_store->import_tavodict_tsv("新\txin\t500\t1\n的\tde\t1\t1", true).ok());
    }
    TavoEngine* engine = tavo_engine_new_with_db(db.c_str());
    EXPECT_EQ(tavo_engine_check_tavodict_sync_needed(engine, seed.c_str()), 1);
    EXPECT_EQ(tavo_engine_sync_tavodict(engine, seed.c_str()), 0);
    EXPECT_EQ(tavo_engine_check_tavodict_sync_needed(engine, seed.c_str()), 0);
    EXPECT_EQ(scalar(conn, "SELECT freq FROM tavodict_words WHERE simplified = '的'"), 9000);
    EXPECT_EQ(scalar(conn, "SELECT COUNT(*) FROM tavodict_words WHERE simplified = '新'"), 1);

    const std::string missing = dir.file("missing.db");
    // A missing seed file needs no sync, yet syncing from it fails, as it does for a null path.
    EXPECT_EQ(tavo_engine_check_tavodict_sync_needed(engine, missing.c_str()), 0);
    EXPECT_EQ(tavo_engine_sync_tavodict(engine, missing.c_str()), -1);
    EXPECT_EQ(tavo_engine_sync_tavodict(engine, nullptr), -1);
    tavo_engine_free(engine);
}

}  // namespace
}  // namespace tavo::core
