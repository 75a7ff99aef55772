#include "engine/scoring.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "candidate_test_support.h"
#include "engine/engine.h"
#include "lexicon/char_freq.h"
#include "lexicon/dict.h"
#include "text/utf8.h"

namespace tavo::core {
namespace {

using test_support::texts;
using test_support::Texts;
using Views = std::vector<std::string_view>;

Candidate cand(std::string text, std::string pinyin, std::uint32_t freq, bool is_primary = false) {
    return {std::move(text), std::move(pinyin), freq, is_primary};
}

class ScoringTest : public ::testing::Test {
  protected:
    void SetUp() override {
        static const test_support::Word words[] = {
            {"wo", "我", 1739},       {"men", "们", 1199},     {"wo men", "我们", 1800},
            {"xi", "西", 847},        {"an", "安", 876},       {"xian", "先", 1246},
            {"xian", "线", 940},      {"xi an", "西安", 333},  {"ni", "你", 1500},
            {"hao", "好", 1400},      {"ni hao", "你好", 878}, {"xue xi", "学习", 1000},
            {"fang fa", "方法", 900},
        };
        engine.dict = test_support::lexicon_of(words);
    }

    ScoreBreakdown breakdown(std::string_view input, const Candidate& c) const {
        return score_breakdown(engine, input, c);
    }

