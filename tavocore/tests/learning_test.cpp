/*
 * Tests the learning done when text is committed or taught: counts, pair counts, readings, input
 * and phrase mappings, user words, blacklist and the recent-text context of an Engine, plus the
 * modulator pass that scales counts. Most tests build a fresh Engine from a small fixed lexicon
 * and call commit_internal or learn directly, then read the engine's fields. Another part drives
 * the same paths through the C functions on a TavoEngine handle, checking that null or non-UTF-8
 * arguments change nothing and that commits notify a registered embedding callback. A final test
 * exercises UserWords lookup through the growth of its text filter.
 */
#include "engine/learning.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

#include "candidate_test_support.h"
#include "capi/arguments.h"
#include "capi/handle.h"
#include "engine/engine.h"
#include "lexicon/char_freq.h"
#include "storage_test_support.h"
#include "tavocore.h"

namespace tavo::core {
namespace {

using test_support::engine_with_words;
using test_support::Word;

// Each call builds a new engine from this fixed lexicon of readings, texts and frequencies, so no
// test sees another's learning.
Engine fixture_engine() {
    static const Word kWords[] = {
        {"ni", "你", 900},
        {"ni", "泥", 300},
        {"hao", "好", 900},
        {"ni hao", "你好", 1500},
        {"xue", "学", 700},
        {"xi", "习", 600},
        {"xue xi", "学习", 1000},
        {"fang", "方", 700},
        {"fa", "法", 600},
        {"fang fa", "方法", 1000},
        {"bei jing shi", "北京市", 800},
        {"wo", "我", 900},
        {"men", "们", 500},
        {"wo men", "我们", 1200},
        {"xin", "新", 600},
        {"ba", "吧", 500},
    };
    return engine_with_words(kWords);
}

bool in_dict(const Engine& engine, std::string_view reading, std::string_view text) {
    return engine.dict.find_freq(reading, text).has_value();
}

// Reads the forward map from typed input to text; 0 when the pair was never mapped.
std::uint32_t mapping(const Engine& engine, std::string_view input, std::string_view text) {
    return engine.input_mappings.count(input, text);
}

// Reads the reverse index from text to its inputs; checking both this and mapping shows the two
// stay in step.
std::uint32_t indexed(const Engine& engine, std::string_view input, std::string_view text) {
    const auto* inputs = engine.input_mappings.inputs_of(text);
    if (inputs == nullptr) return 0;
    for (const auto& [in, count] : *inputs) {
        if (in == input) return count;
    }
    return 0;
}

// Phrase mappings are keyed by typed input, each holding a list of text and weight pairs; 0 when
// either is missing.
std::uint32_t phrase_weight(const Engine& engine, const std::string& input, std::string_view text) {
    const auto it = engine.phrase_mappings.find(input);
    if (it == engine.phrase_mappings.end()) return 0;
    for (const auto& [t, weight] : it->second) {
        if (t == text) return weight;
    }
    return 0;
}

TEST(Commit, EachKindOfTextTeachesWhatItShould) {
    struct Case {
        const char* label;
        const char* text;
        const char* pinyin;  // nullptr: none
        const char* input;
        // What the commit taught:
        const char* char_reading;  // the reading counted for a single character, or nullptr
        bool user_word;            // became a user word
        bool split_pair;           // its words counted as a pair: 学习 → 方法, weighted
        bool phrase_mapping;       // the typed input offers the phrase
    };
    // 你 is one character and counts its reading; a股 holds a Latin letter, 嘿嘿 has no reading; 泥好 is
    // new and becomes a user word while 你好 and 北京市 are in the lexicon; 学习方法 splits into 学习 and 方法
    // and gets a phrase mapping.
    const Case cases[] = {
        {"one character", "你", "ni", "ni", "ni", false, false, false},
        {"Latin letter", "a股", "a gu", "agu", nullptr, false, false, false},
        {"no reading found", "嘿嘿", nullptr, "heihei", nullptr, false, false, false},
        {"new word of two syllables", "泥好", "ni hao", "nihao", nullptr, true, false, false},
        {"known word", "你好", "ni hao", "nihao", nullptr, false, false, false},
        {"known word of three syllables", "北京市", "bei jing shi", "bjs", nullptr, false, false,
         false},
        {"new phrase", "学习方法", "xue xi fang fa", "xuexifangfa", nullptr, false, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Engine engine = fixture_engine();
        engine.context = {"上"};
        // Putting the text on the blacklist first shows that committing it takes it off again.
        engine.blacklist.insert(c.text);
        const auto pinyin = c.pinyin ? std::optional<std::string_view>(c.pinyin) : std::nullopt;
        // The fifth argument lets the text join the context, as the tests below show by its false
        // case leaving the context empty; the sixth asks for no user word.
        commit_internal(engine, c.input, c.text, pinyin, true, false);

        // Every kind is counted, leaves the blacklist, maps its input and joins the context.
        EXPECT_EQ(engine.freq_model.count(c.text), 1u);
        EXPECT_FALSE(engine.blacklist.contains(c.text));
        EXPECT_EQ(mapping(engine, c.input, c.text), 1u);
        EXPECT_EQ(indexed(engine, c.input, c.text), 1u);
        EXPECT_TRUE(engine.dirty);
        EXPECT_EQ(engine.context.back(), c.text);
        // The context held 上 before, so the commit also counts the pair 上 → text.
        EXPECT_EQ(engine.freq_model.bigram_count(engine.context[engine.context.size() - 2], c.text),
                  1u);

        // Readings are counted only for a single character here, so an empty table means none was
        // taken.
        const bool has_reading = !engine.freq_model.pinyin_counts.empty();
        EXPECT_EQ(has_reading, c.char_reading != nullptr);
        if (c.char_reading) {
            EXPECT_EQ(engine.freq_model.pinyin_count(c.text, c.char_reading), 1u);
        }
        EXPECT_EQ(engine.user_words.readings().contains(c.text), c.user_word);
        EXPECT_EQ(engine.user_words.pending_upserts().contains(c.text), c.user_word);
        // A split phrase counts its word pair with weight 3, not 1.
        EXPECT_EQ(engine.freq_model.bigram_count("学习", "方法"), c.split_pair ? 3u : 0u);
        EXPECT_EQ(!engine.phrase_mappings.empty(), c.phrase_mapping);
    }
}

TEST(Commit, NewWordOfTwoSyllablesEntersTheLexiconAsPrimary) {
    Engine engine = fixture_engine();
    commit_internal(engine, "", "泥好", "ni hao", false, false);
    EXPECT_EQ(engine.user_words.readings().at("泥好"), "ni hao");
    const auto found = engine.dict.query({"ni", "hao"});
    const auto it = std::find_if(found.begin(), found.end(),
                                 [](const Candidate& c) { return c.text == "泥好"; });
    ASSERT_NE(it, found.end());
    EXPECT_TRUE(it->is_primary);
    // The new word's frequency is the estimate from compute_freq, raised to at least 1.
    EXPECT_EQ(it->freq, std::max<std::uint32_t>(compute_freq("泥好"), 1));
    EXPECT_TRUE(engine.context.empty());
}

// No-break and ideographic spaces split the reading too: 你好 is found in the lexicon and left
// alone, while 泥好 is stored with one ASCII space.
TEST(Commit, AReadingSplitOnAnyWhiteSpaceFindsTheLexiconWord) {
    Engine engine = fixture_engine();
    commit_internal(engine, "nihao", "你好", "ni\u3000hao", false, false);
    EXPECT_FALSE(engine.user_words.readings().contains("你好"));
    commit_internal(engine, "nihao", "泥好", "\u00a0ni\u3000hao", false, false);
    EXPECT_EQ(engine.user_words.readings().at("泥好"), "ni hao");  // stored normalised
    EXPECT_TRUE(engine.dict.find_freq("ni hao", "泥好").has_value());
}

TEST(Commit, ReadingOfACharacter) {
    struct Case {
        const char* pinyin;  // nullptr: none
        const char* input;
        const char* expected;  // nullptr: no reading recorded
    };
    // A given reading is trimmed and used; without one, or with only white space, the first
    // syllable of the typed letters is used; empty letters or a digit yield no reading at all.
    const Case cases[] = {
        {" ni ", "", "ni"},          // the caller's reading, trimmed
        {nullptr, "nihao", "ni"},    // the first syllable of the typed letters
        {"\u3000 ", "nihao", "ni"},  // a blank reading counts as none
        {nullptr, "", nullptr},     {nullptr, "1", nullptr},  // letters that cut into no syllable
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.pinyin ? c.pinyin : "(none)") + " / " + c.input);
        Engine engine = fixture_engine();
        const auto pinyin = c.pinyin ? std::optional<std::string_view>(c.pinyin) : std::nullopt;
        commit_internal(engine, c.input, "你", pinyin, false, false);
        if (c.expected) {
            EXPECT_EQ(engine.freq_model.pinyin_count("你", c.expected), 1u);
            // Exactly one reading is counted, and the reading tick advances once.
            EXPECT_EQ(engine.freq_model.pinyin_counts.size(), 1u);
            EXPECT_EQ(engine.freq_model.pinyin_tick, 1u);
        } else {
            EXPECT_TRUE(engine.freq_model.pinyin_counts.empty());
        }
    }
}

TEST(Commit, InputMappingsCountPerInputAndCanBeSwitchedOff) {
    Engine engine = fixture_engine();
    // Each input keeps its own count for the same text: two commits of nh, one of nihao, and the
    // text then lists two inputs.
    commit_internal(engine, "nh", "你好", std::nullopt, false, false);
    commit_internal(engine, "nh", "你好", std::nullopt, false, false);
    commit_internal(engine, "nihao", "你好", std::nullopt, false, false);
    EXPECT_EQ(mapping(engine, "nh", "你好"), 2u);
    EXPECT_EQ(mapping(engine, "nihao", "你好"), 1u);
    EXPECT_EQ(indexed(engine, "nh", "你好"), 2u);
    EXPECT_EQ(indexed(engine, "nihao", "你好"), 1u);
    EXPECT_EQ(engine.input_mappings.inputs_of("你好")->size(), 2u);

    // With mappings off the count for nh stays at 2, but the word itself is still counted,
    // reaching 4.
    engine.input_mapping_enabled = false;
    commit_internal(engine, "nh", "你好", std::nullopt, false, false);
    EXPECT_EQ(mapping(engine, "nh", "你好"), 2u);
    EXPECT_EQ(engine.freq_model.count("你好"), 4u);
}

TEST(Commit, PhraseSplitLearnsWordsPairsAndContext) {
    Engine engine = fixture_engine();
    engine.context = {"我们"};
    commit_internal(engine, "xuexifangfa", "学习方法", "xue xi fang fa", true, false);

    const FreqModel& model = engine.freq_model;
    EXPECT_EQ(model.count("学习"), 1u);
    EXPECT_EQ(model.count("方法"), 1u);
    EXPECT_EQ(model.count("学习方法"), 1u);
    // The pair inside the phrase is counted with weight 3.
    EXPECT_EQ(model.bigram_count("学习", "方法"), 3u);
    // The last word enters the context, then the whole phrase after it.
    EXPECT_EQ(engine.context, (std::vector<std::string>{"我们", "方法", "学习方法"}));
    EXPECT_EQ(model.bigram_count("方法", "学习方法"), 1u);
    // The context held 我们, yet no pair from it to the split's first word is counted.
    EXPECT_EQ(model.bigram_count("我们", "方法"), 0u);
    EXPECT_FALSE(engine.user_words.readings().contains("学习方法"));
}

TEST(Commit, PhraseSplitFallsBackToCharactersBetweenWords) {
    Engine engine = fixture_engine();
    // 学习 | 新 | 方法: the middle syllable makes no word of two or more.
    commit_internal(engine, "", "学习新方法", "xue xi xin fang fa", false, false);
    const FreqModel& model = engine.freq_model;
    // 学习 and 方法 are words of two syllables; 新 stands alone between them, and both pairs around it
    // take weight 3.
    EXPECT_EQ(model.bigram_count("学习", "新"), 3u);
    EXPECT_EQ(model.bigram_count("新", "方法"), 3u);
    EXPECT_EQ(model.count("新"), 1u);
    EXPECT_TRUE(engine.context.empty());
}

TEST(Commit, NoSplitWhenTheLexiconSeesOnePiece) {
    Engine engine = fixture_engine();
    // "bei jing shi" is one lexicon run (北京市), so 背景是 is not cut into words.
    commit_internal(engine, "", "背景是", "bei jing shi", true, false);
    // With no split, only the whole text is counted and no pair at all.
    EXPECT_TRUE(engine.freq_model.bigrams().empty());
    EXPECT_EQ(engine.freq_model.counts.size(), 1u);
    EXPECT_EQ(engine.context, std::vector<std::string>{"背景是"});
}

TEST(Commit, AutomaticAndRequestedUserWords) {
    struct Case {
        const char* label;
        const char* text;
        const char* pinyin;
        std::uint32_t threshold;
        bool solidify;
        int commits;
        int becomes_user_word_at;  // 0: never
    };
    // Threshold 3 makes a user word on the third commit; threshold 0 never does; asking for it
    // (solidify) acts on the first; a text of nine characters never becomes one, even asked with
    // threshold 1.
    const Case cases[] = {
        {"threshold 3", "好好学习吧", "hao hao xue xi ba", 3, false, 4, 3},
        {"threshold off", "好好学习吧", "hao hao xue xi ba", 0, false, 5, 0},
        {"requested", "好好学习吧", "hao hao xue xi ba", 0, true, 1, 1},
        {"nine characters", "我们好好学习新方法", "wo men hao hao xue xi xin fang fa", 1, true, 3,
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Engine engine = fixture_engine();
        engine.auto_solidify_threshold = c.threshold;
        for (int i = 1; i <= c.commits; ++i) {
            commit_internal(engine, "input", c.text, c.pinyin, false, c.solidify);
            // From its threshold commit onward the text must stay a user word; before it, it must
            // not be one.
            const bool expected = c.becomes_user_word_at != 0 && i >= c.becomes_user_word_at;
            EXPECT_EQ(engine.user_words.readings().contains(c.text), expected) << "commit " << i;
        }
        if (c.becomes_user_word_at != 0) {
            EXPECT_EQ(engine.user_words.readings().at(c.text), c.pinyin);
            EXPECT_TRUE(engine.user_words.pending_upserts().contains(c.text));
            // A user word made here also enters the lexicon under its reading.
            EXPECT_TRUE(in_dict(engine, c.pinyin, c.text));
        }
    }
}

TEST(Commit, UserWordWithoutLexiconEntryReturnsUnderItsReading) {
    Engine engine = fixture_engine();
    // load puts a word in without queuing a write and without a lexicon entry; committing it
    // queues an upsert and adds the entry back under its stored reading.
    engine.user_words.load("泥好", "ni hao");
    commit_internal(engine, "", "泥好", std::nullopt, false, false);
    EXPECT_TRUE(engine.user_words.pending_upserts().contains("泥好"));
    EXPECT_TRUE(in_dict(engine, "ni hao", "泥好"));
    EXPECT_EQ(engine.user_words.readings().at("泥好"), "ni hao");
}

TEST(Commit, PhraseMappingWeightsAndTheInputCap) {
    Engine engine = fixture_engine();
    const std::string phrase = "好学习";
    const std::uint32_t estimate = std::max<std::uint32_t>(compute_freq(phrase), 1);
    commit_internal(engine, "hxx", phrase, "hao xue xi", false, false);
    // The first commit maps hxx with weight 2000 and the second raises it to 3000, each time
    // lifted to the text's estimated frequency when that is larger.
    EXPECT_EQ(phrase_weight(engine, "hxx", phrase), std::max(estimate, 2000u));
    commit_internal(engine, "hxx", phrase, "hao xue xi", false, false);
    EXPECT_EQ(phrase_weight(engine, "hxx", phrase), std::max(estimate, 3000u));
    EXPECT_EQ(engine.phrase_mappings.at("hxx").size(), 1u);
    // Without typed letters there is nothing to map.
    commit_internal(engine, "", phrase, "hao xue xi", false, false);
    EXPECT_EQ(engine.phrase_mappings.size(), 1u);

    // 199 more distinct inputs, in1 to in199, bring the map to 200 keys.
    for (int i = 1; i < 200; ++i) {
        commit_internal(engine, "in" + std::to_string(i), phrase, "hao xue xi", false, false);
    }
    EXPECT_EQ(engine.phrase_mappings.size(), 200u);
    // A 201st key empties the whole map rather than dropping one entry.
    commit_internal(engine, "in200", phrase, "hao xue xi", false, false);
    EXPECT_TRUE(engine.phrase_mappings.empty());
}

TEST(Commit, ContextKeepsTheLastThirtyTexts) {
    Engine engine = fixture_engine();
    std::vector<std::string> texts;
    for (int i = 0; i < 35; ++i) {
        texts.push_back("字" + std::to_string(i));
        commit_internal(engine, "", texts.back(), std::nullopt, true, false);
    }
    // 35 commits leave only the last 30 texts in the context, oldest first.
    EXPECT_EQ(engine.context, std::vector<std::string>(texts.end() - 30, texts.end()));
    EXPECT_EQ(engine.freq_model.bigram_count("字33", "字34"), 1u);
}

TEST(Commit, DeletesTheStoredBlacklistRowAtOnce) {
    test_support::TempDir dir;
    const std::string path = dir.file("tavo.db");
    Engine engine = fixture_engine();
    engine.storage.emplace(test_support::open_store(path));
    ASSERT_TRUE(engine.storage->add_to_blacklist("你好").ok());
    ASSERT_TRUE(engine.storage->add_to_blacklist("再见").ok());
    // The in-memory blacklist is set to match the two stored rows.
    engine.blacklist = {"你好", "再见"};

    commit_internal(engine, "", "你好", std::nullopt, false, false);
    EXPECT_FALSE(engine.blacklist.contains("你好"));
    auto raw = test_support::raw_open(path);
    EXPECT_EQ(test_support::scalar(raw, "SELECT COUNT(*) FROM user_blacklist WHERE text = '你好'"),
              0);
    // Only the committed text's row is deleted; the other row stays.
    EXPECT_EQ(test_support::scalar(raw, "SELECT COUNT(*) FROM user_blacklist"), 1);
    // Nothing else is written before a flush.
    EXPECT_EQ(test_support::scalar(raw, "SELECT COUNT(*) FROM user_counts"), 0);
}

TEST(Learn, MakesAUserWord) {
    Engine engine = fixture_engine();
    engine.context = {"我们"};
    // put then erase leaves a pending delete and a blacklist entry; learn must clear both.
    engine.blacklist.insert("学方");
    engine.user_words.put("学方", "xue fang");
    engine.user_words.erase("学方");
    // The reading xuefang, written without a space, is stored cut into syllables as xue fang.
    learn(engine, "学方", "xuefang");
    EXPECT_EQ(engine.user_words.readings().at("学方"), "xue fang");
    EXPECT_TRUE(engine.user_words.pending_upserts().contains("学方"));
    EXPECT_FALSE(engine.user_words.pending_deletes().contains("学方"));
    EXPECT_FALSE(engine.blacklist.contains("学方"));
    EXPECT_TRUE(in_dict(engine, "xue fang", "学方"));
    EXPECT_EQ(engine.freq_model.count("学方"), 1u);
    EXPECT_EQ(engine.context.back(), "学方");
    // learn also counts the text, appends it to the context and counts the pair from 我们.
    EXPECT_EQ(engine.freq_model.bigram_count("我们", "学方"), 1u);
    EXPECT_TRUE(engine.dirty);
}

TEST(Learn, ReplacesEveryEarlierReading) {
    Engine engine = fixture_engine();
    learn(engine, "你好", "ni hao");
    // Teaching a second reading removes the first from the lexicon, leaving one reading per user
    // word.
    learn(engine, "你好", "li hao");
    EXPECT_FALSE(in_dict(engine, "ni hao", "你好"));
    EXPECT_TRUE(in_dict(engine, "li hao", "你好"));
    EXPECT_EQ(engine.user_words.readings().at("你好"), "li hao");
}

TEST(Learn, ChangesNothingForUnsuitableTexts) {
    const struct {
        const char* text;
        const char* pinyin;
    } cases[] = {{"你", "ni"}, {"a股", "a gu"}, {"你好", ""}, {"你好", " \t "}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " / " + c.pinyin);
        Engine engine = fixture_engine();
        learn(engine, c.text, c.pinyin);
        EXPECT_FALSE(engine.dirty);
        EXPECT_TRUE(engine.user_words.readings().empty());
        EXPECT_TRUE(engine.freq_model.counts.empty());
        EXPECT_TRUE(engine.context.empty());
    }
}

TEST(Learn, AnnouncesWordsOfMoreThanThreeCharacters) {
    Engine engine = fixture_engine();
    ::testing::internal::CaptureStderr();
    learn(engine, "学习方法", "xue xi fang fa");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "[learn] 用户手动造词「学习方法」(4字)将整体固化。"
              "如需学习词间搭配，建议用连续输入让系统自动拆词。\n");
    ::testing::internal::CaptureStderr();
    // Three characters are learned quietly; only longer texts are announced.
    learn(engine, "好学习", "hao xue xi");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");

