/*
 * These tests cover remove(engine, text). It drops a text from the working and base lexicons, from
 * the frequency model's counts, recency, per-reading records and bigrams, from the input mappings
 * and from the user words, and always adds it to the blacklist. A user word's stored row is only
 * queued for deletion and disappears at flush. With a store attached, the blacklist row, lexicon
 * rows and mapping rows are written straight away. A later commit of the text takes it off the
 * blacklist, and the C entry point rejects a null engine, a null text and invalid UTF-8 before
 * removing anything.
 */
#include "engine/removal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "capi/arguments.h"
#include "capi/handle.h"
#include "engine/engine.h"
#include "engine/learning.h"
#include "engine/persistence.h"
#include "engine/pipeline.h"
#include "engine/working_lexicon.h"
#include "storage_test_support.h"
#include "tavocore.h"

namespace tavo::core {
namespace {

// 长大 and 长 are read two ways; 长城 shares the first character.
Engine fixture_engine() {
    // 长大 and 长 each have two readings, with only the first marked primary, so removal has to clear
    // every reading rather than only the primary one.
    Dict lexicon;
    lexicon.insert("zhang da", "长大", 800, true);
    lexicon.insert("chang da", "长大", 300, false);
    lexicon.insert("zhang", "长", 900, true);
    lexicon.insert("chang", "长", 700, false);
    lexicon.insert("chang cheng", "长城", 900, true);
    lexicon.insert("men", "门", 600, true);
    return Engine(std::move(lexicon));
}

// This returns true if any candidate under exactly this reading has the given text.
bool lists(const Dict& dict, std::vector<std::string_view> reading, std::string_view text) {
    const auto found = dict.query(reading);
    return std::any_of(found.begin(), found.end(),
                       [&](const Candidate& c) { return c.text == text; });
}

TEST(Remove, WordWithTwoReadingsLeavesBothLexicons) {
    Engine engine = fixture_engine();
    remove(engine, "长大");
    // Both the working lexicon and the optional base lexicon are checked. 长城 shares its first
    // character with 长大 but must survive the removal.
    for (const Dict* dict : {&engine.dict, &*engine.base_dict}) {
        EXPECT_FALSE(lists(*dict, {"zhang", "da"}, "长大"));
        EXPECT_FALSE(lists(*dict, {"chang", "da"}, "长大"));
        EXPECT_FALSE(dict->find_pinyin("长大").has_value());
        EXPECT_TRUE(lists(*dict, {"chang", "cheng"}, "长城"));
    }
    EXPECT_TRUE(engine.blacklist.contains("长大"));
    // It stays gone when `dict` is rebuilt.
    ASSERT_TRUE(rebuild_dict(engine).ok());
    EXPECT_FALSE(lists(engine.dict, {"zhang", "da"}, "长大"));
}

TEST(Remove, CharacterLosesEveryReadingRecord) {
    Engine engine = fixture_engine();
    commit_internal(engine, "", "长", "zhang", false, false);
    commit_internal(engine, "", "长", "chang", false, false);
    commit_internal(engine, "", "门", "men", false, false);
    commit_internal(engine, "", "长城", std::nullopt, false, false);
    // Clearing the flag here means the later check proves that remove set it.
    engine.freq_model.dirty = false;

    remove(engine, "长");
    const FreqModel& model = engine.freq_model;
    EXPECT_EQ(model.count("长"), 0u);
    EXPECT_FALSE(model.recency.contains("长"));
    // Three per-reading records were made: 长 under zhang, 长 under chang and 门 under men. The two
    // for 长 go, which leaves 1. 长城 was committed without a reading, so it kept only a text count.
    EXPECT_EQ(model.pinyin_counts.size(), 1u);
    EXPECT_EQ(model.pinyin_recency.size(), 1u);
    EXPECT_EQ(model.pinyin_count("门", "men"), 1u);
    EXPECT_EQ(model.count("长城"), 1u);
    EXPECT_TRUE(model.dirty);
    EXPECT_FALSE(lists(engine.dict, {"zhang"}, "长"));
    EXPECT_TRUE(engine.dict.query_single_chars("zhang").empty());
}

// A bigram is removed whether the text is the earlier or the later member. When 爬 loses its only
// next word, its whole entry goes.
TEST(Remove, PairsInBothDirections) {
    Engine engine = fixture_engine();
    FreqModel& model = engine.freq_model;
    model.record_bigram("我想", "长城");
    model.record_bigram("我想", "门");
    model.record_bigram("长城", "去");
    model.record_bigram("爬", "长城");  // its only next word
    model.record_bigram("我", "长城");  // pooled under the class token
    model.record_bigram("我", "门");
    model.dirty = false;

    remove(engine, "长城");
    EXPECT_TRUE(model.dirty);
    EXPECT_EQ(model.bigram_count("我想", "长城"), 0u);
    EXPECT_EQ(model.bigram_count("我想", "门"), 1u);
    EXPECT_EQ(model.bigram_count("长城", "去"), 0u);
    EXPECT_FALSE(model.bigrams().contains("长城"));
    EXPECT_FALSE(model.bigrams().contains("爬"));
    EXPECT_EQ(model.bigram_count("我", "长城"), 0u);
    // The 我 → 门 pair was recorded under a class token, so a query from 你 reads the same pooled
    // count.
    EXPECT_EQ(model.bigram_count("你", "门"), 1u);
    // The previous-text keys left are 我想 (still holding 门) and the class token. Both the 长城 and 爬
    // entries are gone.
    EXPECT_EQ(model.bigrams().size(), 2u);  // 我想 and PRON
}

// Both input mappings to 长城 go, while cc → 长长 stays. The phrase mapping ccc → 长城长 also stays,
// which shows that only whole texts are matched.
TEST(Remove, InputMappingsGoPhraseMappingsStay) {
    Engine engine = fixture_engine();
    commit_internal(engine, "cc", "长城", std::nullopt, false, false);
    commit_internal(engine, "changcheng", "长城", std::nullopt, false, false);
    commit_internal(engine, "cc", "长长", std::nullopt, false, false);
    engine.phrase_mappings["ccc"] = {{"长城长", 2000}};

    remove(engine, "长城");
    ASSERT_EQ(engine.input_mappings.counts().size(), 1u);
    EXPECT_EQ(engine.input_mappings.counts().begin()->first, (TextPair{"cc", "长长"}));
    EXPECT_EQ(engine.input_mappings.inputs_of("长城"), nullptr);
    EXPECT_NE(engine.input_mappings.inputs_of("长长"), nullptr);
    EXPECT_EQ(engine.phrase_mappings.at("ccc").size(), 1u);
}

// learn adds 长门 with a pending upsert. Removal cancels that upsert and queues a delete instead, so
// the stored row is deleted only at flush. engine.dirty is set so that the flush happens.
TEST(Remove, UserWordWaitsForTheFlushToDeleteItsRow) {
    Engine engine = fixture_engine();
    learn(engine, "长门", "chang men");
    engine.dirty = false;

    remove(engine, "长门");
    EXPECT_FALSE(engine.user_words.readings().contains("长门"));
    EXPECT_FALSE(engine.user_words.pending_upserts().contains("长门"));
    EXPECT_TRUE(engine.user_words.pending_deletes().contains("长门"));
    EXPECT_TRUE(engine.dirty);
    EXPECT_FALSE(lists(engine.dict, {"chang", "men"}, "长门"));
}

// A text found nowhere is still blacklisted and marks the frequency model dirty. It is no user
// word, though, so engine.dirty stays false and no delete is queued.
TEST(Remove, TextFoundNowhereIsStillBlacklisted) {
    Engine engine = fixture_engine();
    remove(engine, "无此词");
    EXPECT_TRUE(engine.blacklist.contains("无此词"));
    EXPECT_TRUE(engine.freq_model.dirty);
    EXPECT_FALSE(engine.dirty);
    EXPECT_TRUE(engine.user_words.pending_deletes().empty());
}

TEST(Remove, ProcessStopsListingTheText) {
    Engine engine = fixture_engine();
    const auto listed = [&] {
        const auto list = process_inner(engine, "changcheng", Purpose::kPanel);
        return std::any_of(list.begin(), list.end(),
                           [](const Candidate& c) { return c.text == "长城"; });
    };
    ASSERT_TRUE(listed());
    remove(engine, "长城");
    EXPECT_FALSE(listed());
}

// The engine's store and a separate raw connection open the same file. The raw connection seeds
// rows in SetUp and reads them back in checks.
class RemoveWithStore : public ::testing::Test {
  protected:
    void SetUp() override {
        engine.storage.emplace(test_support::open_store(path));
        raw.emplace(test_support::raw_open(path));
        test_support::exec(
            *raw,
            "INSERT INTO tavodict_words (simplified, pinyin, freq) VALUES "
            "('长城', 'chang cheng', 900), ('长城', 'zhang cheng', 10), "
            "('长大', 'zhang da', 800);"
            "INSERT INTO user_input_mappings (input, text, count, updated_at) VALUES "
            "('cc', '长城', 3, 0), ('changcheng', '长城', 1, 0), ('cc', '长长', 1, 0);");
    }