    Engine engine;
};

TEST_F(ScoringTest, WithoutLearnedDataTheScoreIsTheFrequency) {
    const auto c = cand("你好", "ni hao", 878);
    EXPECT_EQ(breakdown("nihao", c), (ScoreBreakdown{.base = 878}));
    EXPECT_EQ(candidate_score(engine, "nihao", c), 878u);
}

TEST_F(ScoringTest, LearnedUseRaisesWeightAndBonus) {
    struct Case {
        std::uint32_t count;  // of the candidate; another text always has a count
        std::uint64_t base;
        std::uint64_t total_bonus;
    };
    const Case cases[] = {
        {0, 600, 0},       // novelty: unlearned text among learned ones drops to 0.6 F
        {1, 1150, 500},    // W = 1000 + 150·⌊log2 2⌋
        {3, 1300, 1500},   // W = 1000 + 150·2
        {20, 1600, 7500},  // bonus capped at 15 uses
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.count);
        engine.freq_model.counts = {{"其他", 1}};
        if (c.count > 0) engine.freq_model.counts["词语"] = c.count;
        const auto b = breakdown("ciyu", cand("词语", "ci yu", 1000));
        EXPECT_EQ(b.base, c.base);
        EXPECT_EQ(b.total_bonus, c.total_bonus);
    }
    // Truncating division: 0.6 × 878 = 526.8.
    EXPECT_EQ(breakdown("nihao", cand("你好", "ni hao", 878)).base, 526u);
}

TEST_F(ScoringTest, RecentUseDecaysPerStep) {
    auto& model = engine.freq_model;
    model.record("你好");
    model.record("别的");
    model.record("别的");
    EXPECT_EQ(breakdown("nihao", cand("你好", "ni hao", 878)).recent, 5u * 722);
}

TEST_F(ScoringTest, SingleCharactersLearnPerReading) {
    auto& model = engine.freq_model;
    for (int i = 0; i < 3; ++i) model.record_pinyin("行", "hang");
    const auto hang = breakdown("hang", cand("行", "hang", 500));
    EXPECT_EQ(hang.total_bonus, 1500u);
    EXPECT_EQ(hang.base, 650u);  // W = 1300, no text counts so no novelty factor
    // Refreshed at reading ticks 1, 2, 3: 1000, 850 + 1000, ⌊1850 × 0.85⌋ + 1000.
    EXPECT_EQ(hang.recent, 5u * 2572);
    // Only the first syllable of the reading counts.
    EXPECT_EQ(breakdown("hang", cand("行", "hang ye", 500)).total_bonus, 1500u);
    EXPECT_EQ(breakdown("xing", cand("行", "xing", 500)), (ScoreBreakdown{.base = 500}));
}

TEST_F(ScoringTest, LongWordWithTheLatestCommit) {
    const auto men = cand("们", "men", 1199);
    EXPECT_EQ(breakdown("men", men).long_word_bonus, 0u);  // no context
    engine.context = {"你", "我"};
    EXPECT_EQ(breakdown("men", men).long_word_bonus, 2700u);  // 我们 1800 × 1.5
    auto corrected = men;
    corrected.is_correction = true;
    EXPECT_EQ(breakdown("men", corrected).long_word_bonus, 0u);
    engine.context = {"我", "你"};
    EXPECT_EQ(breakdown("men", men).long_word_bonus, 0u);  // only the newest entry
}

// What the context adds is kept from one scorer to the next: a change to the lexicon, to the
// newest context text or to the cap on pair counts must show in the next score.
TEST_F(ScoringTest, KeptContextBonusesFollowEveryChange) {
    const auto fa = cand("法", "fa", 100);
    const auto long_word = [&] { return breakdown("fa", fa).long_word_bonus; };
    engine.context = {"方"};
    EXPECT_EQ(long_word(), 1350u);  // 方法 900 × 1.5
    engine.dict.remove_by_text("方法");
    EXPECT_EQ(long_word(), 0u);
    engine.dict.insert("fang fa", "方法", 400, true);
    EXPECT_EQ(long_word(), 600u);
    engine.context = {"方", "学"};
    EXPECT_EQ(long_word(), 0u);
    engine.context = {"学", "方"};
    EXPECT_EQ(long_word(), 600u);
    Dict grown = engine.dict;
    grown.insert("fang fa", "方法", 800, true);
    engine.dict = grown;
    EXPECT_EQ(long_word(), 1200u);

    engine.freq_model.record_bigram("方", "法");
    for (int i = 0; i < 2; ++i) engine.freq_model.record_bigram("方", "法");
    EXPECT_EQ(breakdown("fa", fa).bigram_bonus, 2u * 3000);  // log2(3 + 1)
    engine.bigram_cap = 1;
    EXPECT_EQ(breakdown("fa", fa).bigram_bonus, 3000u);
}

TEST_F(ScoringTest, ContextWordPairs) {
    auto& model = engine.freq_model;
    for (int i = 0; i < 3; ++i) model.record_bigram("学习", "方法");
    model.record_bigram("学习", "方");
    model.record_bigram("我", "想");

    struct Case {
        const char* name;
        std::vector<std::string> context;  // oldest first
        std::int32_t cap;
        const char* text;
        std::uint64_t expected;
    };
    const Case cases[] = {
        {"empty context", {}, 8, "方法", 0},
        {"newest entry", {"学习"}, 8, "方法", 6000},          // ⌊log2(3 + 1)⌋ = 2
        {"one step older", {"学习", "好"}, 8, "方法", 5100},  // 0.85 × 2
        {"capped count", {"学习"}, 1, "方法", 3000},
        {"first-character fallback", {"学习"}, 8, "方案", 3000},
        {"single character's own pair", {"学习"}, 8, "方", 3000},
        {"class back-off", {"你们"}, 8, "想", 3000},  // ⌊(1 + 1) / 2⌋ = 1
        {"unrelated", {"你好"}, 8, "方法", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        engine.context = c.context;
        engine.bigram_cap = c.cap;
        EXPECT_EQ(breakdown("x", cand(c.text, "", 100)).bigram_bonus, c.expected);
    }
}

TEST_F(ScoringTest, ContextWalkStopsAfterTwentyNineEntries) {
    engine.freq_model.record_bigram("学习", "方法");
    // The pair sits j entries behind the newest.
    for (std::size_t j : {28u, 29u}) {
        SCOPED_TRACE(j);
        engine.context.assign(j + 1, "好");
        engine.context.front() = "学习";
        const auto expected = j == 28 ? static_cast<std::uint64_t>(std::pow(0.85, 28) * 3000) : 0;
        EXPECT_EQ(breakdown("x", cand("方法", "", 100)).bigram_bonus, expected);
    }
}

// The context's pairs are kept from one scorer to the next: every way the pairs or the context
// change must show in the next score, and nothing else may.
TEST_F(ScoringTest, KeptContextPairsFollowEveryChange) {
    auto& model = engine.freq_model;
    const auto bonus = [&] { return breakdown("x", cand("方法", "", 100)).bigram_bonus; };
    engine.context = {"学习"};
    EXPECT_EQ(bonus(), 0u);
    const auto kept = context_pairs(engine);
    EXPECT_EQ(context_pairs(engine), kept) << "nothing changed: the same pairs";

    model.record_bigram("学习", "方法");  // a new previous text
    EXPECT_EQ(bonus(), 3000u);
    for (int i = 0; i < 2; ++i) model.record_bigram("学习", "方法");  // a count alone
    EXPECT_EQ(bonus(), 6000u);
    model.change_bigrams()["学习"]["方法"] = 0;  // written directly
    EXPECT_EQ(bonus(), 0u);
    model.change_bigrams()["学习"]["方法"] = 1;

    engine.context = {"学习", "好"};  // the same entries, one step older
    EXPECT_EQ(bonus(), 2550u);
    engine.context = {"好", "学习"};
    EXPECT_EQ(bonus(), 3000u);

    FreqModel copy = model;
    copy.change_bigrams().clear();
    model = copy;  // the same address, other pairs
    EXPECT_EQ(bonus(), 0u);
}

TEST_F(ScoringTest, InputMappings) {
    engine.input_mappings.replace(
        {{{"nihaoma", "你好"}, 3}, {{"nihao", "你好"}, 25}, {{"ni", "你好"}, 7}});
    const auto c = cand("你好", "ni hao", 0);
    // Inputs that continue the typed one: the highest count, at most 20, × 600.
    EXPECT_EQ(breakdown("nih", c).mapping_bonus, 20u * 600);
    // A direct habit for this very input suppresses that part.
    EXPECT_EQ(breakdown("nihao", c).mapping_bonus, 0u);
    // An abbreviation matching the initials of stored full readings: highest such count.
    EXPECT_EQ(breakdown("nh", c).mapping_bonus, 20u * 1000);
    // A zero direct count does not suppress.
    engine.input_mappings.replace(
        {{{"nihaoma", "你好"}, 3}, {{"nihao", "你好"}, 0}, {{"ni", "你好"}, 7}});
    EXPECT_EQ(breakdown("nihao", c).mapping_bonus, 3u * 600);
    engine.input_mapping_enabled = false;
    EXPECT_EQ(breakdown("nih", c).mapping_bonus, 0u);
}

TEST_F(ScoringTest, EmbeddingBonusIsSkippedForAbbreviations) {
    engine.embedding_cache->scores["你好"] = 4321;
    const auto c = cand("你好", "ni hao", 0);
    EXPECT_EQ(breakdown("nihao", c).embedding_bonus, 4321u);
    EXPECT_EQ(breakdown("nh", c).embedding_bonus, 0u);
    EXPECT_EQ(breakdown("nihao", cand("好", "hao", 0)).embedding_bonus, 0u);
}

TEST_F(ScoringTest, RankerWeights) {
    engine.embedding_cache->scores["你好"] = 100;
    const auto c = cand("你好", "ni hao", 878);  // base 878, embedding 100
    struct Case {
        const char* weights;
        bool accepted;
        std::uint64_t score;
    };
    const Case cases[] = {
        {"[1, 1, 1, 1, 1, 1, 0.5]", true, 928},
        {"[0,0,0,0,0,0,0]", true, 978},  // all zero: plain sum
        {"  [[2,0,0,0,0,0,1]]  ", true, 1856},
        {"\u3000[2,0,0,0,0,0,\u00a01]\u3000", true, 1856},
        {"0.5,0,0,0,0,0,+1e1", true, 1439},
        {"[1, 0, 0, 0, 0, 0, -9]", true, 0},   // negative sum
        {"[nan, 0, 0, 0, 0, 0, 0]", true, 0},  // NaN counts as non-zero, and its sum as 0
        {"[1e300, 0, 0, 0, 0, 0, 0]", true, std::numeric_limits<std::uint64_t>::max()},
        {"[1,1,1]", false, 0},
        {"[1, 2, x, 4, 5, 6, 7]", false, 0},
        {"[1,1,1,1,1,1,1,1]", false, 0},
        {"[1,1,1,1,1,1,]", false, 0},
        {"", false, 0},
        {"[1,1,1,1,1,1,1 1]", false, 0},
    };
    for (const auto& c2 : cases) {
        SCOPED_TRACE(c2.weights);
        engine.ranker_weights.reset();
        EXPECT_EQ(set_ranker_weights(engine, c2.weights), c2.accepted);
        EXPECT_EQ(engine.ranker_weights.has_value(), c2.accepted);
        if (c2.accepted) {
            EXPECT_EQ(candidate_score(engine, "nihao", c), c2.score);
        }
    }

    // A rejected text leaves the previous weights alone.
    ASSERT_TRUE(set_ranker_weights(engine, "1,2,3,4,5,6,7"));
    EXPECT_FALSE(set_ranker_weights(engine, "[1,1,1]"));
    EXPECT_EQ((*engine.ranker_weights)[6], 7.0);
}

TEST_F(ScoringTest, PlainSumWraps) {
    engine.embedding_cache->scores["你好"] = std::numeric_limits<std::uint64_t>::max();
    EXPECT_EQ(candidate_score(engine, "nihao", cand("你好", "ni hao", 878)), 877u);
}

TEST_F(ScoringTest, PrimaryReadingBonus) {
    engine.freq_model.record_pinyin("行", "hang");
    engine.freq_model.record_pinyin("行", "hang");
    EXPECT_EQ(primary_reading_bonus(engine, cand("行", "hang", 0)), 2u * 1666);
    EXPECT_EQ(primary_reading_bonus(engine, cand("行", "hang", 0, true)), 2u * 1666 + 5000);
    EXPECT_EQ(primary_reading_bonus(engine, cand("行", "xing", 0, true)), 5000u);
}

TEST(IsPinyinFullMatch, Cases) {
    const struct {
        const char* pinyin;
        Views pieces;
        bool expected;
    } cases[] = {
        {"xi an", {"xi", "an"}, true},
        {"xi ang", {"xi", "an"}, false},
        {"xi an", {"x", "an"}, true},
        {"xian", {"x", "an"}, false},
        {" xi  an ", {"xi", "an"}, true},
        {"xi an", {"xi"}, false},
        {"", {}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pinyin);
        EXPECT_EQ(is_pinyin_full_match(c.pinyin, c.pieces), c.expected);
    }
}

TEST_F(ScoringTest, MainOrderingWithSeveralPieces) {
    const Views pieces{"xi", "an"};
    const std::vector<Candidate> list{
        cand("安", "an", 876),       cand("先", "xian", 1246),   cand("西", "xi", 847),
        cand("吸昂", "xi ang", 400), cand("西安", "xi an", 333),
    };
    // Words first, the full match leading; then singles of the first piece, then by score.
    auto sorted = list;
    sort_main(engine, "xian", pieces, 2003, sorted);
    EXPECT_EQ(texts(sorted), (Texts{"西安", "吸昂", "西", "先", "安"}));
    // No segmentation scored: singles follow the position of their syllable among the pieces.
    sorted = list;
    sort_main(engine, "xian", pieces, 0, sorted);
    EXPECT_EQ(texts(sorted), (Texts{"西安", "吸昂", "西", "安", "先"}));
    // More characters first among equal words.
    sorted = {cand("你好啊", "ni hao a", 500), cand("你们好啊", "ni men hao a", 500)};
    sort_main(engine, "nihao", Views{"ni", "hao"}, 2000, sorted);
    EXPECT_EQ(texts(sorted), (Texts{"你们好啊", "你好啊"}));
}

TEST_F(ScoringTest, MainOrderingWithOnePiece) {
    std::vector<Candidate> list{
        cand("西安", "xi an", 5000),
        cand("西", "xi", 2000),
        cand("先", "xian", 1246),
        cand("线", "xian", 940, true),
    };
    // Singles first, those of the piece first; the primary reading outweighs 306 points of freq.
    sort_main(engine, "xian", Views{"xian"}, 2999, list);
    EXPECT_EQ(texts(list), (Texts{"线", "先", "西", "西安"}));

    // Fewer characters first among equal words; then reading, then text.
    list = {cand("乙丙", "b", 10), cand("甲乙丙", "a", 10), cand("甲乙", "a", 10),
            cand("丙丁", "a", 10)};
    sort_main(engine, "", Views{}, 0, list);
    EXPECT_EQ(texts(list), (Texts{"丙丁", "甲乙", "乙丙", "甲乙丙"}));

    // Equal singles: the more common character first.
    const std::string common = "的", rare = "龘";
    ASSERT_GT(char_freq(utf8::first_char(common)).value_or(0),
              char_freq(utf8::first_char(rare)).value_or(0));
    list = {cand(rare, "de", 10), cand(common, "de", 10)};
    sort_main(engine, "de", Views{"de"}, 2000, list);
    EXPECT_EQ(texts(list), (Texts{common, rare}));
}

TEST_F(ScoringTest, SortingOnceEqualsComparingEveryTime) {
    std::mt19937 random(7);
    const char* readings[] = {"xi", "an", "xian", "xi an", "xi ang", "ni hao"};
    const char* chars[] = {"西", "安", "先", "线", "好", "你"};
    std::vector<Candidate> list;
    for (int i = 0; i < 300; ++i) {
        std::string text = chars[random() % 6];
        if (random() % 2) text += chars[random() % 6];
        list.push_back(cand(text, readings[random() % 6], random() % 50, random() % 2));
        if (random() % 3 == 0) engine.freq_model.record(text);
        if (random() % 3 == 0) engine.freq_model.record_pinyin(text, list.back().pinyin);
        engine.context.push_back(text);
        if (random() % 2) engine.freq_model.record_bigram(text, chars[random() % 6]);
    }
    const Views pieces{"xi", "an"};
    for (std::uint32_t best : {0u, 2003u}) {
        auto once = list;
        sort_main(engine, "xian", pieces, best, once);
        auto every = list;
        std::stable_sort(every.begin(), every.end(), MainOrdering(engine, "xian", pieces, best));
        EXPECT_EQ(once, every);
    }
    auto once = list;
    sort_abbreviation(engine, "xa", 2, once);
    auto every = list;
    std::stable_sort(every.begin(), every.end(), AbbreviationOrdering(engine, "xa", 2));
    EXPECT_EQ(once, every);
}

TEST_F(ScoringTest, LengthFirstOrdering) {
    std::vector<Candidate> list{cand("好", "hao", 1400), cand("你好", "ni hao", 878),
                                cand("中国人", "zhong guo ren", 565),
                                cand("北京", "bei jing", 1200)};
    sort_length_first(engine, "zhgr", 2, list);
    EXPECT_EQ(texts(list), (Texts{"北京", "你好", "好", "中国人"}));
}

TEST_F(ScoringTest, AbbreviationOrdering) {
    std::vector<Candidate> list{cand("八", "ba", 3000), cand("北京大学", "bei jing da xue", 5000),
                                cand("不久", "bu jiu", 800), cand("北京", "bei jing", 1200)};
    // Two-character words gain 8 × freq: 北京 1200 + 9600, 不久 800 + 6400.
    sort_abbreviation(engine, "bj", 2, list);
    EXPECT_EQ(texts(list), (Texts{"北京", "不久", "北京大学", "八"}));
    // A learned word gets the full 30,000.
    engine.freq_model.counts["不久"] = 1;
    sort_abbreviation(engine, "bj", 2, list);
    EXPECT_EQ(list.front().text, "不久");
    // So does a direct input habit.
    engine.freq_model.counts.clear();
    engine.input_mappings.replace({{{"bj", "北京"}, 2}});
    list.push_back(cand("冰晶", "bing jing", 4000));  // 8 × 4000 capped at 30,000
    sort_abbreviation(engine, "bj", 2, list);
    EXPECT_EQ(texts(list), (Texts{"冰晶", "北京", "不久", "北京大学", "八"}));
}

TEST_F(ScoringTest, LearnedCountOrdering) {
    // Each under a reading of its own, so that the list keeps this order.
    const std::vector<Candidate> words{{"甲", "jia", 5, true},
                                       {"乙", "yi", 9, true},
                                       {"丙", "bing", 1, true},
                                       {"丁", "ding", 9, true}};
    Dict lexicon;
    for (const Candidate& c : words) lexicon.insert(c.pinyin, c.text, c.freq, c.is_primary);
    std::vector<const LexiconWord*> list;
    for (const Candidate& c : words) {
        const std::string_view syllable[] = {c.pinyin};
        list.push_back(lexicon.words_at(syllable).data());
    }
    engine.freq_model.record("丙");
    sort_learned_count(engine.freq_model, list);
    Texts got;
    for (const LexiconWord* c : list) got.push_back(std::string(c->text));
    EXPECT_EQ(got, (Texts{"丙", "乙", "丁", "甲"}));
}

TEST_F(ScoringTest, ScoreForSyllables) {
    struct Case {
        const char* input;
        Views pieces;
        std::uint32_t expected;
    };
    const Case cases[] = {
        // Exact word 西安 (333), coverage 8; xi + an could be xian: one ambiguity, ÷ 100.
        {"xian", {"xi", "an"}, 2003},
        {"xi'an", {"xi", "an"}, 2334},
        // 先 1246: V = 1247, capped at 999.
        {"xian", {"xian"}, 2999},
        {"x", {"x"}, 0},
        // No word at all: 1000 without ambiguity, 0 with it (xia + nan).
        {"xian'an", {"xian", "an"}, 1000},
        {"xianan", {"xian", "an"}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(CutScoring(engine, c.input).score(c.pieces), c.expected);
    }
}

TEST_F(ScoringTest, SegmentationCoverage) {
    // 你好 878 → round(log2) 10; 西安 333 → 8.
    EXPECT_EQ(CutScoring(engine, {}).coverage(Views{"ni", "hao", "xi", "an"}), 18u);
    EXPECT_EQ(CutScoring(engine, {}).coverage(Views{"wo", "ni", "hao"}), 10u);
    EXPECT_EQ(CutScoring(engine, {}).coverage(Views{"ni"}), 0u);
    // A three-piece window is tried first and moves past all three.
    engine.dict.insert("ni hao xi", "你好喜", 2, true);
    EXPECT_EQ(CutScoring(engine, {}).coverage(Views{"ni", "hao", "xi", "an"}), 1u);
    // Single characters do not count.
    engine.dict.insert("xian xian", "鲜", 1000, true);
    EXPECT_EQ(CutScoring(engine, {}).coverage(Views{"xian", "xian"}), 0u);
}

TEST_F(ScoringTest, CutsScoredTogetherScoreAsEachAlone) {
    // The cuts of one input share runs of pieces; what one cut's runs found must not leak into
    // another's, whatever the runs' lengths and the apostrophes between them.
    engine.dict.insert("xi an ni", "西安你", 40, true);
    engine.dict.insert("xian ni hao", "先你好", 3000, true);
    for (std::string_view input :
         {"xianihao", "xi'anihao", "xiannihaoxian", "nihaoxi'an'ni", "xianianxianian"}) {
        SCOPED_TRACE(input);
        auto cuts = segmentations_with_partial(input);
        for (auto& cut : segmentations(input, 16)) cuts.push_back(std::move(cut));
        ASSERT_GT(cuts.size(), 2u);
        CutScoring together(engine, input);
        for (const auto& cut : cuts) {
            EXPECT_EQ(together.coverage(cut), CutScoring(engine, input).coverage(cut));
            EXPECT_EQ(together.score(cut), CutScoring(engine, input).score(cut));
        }
    }
}

TEST_F(ScoringTest, NoCutScoresAboveItsBound) {
    // Readings spelled as typed or respelled, and one that is no syllable at all.
    engine.dict.insert("lue", "略", 900, true);
    engine.dict.insert("nve", "虐", 800, true);
    engine.dict.insert("xi an r", "西安儿", 50, true);
    const Engine builtin;
    for (const Engine* lexicon : {static_cast<const Engine*>(&engine), &builtin}) {
        std::size_t below_exact = 0;
        for (std::string_view input : {"xianihao", "xi'anr", "luenve", "lvenue", "womenxian'",
                                       "zhongguoren", "nihaoshij", "xianxianxian"}) {
            SCOPED_TRACE(input);
            auto cuts = segmentations_with_partial(input);
            for (auto& cut : segmentations(input, 16)) cuts.push_back(std::move(cut));
            CutScoring scoring(*lexicon, input);
            for (const auto& cut : cuts) {
                SCOPED_TRACE(::testing::PrintToString(cut));
                const std::uint32_t bound = scoring.bound(cut);
                EXPECT_GE(bound, scoring.score(cut));
                below_exact += bound < 2000;
            }
        }
        // The bound is worth asking only if it often rules out an exact word.
        EXPECT_GT(below_exact, 10u);
    }
}

TEST_F(ScoringTest, BestSegmentation) {
    EXPECT_EQ(best_segmentation(engine, "xian"), (Texts{"xian"}));
    EXPECT_EQ(best_segmentation(engine, "xi'an"), (Texts{"xi", "an"}));
    EXPECT_EQ(best_segmentation(engine, "bj"), (Texts{"b", "j"}));
    EXPECT_EQ(best_segmentation(engine, "nihao"), (Texts{"ni", "hao"}));
    EXPECT_TRUE(best_segmentation(engine, "ni2").empty());
}

}  // namespace
}  // namespace tavo::core