    // A long pasted text is announced by its first sixteen characters only, and one beyond the
    // length of any word (its reading would make the lexicon trie as deep) is not learned.
    const auto repeated = [](const char* piece, int times) {
        std::string out;
        for (int i = 0; i < times; ++i) out += piece;
        return out;
    };
    ::testing::internal::CaptureStderr();
    // 1000 characters are still learned, and the message shows the first 16 followed by an
    // ellipsis and the full count.
    learn(engine, repeated("学", 1000), repeated("xue ", 1000));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "[learn] 用户手动造词「" + repeated("学", 16) +
                  "…」(1000字)将整体固化。"
                  "如需学习词间搭配，建议用连续输入让系统自动拆词。\n");
    EXPECT_TRUE(engine.user_words.contains(repeated("学", 1000)));
    ::testing::internal::CaptureStderr();
    // 100000 characters are refused with the message below and stored nowhere.
    learn(engine, repeated("学", 100000), repeated("xue ", 100000));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "[learn] not learned: the text or reading holds a control character or is too "
              "long\n");
    EXPECT_FALSE(engine.user_words.contains(repeated("学", 100000)));
}

TEST(RecomputeModulators, CapFollowsTheLargestPair) {
    Engine engine = fixture_engine();
    recompute_modulators(engine);
    // The expected caps fit 8 plus four per bit of the largest pair count: with no pairs 8, with 7
    // (three bits) 8 + 12 = 20.
    EXPECT_EQ(engine.bigram_cap, 8);
    engine.freq_model.record_bigram_weighted("学习", "方法", 7);
    engine.freq_model.record_bigram_weighted("方法", "学习", 2);
    recompute_modulators(engine);
    EXPECT_EQ(engine.bigram_cap, 20);
    engine.freq_model.record_bigram_weighted("方法", "学习", -3);  // wraps to 4294967295
    recompute_modulators(engine);
    // The wrapped count has 32 bits, giving 8 + 128.
    EXPECT_EQ(engine.bigram_cap, 4 * 32 + 8);
    // Pair counts themselves are not scaled.
    EXPECT_EQ(engine.freq_model.bigram_count("学习", "方法"), 7u);
}

