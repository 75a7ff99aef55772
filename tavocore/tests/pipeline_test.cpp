#include "engine/pipeline.h"
#include "engine/working_lexicon.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "candidate_test_support.h"
#include "engine/correction.h"
#include "engine/engine.h"
#include "lexicon/char_freq.h"
#include "text/utf8.h"

namespace tavo::core {
namespace {

using test_support::engine_with_words;
using test_support::has_text;
using test_support::texts;

const Candidate* find(const std::vector<Candidate>& list, std::string_view text) {
    auto it =
        std::find_if(list.begin(), list.end(), [&](const Candidate& c) { return c.text == text; });
    return it == list.end() ? nullptr : &*it;
}

TEST(Pipeline, RouteFollowsTheShapeOfTheLetters) {
    // 中国式 answers the token reading zh-g-s (compound-led route), 字号过时 the four-initial
    // abbreviation z-h-g-s, 智慧树 the three-initial abbreviation z-h-s, 张 full pinyin.
    Engine engine = engine_with_words({{"zhong guo shi", "中国式", 600},
                                       {"zi hao guo shi", "字号过时", 500},
                                       {"zhi hui shu", "智慧树", 400},
                                       {"zhang", "张", 700},
                                       {"zhe", "这", 800}});
    struct Case {
        const char* input;
        const char* present;
        const char* absent;
    };
    const Case cases[] = {
        {"zhgs", "中国式", "智慧树"},
        {"'zhgs", "中国式", "智慧树"},
        {"zhs", "智慧树", "中国式"},
        {"zhang", "张", "中国式"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        auto list = process_inner(engine, c.input, Purpose::kPanel);
        EXPECT_TRUE(has_text(list, c.present)) << ::testing::PrintToString(texts(list));
        EXPECT_FALSE(has_text(list, c.absent));
    }
    // Three-token words first, then the characters of the first letter.
    auto list = process_inner(engine, "zhgs", Purpose::kPanel);
    EXPECT_EQ(texts(list), (std::vector<std::string>{"中国式", "字号过时", "这", "张"}));
}

TEST(Pipeline, AbbreviationGetsASentenceOnlyAboveThreeLetters) {
    Engine engine;
    auto two = process_inner(engine, "bj", Purpose::kPanel);
    EXPECT_TRUE(
        std::none_of(two.begin(), two.end(), [](const Candidate& c) { return c.is_sentence; }));
    EXPECT_TRUE(has_text(two, "北京"));
    auto four = process_inner(engine, "bjdx", Purpose::kPanel);
    auto sentence =
        std::find_if(four.begin(), four.end(), [](const Candidate& c) { return c.is_sentence; });
    ASSERT_NE(sentence, four.end());
    EXPECT_EQ(utf8::char_count(sentence->text), 4u);
}

TEST(Pipeline, SentencesNeedThreeWholePieces) {
    Engine engine;
    struct Case {
        const char* input;
        bool sentence;
    };
    const Case cases[] = {{"nihao", false}, {"nihaom", false}, {"womenshi", true}, {"ni2", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        auto list = process_inner(engine, c.input, Purpose::kPanel);
        EXPECT_EQ(
            std::any_of(list.begin(), list.end(), [](const Candidate& x) { return x.is_sentence; }),
            c.sentence);
    }
    // A sentence that spells the whole input, with no plain word that long, goes first.
    auto list = process_inner(engine, "womenshi", Purpose::kPanel);
    ASSERT_FALSE(list.empty());
    EXPECT_TRUE(list.front().is_sentence);
    EXPECT_TRUE(list.front().is_guess == false);
}

TEST(Pipeline, InputWithADigitFallsBackToTheGreedyCut) {
    Engine engine = engine_with_words({{"ni", "你", 900}, {"ni hao", "你好", 800}});
    auto list = process_inner(engine, "ni2", Purpose::kPanel);
    EXPECT_EQ(texts(list), std::vector<std::string>{"你"});
}

TEST(Pipeline, WholeSyllableWinsAndOtherReadingsBecomeAlternatives) {
    Engine engine = engine_with_words({{"xian", "先", 500},
                                       {"xi", "西", 400},
                                       {"an", "安", 300},
                                       {"xi an", "西安", 100},
                                       {"ren", "人", 300},
                                       {"xian ren", "仙人", 500},
                                       {"xi an ren", "西安人", 100}});
    EXPECT_EQ(texts(process_inner(engine, "xian", Purpose::kPanel)),
              std::vector<std::string>{"先"});

    auto split = process_inner(engine, "xi'an", Purpose::kPanel);
    ASSERT_FALSE(split.empty());
    EXPECT_EQ(split.front().text, "西安");
    EXPECT_FALSE(split.front().is_correction);

    // With two or more pieces, words of the other readings are offered, marked as corrections.
    auto list = process_inner(engine, "xianren", Purpose::kPanel);
    ASSERT_FALSE(list.empty());
    EXPECT_EQ(list.front().text, "仙人");
    const Candidate* alternative = find(list, "西安人");
    ASSERT_NE(alternative, nullptr);
    EXPECT_TRUE(alternative->is_correction);
    EXPECT_EQ(alternative->pinyin, "xi an ren");
}

TEST(Pipeline, ACutWithALetterNoSyllableStartsIsNeverChosenOverWholeSyllables) {
    // Cut as z|h|i, the input's windows of whole syllables hold more common words (返回 rather
    // than 返回值), but the i left alone is read by nothing: that cut leaves the input without a
    // sentence.
    Engine engine = engine_with_words({{"zai", "在", 900},
                                       {"cha xun", "查询", 600},
                                       {"fan hui", "返回", 600},
                                       {"fan hui zhi", "返回值", 20},
                                       {"zhi", "之", 500},
                                       {"hou", "后", 500},
                                       {"zhi hou", "之后", 900},
                                       {"zui hou", "最后", 9000}});
    for (const bool model : {false, true}) {
        engine.sentence_model = model;
        for (const std::string input : {"zaichaxunfanhuizhi", "zaichaxunfanhuizhihou"}) {
            SCOPED_TRACE(input + (model ? " model" : " decoder"));
            const auto list = process_inner(engine, input, Purpose::kPanel);
            ASSERT_FALSE(list.empty());
            EXPECT_TRUE(list.front().is_sentence) << ::testing::PrintToString(texts(list));
            EXPECT_EQ(reading_prefix_len(engine, input, list.front().pinyin), input.size())
                << list.front().text << " " << list.front().pinyin;
        }
    }
    EXPECT_EQ(process_inner(engine, "zaichaxunfanhuizhihou", Purpose::kPanel).front().text,
              "在查询返回之后");
}

TEST(Pipeline, WhileTheLastSyllableIsTypedTheWholeSyllablesBeforeItAreRead) {
    // qiang|u|ang and its variants fill the search's cap for cuts that end in letters, and each
    // leaves a u that nothing reads; the cut of whole syllables then the letters typed must still
    // be found.
    Engine engine = engine_with_words({{"zai", "在", 900},
                                       {"dang qian", "当前", 600},
                                       {"guang biao", "光标", 600},
                                       {"wei zhi", "位置", 600},
                                       {"cha", "插", 600},
                                       {"hui", "会", 600}});
    for (const bool model : {false, true}) {
        for (const std::string input :
             {"zaidangqianguangbiaoweizhic", "zaidangqianguangbiaoweizhich"}) {
            // The decoder guesses nothing over two letters at the end; the model does.
            if (!model && input.ends_with("ch")) continue;
            engine.sentence_model = model;
            SCOPED_TRACE(input + (model ? " model" : " decoder"));
            const auto list = process_inner(engine, input, Purpose::kPanel);
            ASSERT_FALSE(list.empty());
            EXPECT_TRUE(list.front().text.starts_with("在当前光标位置"))
                << ::testing::PrintToString(texts(list));
            EXPECT_TRUE(list.front().pinyin.starts_with("zai dang qian guang biao wei zhi"))
                << list.front().pinyin;
        }
    }
}

TEST(Pipeline, LearnedSentenceComesFirst) {
    Engine engine;
    engine.phrase_mappings["womenshi"] = {{"我们试", 3000}, {"我们事", 1000}};
    engine.freq_model.record("我们试");
    engine.freq_model.record("我们事");
    auto list = process_inner(engine, "womenshi", Purpose::kPanel);
    ASSERT_FALSE(list.empty());
    EXPECT_EQ(list.front().text, "我们试");
    EXPECT_TRUE(list.front().is_sentence);
    EXPECT_FALSE(has_text(list, "我们事"));  // below the weight a learned sentence needs
}

TEST(Pipeline, SyllableServices) {
    Engine engine;
    struct Case {
        const char* input;
        std::size_t count;
        bool complete;
        std::vector<std::string> cut;
    };
    const Case cases[] = {
        {"", 0, false, {}},
        {"nihao", 2, true, {"ni", "hao"}},
        {"xi'an", 2, true, {"xi", "an"}},
        {"bj", 2, false, {"b", "j"}},
        {"nih", 2, false, {"ni", "h"}},
        {"a", 1, true, {"a"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(syllable_count(engine, c.input), c.count);
        EXPECT_EQ(is_complete_pinyin(engine, c.input), c.complete);
        EXPECT_EQ(syllable_segmentation(engine, c.input), c.cut);
    }
    EXPECT_EQ(syllable_prefix_len(engine, "nihao", 0), 0u);
    EXPECT_EQ(syllable_prefix_len(engine, "nihao", 1), 2u);
    EXPECT_EQ(syllable_prefix_len(engine, "nihao", 5), 5u);
    EXPECT_EQ(syllable_prefix_len(engine, "xi'an", 1), 2u);
    EXPECT_EQ(syllable_prefix_len(engine, "bjdx", 3), 3u);
}

TEST(Pipeline, MergedCompoundInitialsAreOneInitialWhereverTheyStand) {
    Engine engine = engine_with_words({{"zhong wen", "中文", 300},
                                       {"zui hou wei", "最后位", 900},
                                       {"zhi dao", "知道", 300},
                                       {"zui hou de", "最后的", 900},
                                       {"chu ban she", "出版社", 300},
                                       {"chu ban", "出版", 900},
                                       {"zhong guo ren", "中国人", 300},
                                       {"zhong guo", "中国", 800},
                                       {"wo men", "我们", 800},
                                       {"shi", "是", 900}});
    struct Case {
        const char* input;
        const char* first;
        const char* also;  // the reading with the pair as two letters stays on offer
    };
    const Case cases[] = {
        {"zhw", "中文", "最后位"},
        {"zhd", "知道", "最后的"},
        {"chbsh", "出版社", "出版"},
        {"zhgr", "中国人", "中国"},
    };
    engine.fuzzy = FuzzyConfig::from_csv("jianpin_merge_zh_ch_sh");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        auto list = process_inner(engine, c.input, Purpose::kPanel);
        ASSERT_FALSE(list.empty());
        EXPECT_EQ(list.front().text, c.first) << ::testing::PrintToString(texts(list));
        EXPECT_TRUE(has_text(list, c.also));
    }
    EXPECT_EQ(syllable_count(engine, "zhgr"), 3u);
    EXPECT_EQ(syllable_segmentation(engine, "zhgr"), (std::vector<std::string>{"zh", "g", "r"}));
    EXPECT_EQ(syllable_prefix_len(engine, "wmshzhgr", 3), 4u);

    // Without the setting every letter is an initial, as before.
    engine.fuzzy = FuzzyConfig{};
    EXPECT_EQ(process_inner(engine, "zhd", Purpose::kPanel).front().text, "最后的");
    EXPECT_EQ(syllable_count(engine, "zhgr"), 4u);
}

TEST(Pipeline, MergedCompoundInitialsAfterWholeSyllables) {
    // 最后 and 时候 are what the pair reads as two initials; 中, 中国 and 是 as one.
    Engine engine = engine_with_words({{"ni", "你", 900},
                                       {"hao", "好", 900},
                                       {"ni hao", "你好", 800},
                                       {"wo men", "我们", 800},
                                       {"zhong", "中", 700},
                                       {"zhong guo", "中国", 800},
                                       {"guo", "国", 600},
                                       {"shi", "是", 900},
                                       {"zui hou", "最后", 900},
                                       {"shi hou", "时候", 900}});
    engine.sentence_model = true;
    struct Case {
        const char* input;
        const char* merged;    // offered with the pair as one initial
        const char* unmerged;  // offered with the pair as two letters
        const char* picked;    // a word that leaves the rest of the letters
        const char* rest;
    };
    const Case cases[] = {
        {"nihaozh", "你好中", "你好最后", "你好", "zh"},
        {"nihaosh", "你好是", "你好时候", "你好", "sh"},
        {"womenzhg", "我们中国", "我们最后国", "我们", "zhg"},
    };
    for (const bool merge : {true, false}) {
        engine.fuzzy = FuzzyConfig::from_csv(merge ? "jianpin_merge_zh_ch_sh" : "");
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.input) + (merge ? " merged" : " apart"));
            const std::string input = c.input;
            auto list = process_inner(engine, input, Purpose::kPanel);
            EXPECT_EQ(has_text(list, c.merged), merge) << ::testing::PrintToString(texts(list));
            EXPECT_EQ(has_text(list, c.unmerged), !merge) << ::testing::PrintToString(texts(list));
            // Whatever the reading, every candidate's reading spells all it takes of the input,
            // and a pick of the leading word leaves the pair's letters.
            for (const Candidate& candidate : list) {
                if (!candidate.is_sentence) continue;
                EXPECT_EQ(reading_prefix_len(engine, input, candidate.pinyin), input.size())
                    << candidate.text << " " << candidate.pinyin;
            }
            const Candidate* picked = find(list, c.picked);
            ASSERT_NE(picked, nullptr);
            EXPECT_EQ(input.substr(reading_prefix_len(engine, input, picked->pinyin)), c.rest);
        }
    }

    // Letters parted by an apostrophe stay letters.
    engine.fuzzy = FuzzyConfig::from_csv("jianpin_merge_zh_ch_sh");
    EXPECT_TRUE(has_text(process_inner(engine, "nihaoz'h", Purpose::kPanel), "你好最后"));
    EXPECT_FALSE(has_text(process_inner(engine, "nihaoz'h", Purpose::kPanel), "你好中"));
    EXPECT_EQ(syllable_segmentation(engine, "nihaozh"),
              (std::vector<std::string>{"ni", "hao", "zh"}));
    EXPECT_EQ(syllable_segmentation(engine, "nihaoz'h"),
              (std::vector<std::string>{"ni", "hao", "z", "h"}));
    // A vowel typed as the initial of a syllable (an) may come before the pair.
    EXPECT_EQ(syllable_segmentation(engine, "womenazh"),
              (std::vector<std::string>{"wo", "men", "a", "zh"}));
    EXPECT_EQ(syllable_count(engine, "womenzhg"), 4u);
    EXPECT_EQ(syllable_prefix_len(engine, "womenzhg", 3), 7u);
    engine.fuzzy = FuzzyConfig{};
    EXPECT_EQ(syllable_count(engine, "womenzhg"), 5u);
}

TEST(Pipeline, AWordSpelledByEveryInitialComesBeforeTheSentenceGuess) {
    // The guess 北京东西 joins two frequent words; the rare 北京大学 is what bjdx names.
    Engine engine = engine_with_words({{"bei jing", "北京", 900},
                                       {"dong xi", "东西", 900},
                                       {"da xue", "大学", 100},
                                       {"bei jing da xue", "北京大学", 20}});
    auto list = process_inner(engine, "bjdx", Purpose::kPanel);
    ASSERT_GE(list.size(), 2u);
    EXPECT_EQ(list[0].text, "北京大学") << ::testing::PrintToString(texts(list));
    EXPECT_TRUE(std::any_of(list.begin(), list.end(), [](const Candidate& c) {
        return c.is_sentence && c.text == "北京东西";
    }));
}

TEST(Pipeline, ReadingPrefixCountsTheLettersAReadingSpells) {
    Engine engine;
    struct Case {
        const char* input;
        const char* pinyin;
        std::size_t spelled;
    };
    const Case cases[] = {
        {"nihao", "ni hao", 5},
        {"nihao", "ni", 2},
        {"zhgr", "zhong guo ren", 4},
        {"zhgr", "zhong guo", 3},
        {"chbshh", "chu ban she", 5},
        {"xi'an", "xi", 3},        // the apostrophe after the piece goes with it
        {"'nihao'", "ni hao", 6},  // one before it too, not those that end the input
        {"nih''", "ni hao", 3},
        {"xian", "xi", 2},
        {"nih", "ni hao", 3},   // a completion spells all that was typed
        {"shg", "shi hou", 2},  // s and h as two initials
        {"lvse", "lv se", 4},
        {"nvren", "nv ren", 5},
        {"juzi", "jv zi", 4},  // ü written either way
        {"zongguo", "zhong guo", 0},
        {"nihao", "wo men", 0},
        {"nihao", "", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.input) + " / " + c.pinyin);
        EXPECT_EQ(reading_prefix_len(engine, c.input, c.pinyin), c.spelled);
    }
    // A fuzzy spelling the settings accept is spelled too.
    engine.fuzzy = FuzzyConfig::from_csv("z_zh");
    EXPECT_EQ(reading_prefix_len(engine, "zongguo", "zhong guo"), 7u);
}

TEST(Pipeline, RebuildAddsUserWordsToTheBaseLexicon) {
    Engine engine = engine_with_words({{"ni hao", "你好", 800}});
    engine.user_words.load("你豪", "ni hao");
    engine.user_words.load("你好", "ni hao");
    ASSERT_TRUE(rebuild_dict(engine).ok());
    auto words = engine.dict.query({"ni", "hao"});
    ASSERT_EQ(words.size(), 2u);
    // A new word gets its estimated frequency; a known one keeps the lexicon's.
    EXPECT_EQ(words[0].text, "你豪");
    EXPECT_EQ(words[0].freq, compute_freq("你豪"));
    EXPECT_TRUE(words[0].is_primary);
    EXPECT_EQ(words[1].text, "你好");
    EXPECT_EQ(words[1].freq, 800u);
    clear_context(engine);
    engine.context = {"我"};
    clear_context(engine);
    EXPECT_TRUE(engine.context.empty());
}

class Correction : public ::testing::Test {
  protected:
    // "bnhao" is no pinyin; one letter away lie "bahao", "bihao" and "buhao", tried in that order.
    static Engine make_engine() {
        return engine_with_words({{"ba hao", "八号", 700},
                                  {"bi hao", "比好", 600},
                                  {"bu hao", "不好", 900},
                                  {"ba", "八", 300}});
    }
    Engine engine = make_engine();
};

TEST_F(Correction, CorrectionsFollowTheFirstOrdinaryCandidate) {
    auto one = process_inner(engine, "bnhao", Purpose::kPanel);
    EXPECT_EQ(texts(one), (std::vector<std::string>{"八", "八号", "比好", "不好"}));
    EXPECT_TRUE(one[1].is_correction && one[2].is_correction && one[3].is_correction);
    EXPECT_FALSE(one[0].is_correction);

    engine.dict.insert("bi", "比", 200, true);
    auto two = process_inner(engine, "bnhao", Purpose::kPanel);
    EXPECT_EQ(texts(two), (std::vector<std::string>{"八", "八号", "比好", "不好", "比"}));

    engine.dict.remove_by_text("八");
    engine.dict.remove_by_text("比");
    auto none = process_inner(engine, "bnhao", Purpose::kPanel);
    EXPECT_EQ(texts(none), (std::vector<std::string>{"八号", "比好", "不好"}));
}

TEST_F(Correction, SettingsAndPreconditionsStopIt) {
    struct Case {
        const char* name;
        void (*setup)(Engine&);
        const char* input;
    };
    const Case cases[] = {
        {"max_corrections 0", [](Engine& e) { e.max_corrections = 0; }, "bnhao"},
        {"master switch off", [](Engine& e) { e.smart_correction_enabled = false; }, "bnhao"},
        {"both kinds off",
         [](Engine& e) {
             e.keyboard_correction_enabled = false;
             e.phonetic_correction_enabled = false;
         },
         "bnhao"},
        {"four letters", [](Engine&) {}, "bnha"},
        {"upper case", [](Engine&) {}, "bnHao"},
        {"valid pinyin", [](Engine&) {}, "nihao"},
        {"unfinished syllable", [](Engine&) {}, "nihaoz"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Engine e = make_engine();
        c.setup(e);
        std::vector<Candidate> list{{"甲", "x", 1}};
        maybe_correct(e, c.input, list);
        EXPECT_EQ(texts(list), std::vector<std::string>{"甲"});
    }
    // Correction never runs when the pipeline runs for correction (nor are single characters
    // listed: 八 is all the panel would show without correction).
    EXPECT_TRUE(process_inner(engine, "bnhao", Purpose::kCorrection).empty());
}

// What correction reads of a variant: its words in the order the panel would show their first
// appearances, without sentences.
TEST_F(Correction, VariantsListTheWordsOfThePanelInItsOrder) {
    const Engine builtin;
    std::size_t compared = 0;
    for (std::string_view input : {"womenshizhongguoren", "jintiantianqihenhao",
                                   "woxihuanchipingguo", "jttqhh", "zhgrmghg", "zhongg"}) {
        SCOPED_TRACE(input);
        const auto shown = process_inner(builtin, input, Purpose::kPanel);
        std::vector<std::string> words;
        for (const Candidate& c : shown) {
            if (c.is_sentence || utf8::char_count(c.text) <= 1) continue;
            if (std::find(words.begin(), words.end(), c.text) == words.end())
                words.push_back(c.text);
        }
        compared += words.size();
        std::vector<std::string> variant;
        for (const Candidate& c : process_inner(builtin, input, Purpose::kCorrection)) {
            ASSERT_GE(utf8::char_count(c.text), 2u);
            if (std::find(variant.begin(), variant.end(), c.text) == variant.end()) {
                variant.push_back(c.text);
                // The first appearance is the same candidate, reading and all.
                const auto first = std::find_if(
                    shown.begin(), shown.end(),
                    [&](const Candidate& s) { return s.text == c.text && !s.is_sentence; });
                EXPECT_EQ(c, *first);
            }
        }
        EXPECT_EQ(variant, words);
    }
    EXPECT_GE(compared, 5u);
}

TEST_F(Correction, LimitAndDeduplication) {
    engine.max_corrections = 2;
    auto list = process_inner(engine, "bnhao", Purpose::kPanel);
    EXPECT_EQ(texts(list), (std::vector<std::string>{"八", "八号", "比好"}));

    engine.max_corrections = 5;
    std::vector<Candidate> existing{{"八号", "ba hao", 700}};
    maybe_correct(engine, "bnhao", existing);
    EXPECT_EQ(texts(existing), (std::vector<std::string>{"八号", "比好", "不好"}));
}

TEST(CorrectionVariants, KeyboardThenUniquePronunciationVariants) {
    Engine engine;
    engine.phonetic_correction_enabled = false;
    auto keyboard = correction_variants(engine, "zhan");
    // 6 neighbour swaps, 4 deletions, then 4 × 25 minus the 6 neighbours for any other letter.
    ASSERT_EQ(keyboard.size(), 6u + 4u + (4u * 25u - 6u));
    EXPECT_EQ(keyboard[0], "xhan");
    EXPECT_EQ(keyboard[6], "han");
    EXPECT_EQ(keyboard[10], "ahan");

    engine.phonetic_correction_enabled = true;
    engine.keyboard_correction_enabled = false;
    auto phonetic = correction_variants(engine, "zhan");
    EXPECT_EQ(phonetic, (std::vector<std::string>{"zan", "zfan", "zhal", "zhang", "zhhan"}));
}

}  // namespace
}  // namespace tavo::core