    std::int64_t count(const char* sql) { return test_support::scalar(*raw, sql); }

    // dir must be declared before path, because members initialise in declaration order and path
    // calls dir.file.
    test_support::TempDir dir;
    std::string path = dir.file("tavo.db");
    Engine engine = fixture_engine();
    std::optional<sqlite::Connection> raw;
};

// None of these checks calls flush. Both reading rows of 长城 are gone and only 长大 is left in
// tavodict_words. Of the three mapping rows, only cc → 长长 remains.
TEST_F(RemoveWithStore, WritesAtOnce) {
    remove(engine, "长城");
    EXPECT_EQ(count("SELECT COUNT(*) FROM user_blacklist WHERE text = '长城' AND updated_at > 0"),
              1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM tavodict_words WHERE simplified = '长城'"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM tavodict_words"), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM user_input_mappings WHERE text = '长城'"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM user_input_mappings"), 1);
}

// The second removal updates the existing blacklist row in place rather than adding one. Its
// updated_at moves past the 1 set by hand.
TEST_F(RemoveWithStore, RemovingTwiceRefreshesTheBlacklistRow) {
    remove(engine, "长城");
    test_support::exec(*raw, "UPDATE user_blacklist SET updated_at = 1");
    remove(engine, "长城");
    EXPECT_EQ(count("SELECT COUNT(*) FROM user_blacklist"), 1);
    EXPECT_EQ(count("SELECT updated_at > 1 FROM user_blacklist WHERE text = '长城'"), 1);
}