TEST(RecomputeModulators, ScalesCountsReadingsAndMappings) {
    const struct {
        std::uint32_t before;
        std::uint32_t after;
    } cases[] = {{1, 1}, {2, 2}, {8, 7}, {100, 88}, {4294967295u, 3758096383u}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.before);
        Engine engine = fixture_engine();
        engine.freq_model.counts["你"] = c.before;
        engine.freq_model.pinyin_counts[{"你", "ni"}] = c.before;
        engine.input_mappings.replace({{{"ni", "你"}, c.before}});
        engine.phrase_mappings["ni"] = {{"你好啊", c.before}};
        recompute_modulators(engine);
        EXPECT_EQ(engine.freq_model.count("你"), c.after);
        EXPECT_EQ(engine.freq_model.pinyin_count("你", "ni"), c.after);
        EXPECT_EQ(mapping(engine, "ni", "你"), c.after);
        EXPECT_EQ(indexed(engine, "ni", "你"), c.after);
        // Phrase weights are not scaled.
        EXPECT_EQ(phrase_weight(engine, "ni", "你好啊"), c.before);
        // Scaling marks both the model and the engine as needing to be saved.
        EXPECT_TRUE(engine.freq_model.dirty);
        EXPECT_TRUE(engine.dirty);
    }
}

// The C functions reach the engine behind the handle.
class LearningFunctions : public ::testing::Test {
  protected:
    void TearDown() override { tavo_engine_free(handle); }
    // handle is declared before engine, so it is created first and engine can bind to the engine
    // inside it.
    TavoEngine* handle = tavo_engine_new();
    Engine& engine = handle->engine;
};

TEST_F(LearningFunctions, GuardsLeaveTheEngineUntouched) {
    // A null handle, a null required text, and invalid UTF-8 (a lone 0xff, or 0xc3 with no
    // following byte) each make the call do nothing.
    tavo_engine_commit(nullptr, "你");
    tavo_engine_commit(handle, nullptr);
    tavo_engine_commit(handle, "\xff");
    tavo_engine_commit_with_pinyin(handle, nullptr, "ni", "ni", 1);
    tavo_engine_commit_with_pinyin(handle, "\xc3", "ni", "ni", 1);
    tavo_engine_commit_with_solidify(handle, nullptr, "ni", "ni", 1, 1);
    tavo_engine_learn(handle, "你好", nullptr);
    tavo_engine_learn(handle, nullptr, "ni hao");
    tavo_engine_learn(handle, "你好", "ni\xff");
    tavo_engine_record_bigram_weighted(handle, "学习", nullptr, 3);
    tavo_engine_record_bigram_weighted(handle, "\xff", "方法", 3);
    tavo_engine_recompute_modulators(nullptr);
    tavo_engine_set_auto_solidify_threshold(nullptr, 3);
    tavo_engine_set_input_mapping_enabled(nullptr, 0);
    EXPECT_FALSE(engine.dirty);
    EXPECT_FALSE(engine.freq_model.dirty);
    EXPECT_TRUE(engine.context.empty());
}