// The commit clears the text from both the in-memory blacklist and its stored row.
TEST_F(RemoveWithStore, CommitTakesTheTextBack) {
    remove(engine, "长城");
    commit_internal(engine, "", "长城", "chang cheng", false, false);
    EXPECT_FALSE(engine.blacklist.contains("长城"));
    EXPECT_EQ(count("SELECT COUNT(*) FROM user_blacklist"), 0);
}

// This test takes the full path from new_with_db through flush. The user_words row and the
// user_counts row for 长门 are deleted only by the second flush.
TEST(RemoveThroughFlush, UserWordRowGoesAndTheBlacklistSurvivesReopening) {
    test_support::TempDir dir;
    const std::string path = dir.file("tavo.db");
    {
        auto opened = new_with_db(path);
        ASSERT_TRUE(opened.ok()) << opened.error().message;
        Engine& engine = *opened;
        commit_internal(engine, "changmen", "长门", "chang men", true, false);
        ASSERT_TRUE(flush(engine).ok());
        auto raw = test_support::raw_open(path);
        ASSERT_EQ(test_support::scalar(raw, "SELECT COUNT(*) FROM user_words WHERE text = '长门'"),
                  1);

        remove(engine, "长门");
        ASSERT_TRUE(flush(engine).ok());
        EXPECT_EQ(test_support::scalar(raw, "SELECT COUNT(*) FROM user_words"), 0);
        EXPECT_EQ(test_support::scalar(raw, "SELECT COUNT(*) FROM user_counts WHERE text = '长门'"),
                  0);
    }
    // The first engine and the raw connection close at the end of the block, so everything checked
    // below was reloaded from the file.
    auto reopened = new_with_db(path);
    ASSERT_TRUE(reopened.ok()) << reopened.error().message;
    EXPECT_TRUE(reopened->blacklist.contains("长门"));
    EXPECT_FALSE(reopened->user_words.contains("长门"));
    EXPECT_FALSE(reopened->dict.find_pinyin("长门").has_value());
    EXPECT_EQ(reopened->freq_model.count("长门"), 0u);
}

// A null engine, a null text and an incomplete UTF-8 sequence are each rejected. An empty
// blacklist afterwards proves that none of these calls removed anything.
TEST(RemoveFunction, GuardsThenRemoves) {
    TavoEngine* handle = tavo_engine_new();
    tavo_engine_remove(nullptr, "你好");
    tavo_engine_remove(handle, nullptr);
    tavo_engine_remove(handle, "\xe4\xbd");
    EXPECT_TRUE(handle->engine.blacklist.empty());
    tavo_engine_remove(handle, "你好");
    EXPECT_TRUE(handle->engine.blacklist.contains("你好"));
    EXPECT_FALSE(handle->engine.dict.find_pinyin("你好").has_value());
    tavo_engine_free(handle);
}

}  // namespace
}  // namespace tavo::core