TEST_F(LearningFunctions, OptionalTextsThatAreNotUtf8CountAsAbsent) {
    // An invalid reading counts as none, so the reading comes from the typed nihao; the flag 0
    // keeps 你 out of the context.
    tavo_engine_commit_with_pinyin(handle, "你", "\xff", "nihao", 0);
    EXPECT_EQ(engine.freq_model.pinyin_count("你", "ni"), 1u);
    // An invalid input counts as none, so no mapping is added for 好, while the flag 1 adds it to
    // the context.
    tavo_engine_commit_with_solidify(handle, "好", nullptr, "\xff", 1, 0);
    EXPECT_EQ(engine.freq_model.count("好"), 1u);
    EXPECT_EQ(engine.freq_model.pinyin_counts.size(), 1u);
    EXPECT_EQ(mapping(engine, "nihao", "你"), 1u);
    EXPECT_EQ(engine.input_mappings.counts().size(), 1u);
    EXPECT_EQ(engine.context, std::vector<std::string>{"好"});
}

TEST_F(LearningFunctions, FlagsAndSettings) {
    tavo_engine_commit(handle, "你");
    EXPECT_EQ(engine.context, std::vector<std::string>{"你"});
    tavo_engine_commit_with_pinyin(handle, "好", "hao", "hao", 0);
    EXPECT_EQ(engine.context.size(), 1u);
    // Any nonzero flag, here 7, counts as true.
    tavo_engine_commit_with_pinyin(handle, "好", "hao", "hao", 7);
    EXPECT_EQ(engine.context.back(), "好");

    tavo_engine_set_auto_solidify_threshold(handle, 3);
    EXPECT_EQ(engine.auto_solidify_threshold, 3u);
    tavo_engine_set_input_mapping_enabled(handle, 0);
    EXPECT_FALSE(engine.input_mapping_enabled);
    // Any nonzero value enables mappings, here 2.
    tavo_engine_set_input_mapping_enabled(handle, 2);
    EXPECT_TRUE(engine.input_mapping_enabled);

    tavo_engine_commit_with_solidify(handle, "好好学习吧", "hao hao xue xi ba", "hhxxb", 0, 1);
    EXPECT_TRUE(engine.user_words.readings().contains("好好学习吧"));

    tavo_engine_record_bigram_weighted(handle, "学习", "方法", 7);
    tavo_engine_recompute_modulators(handle);
    // The pair count 7 gives the cap 20, as in the direct test above.
    EXPECT_EQ(engine.bigram_cap, 20);

    tavo_engine_learn(handle, "学方", "xue fang");
    EXPECT_EQ(engine.user_words.readings().at("学方"), "xue fang");
}

// record_embedding can be called from the engine's worker thread, so the list it fills is guarded
// by this mutex.
std::mutex embedded_mutex;
std::vector<std::string> embedded;

char* record_embedding(const char* text) {
    std::lock_guard lock(embedded_mutex);
    embedded.emplace_back(text);
    // The returned pointer is nullptr in every call.
    return nullptr;
}

TEST(CommitFunctions, TellTheEmbeddingWorkerAboutTheNewContext) {
    const struct {
        const char* label;
        void (*teach)(TavoEngine*);
        bool notified;
    } cases[] = {
        {"commit", [](TavoEngine* h) { tavo_engine_commit(h, "好"); }, true},
        {"commit_with_pinyin",
         [](TavoEngine* h) { tavo_engine_commit_with_pinyin(h, "好", "hao", "hao", 1); }, true},
        {"commit_with_solidify",
         [](TavoEngine* h) { tavo_engine_commit_with_solidify(h, "好", "hao", "hao", 1, 0); },
         true},
        {"learn", [](TavoEngine* h) { tavo_engine_learn(h, "好人", "hao ren"); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        {
            std::lock_guard lock(embedded_mutex);
            embedded.clear();
        }
        TavoEngine* handle = tavo_engine_new();
        tavo_engine_register_embedding(handle, record_embedding);
        tavo_engine_clear_context(handle);
        // The context is set by hand after clearing, so a commit of 好 makes it 好 then 你们.
        handle->engine.context = {"你们"};
        tavo_string_free(tavo_engine_process(handle, "nihao"));
        c.teach(handle);
        tavo_engine_free(handle);  // waits for the requests already sent
        std::lock_guard lock(embedded_mutex);
        // The context, newest first, is what the worker embeds first.
        const bool seen = std::find(embedded.begin(), embedded.end(), "好你们") != embedded.end();
        EXPECT_EQ(seen, c.notified);
        // learn sends no request at all, while each commit sends at least one.
        EXPECT_EQ(embedded.empty(), !c.notified);
    }
}

// User words are looked up behind a filter of their texts: every word put or loaded, through the
// filter's growth, must be found, and none once they are all gone.
TEST(UserWords, ContainsEveryWordPutOrLoaded) {
    // Texts 词0, 词1 and so on, all distinct and all with the same reading.
    const auto text = [](int i) { return "词" + std::to_string(i); };
    UserWords words;
    EXPECT_FALSE(words.contains(text(0)));
    for (int i = 0; i < 3000; ++i) {
        // Even indexes go through put and odd ones through load, so both paths feed the filter.
        if (i % 2 == 0) {
            words.put(text(i), "ci");
        } else {
            words.load(text(i), "ci");
        }
        // A word added earlier must still be found after the filter grows with later additions.
        ASSERT_TRUE(words.contains(text(i / 2))) << i;
    }
    for (int i = 0; i < 3000; ++i) ASSERT_TRUE(words.contains(text(i))) << i;
    EXPECT_FALSE(words.contains(text(3000)));
    // erase reports true for a word present and removes it from the filter's answer.
    EXPECT_TRUE(words.erase(text(7)));
    EXPECT_FALSE(words.contains(text(7)));
    words.erase_all();
    EXPECT_FALSE(words.contains(text(8)));
    words.load(text(8), "ci");
    EXPECT_TRUE(words.contains(text(8)));
    // reset, like erase_all, leaves no word found, including one loaded after erase_all.
    words.reset();
    EXPECT_FALSE(words.contains(text(8)));
}

}  // namespace
}  // namespace tavo::core
