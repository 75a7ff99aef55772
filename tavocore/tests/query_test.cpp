/*
 * Tests the fuzzy lexicon lookups: whole-syllable queries, single characters, abbreviations,
 * prefix completions and mixed syllable-and-letter input. Each fixture test installs a small
 * lexicon whose frequencies set the expected order. The built-in lexicon tests rebuild each result
 * the slow way, by querying every fuzzy variant one at a time, and require the fast lookup to give
 * the same list.
 */
#include "engine/query.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "candidate_test_support.h"
#include "engine/engine.h"
#include "lexicon/dict.h"

namespace tavo::core {
namespace {

using test_support::Texts;
using Views = std::vector<std::string_view>;

// Reduce a result to its texts alone, so that orders can be compared as plain lists.
Texts texts(const std::vector<Candidate>& list) {
    return test_support::texts(list);
}

// WordHits are turned into Candidates first, so both kinds of result use one comparison.
Texts texts(const WordHits& hits) {
    return texts(to_candidates(hits));
}

bool has_text(const WordHits& hits, std::string_view text) {
    return test_support::has_text(to_candidates(hits), text);
}

class QueryTest : public ::testing::Test {
  protected:
    // Frequencies are chosen so that every expected order below follows from them. For example, 只
    // 950 sits above 字 900 once z and zh are merged.
    void SetUp() override {
        static const test_support::Word words[] = {
            {"zi", "字", 900},
            {"zi", "子", 800},
            {"zhi", "只", 950},
            {"zhi", "知", 700},
            {"zi ji", "自己", 1500},
            {"zhi ji", "知己", 600},
            {"xi", "系", 1010},
            {"xi", "西", 847},
            {"xian", "先", 1246},
            {"xian", "线", 940},
            {"an", "安", 876},
            {"xi an", "西安", 333},
            {"xi ang", "吸昂", 400},
            {"ren", "人", 1300},
            {"zhong", "中", 1000},
            {"guo", "国", 900},
            {"zhong guo", "中国", 1513},
            {"ni", "你", 1500},
            {"hao", "好", 1400},
            {"ni hao", "你好", 878},
            {"ni hao a", "你好啊", 600},
            {"lao hu", "老虎", 700},
            {"ge ai", "割爱", 300},
            {"xi ai", "喜爱", 700},
            {"mei ai hao", "没爱好", 300},
            {"fa", "发", 900},
            {"fu", "福", 700},
            {"hu", "湖", 600},
            {"ha", "哈", 500},
            {"bei jing", "北京", 1200},
            {"bu jiu", "不久", 800},
            {"ni ni ni ni hao", "你你你你好", 100},
            {"ni ni ni ni ni hao", "你你你你你好", 100},
        };
        engine.dict = test_support::lexicon_of(words);
    }

    // Flags are a comma-separated list; an empty string turns every fuzzy rule off.
    void fuzzy(const char* flags) { engine.fuzzy = FuzzyConfig::from_csv(flags); }

    Engine engine;
};

// With fuzzy off, a query is a plain lexicon lookup, and the only expansion is the input itself.
TEST_F(QueryTest, FuzzyOffQueriesTheLexiconDirectly) {
    for (const Views& pieces :
         {Views{"zi"}, Views{"zi", "ji"}, Views{"zhong", "guo"}, Views{"q"}}) {
        SCOPED_TRACE(pieces.front());
        EXPECT_EQ(to_candidates(query_fuzzy(engine, pieces)), engine.dict.query(pieces));
        const std::vector<std::vector<std::string>> itself{{pieces.begin(), pieces.end()}};
        EXPECT_EQ(expand_syllables(engine, pieces), itself);
    }
    // Enabled with only the abbreviation merge is not active either.
    fuzzy("enabled,jianpin_merge_zh_ch_sh");
    EXPECT_EQ(to_candidates(query_fuzzy(engine, Views{"zi"})), engine.dict.query({"zi"}));
}

TEST_F(QueryTest, FuzzyWidensAndMergesByFreq) {
    fuzzy("z_zh");
    // zi also looks up zhi, and the merged hits are ordered by frequency: 只 950, 字 900, 子 800, 知
    // 700.
    EXPECT_EQ(texts(query_fuzzy(engine, Views{"zi"})), (Texts{"只", "字", "子", "知"}));
    EXPECT_EQ(texts(query_fuzzy(engine, Views{"zi", "ji"})), (Texts{"自己", "知己"}));
    // A letter has no fuzzy spelling, so the whole sequence has none.
    EXPECT_TRUE(expand_syllables(engine, Views{"z", "ji"}).empty());
    EXPECT_TRUE(query_fuzzy(engine, Views{"z", "ji"}).empty());

    fuzzy("z_zh,n_l");
    const std::vector<std::vector<std::string>> expected{
        {"zhi", "lan"}, {"zhi", "nan"}, {"zi", "lan"}, {"zi", "nan"}};
    // Two rules on two syllables give 2×2 variants, listed here in sorted order.
    EXPECT_EQ(expand_syllables(engine, Views{"zi", "lan"}), expected);
}

TEST_F(QueryTest, PrefixFilteredAndSingleCharsWiden) {
    fuzzy("z_zh");
    EXPECT_EQ(texts(query_single_chars_fuzzy(engine, "zi")), (Texts{"只", "字", "子", "知"}));
    fuzzy("an_ang");
    // xi + an/ang, each completion once.
    EXPECT_EQ(texts(query_prefix_filtered_fuzzy(engine, Views{"xi"}, "an")),
              (Texts{"吸昂", "西安"}));
}

TEST_F(QueryTest, SingleCharsByInitial) {
    fuzzy("f_h");
    // f_h adds the f characters under initial h, all ranked by frequency: 好 1400, 发 900, 福 700, 湖
    // 600, 哈 500.
    EXPECT_EQ(texts(query_single_char_by_initial_fuzzy(engine, "h")),
              (Texts{"好", "发", "福", "湖", "哈"}));
    fuzzy("");
    EXPECT_EQ(texts(query_single_char_by_initial_fuzzy(engine, "h")), (Texts{"好", "湖", "哈"}));

    // z and zh are looked up by their first letter alike: no character may come twice.
    fuzzy("z_zh");
    const Texts z = texts(query_single_char_by_initial_fuzzy(engine, "z"));
    EXPECT_EQ(z, (Texts{"中", "只", "字", "子", "知"}));

    // Never more than 15.
    for (int i = 0; i < 20; ++i) {
        // Adds twenty distinct three-byte UTF-8 characters under "he", so that more than fifteen
        // single characters start with h.
        engine.dict.insert("he", std::string("\xE5\x90") + static_cast<char>(0x80 + i), 100, true);
    }
    EXPECT_EQ(query_single_char_by_initial_fuzzy(engine, "h").size(), 15u);
}

TEST_F(QueryTest, AbbreviationsFollowLearnedUseThenRecency) {
    // With no learned use, frequency decides: 自己 1500 comes before 知己 600.
    EXPECT_EQ(texts(query_jianpin_fuzzy(engine, "zj")), (Texts{"自己", "知己"}));
    engine.freq_model.record("知己");
    // One recorded use of 知己 outranks the frequency lead of 自己.
    EXPECT_EQ(texts(query_jianpin_fuzzy(engine, "zj")), (Texts{"知己", "自己"}));
    // Equal counts: the more recent first.
    engine.freq_model.record("自己");
    EXPECT_EQ(texts(query_jianpin_fuzzy(engine, "zj")), (Texts{"自己", "知己"}));

    // The apostrophe is one more initial that no syllable starts with.
    EXPECT_TRUE(query_jianpin_fuzzy(engine, "z'j").empty());

    fuzzy("n_l");
    // Under n_l, "nh" also matches the lao hu reading. The three-syllable 你好啊 is included, and the
    // order follows frequency: 878, 700, 600.
    EXPECT_EQ(texts(query_jianpin_fuzzy(engine, "nh")), (Texts{"你好", "老虎", "你好啊"}));
}

TEST_F(QueryTest, RerankKeepsAHundred) {
    std::vector<Candidate> list;
    // The candidates are w0 to w119, each with frequency equal to its number.
    for (std::uint32_t i = 0; i < 120; ++i) {
        // Appending rather than operator+ keeps GCC 12's -O3 -Wrestrict false positive away.
        std::string text = "w";
        text += std::to_string(i);
        list.push_back({text, "", i});
    }
    engine.freq_model.record("w3");
    // The recorded w3 moves to the front and the rest stay in frequency order. Cutting to 100
    // keeps w119 down to w21, which is 99 entries after w3.
    rerank_by_recent_then_truncate(engine.freq_model, list);
    ASSERT_EQ(list.size(), 100u);
    EXPECT_EQ(list[0].text, "w3");
    EXPECT_EQ(list[1].text, "w119");
    EXPECT_EQ(list[99].text, "w21");
}

TEST_F(QueryTest, AbbreviationReadingOfLetterRuns) {
    struct Case {
        const char* input;
        Views pieces;
        const char* word;  // reachable only if the letters are read as initials
        bool found;
    };
    const Case cases[] = {
        {"zhongg", {"zhong", "g"}, "中国", true},
        {"nih", {"ni", "h"}, "你好", true},
        {"xai", {"x", "ai"}, "喜爱", true},
        // g + ai is itself a syllable: the user is more likely typing gai.
        {"gai", {"g", "ai"}, "割爱", false},
        {"meiahao", {"mei", "a", "hao"}, "没爱好", true},
        // m + a is a syllable.
        {"mahao", {"m", "a", "hao"}, "没爱好", false},
        // A trailing run that spells a syllable.
        {"niha", {"ni", "h", "a"}, "你好啊", false},
        {"nnnnhao", {"n", "n", "n", "n", "hao"}, "你你你你好", true},
        // Five letters would fan out across the lexicon.
        {"nnnnnhao", {"n", "n", "n", "n", "n", "hao"}, "你你你你你好", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        // Each case checks whether the word is reached when only part of the input is read as
        // initials.
        EXPECT_EQ(has_text(word_candidates_for_syllables(engine, c.input, c.pieces), c.word),
                  c.found);
    }
}

TEST_F(QueryTest, CompletionsOfTheLastSyllableAreGuesses) {
    // 吸昂 is reached by extending the final "an" to "ang", so it is marked as a guess. 西安 matches
    // the pieces exactly and is not.
    const auto list = word_candidates_for_syllables(engine, "xian", Views{"xi", "an"});
    ASSERT_EQ(texts(list), (Texts{"吸昂", "西安"}));
    EXPECT_TRUE(list[0].is_guess);
    EXPECT_FALSE(list[1].is_guess);

    // One piece: neither completions nor prefix words.
    const auto single = word_candidates_for_syllables(engine, "xi", Views{"xi"});
    // The xian words 先 and 线 are absent, so a single piece is not completed.
    EXPECT_EQ(texts(single), (Texts{"系", "西"}));
}

TEST_F(QueryTest, PrefixWordsOnlyWhereTheUserSplit) {
    // "xianren" could be read with "xian" as one syllable, so 西安 is offered only when the
    // apostrophe makes the split explicit.
    EXPECT_FALSE(has_text(
        word_candidates_for_syllables(engine, "xianren", Views{"xi", "an", "ren"}), "西安"));
    EXPECT_TRUE(has_text(
        word_candidates_for_syllables(engine, "xi'anren", Views{"xi", "an", "ren"}), "西安"));
    // Pieces that cannot join into one syllable always get their prefix words.
    EXPECT_TRUE(has_text(
        word_candidates_for_syllables(engine, "nihaoren", Views{"ni", "hao", "ren"}), "你好"));
}

TEST_F(QueryTest, LettersOnlyUseMixedLookup) {
    // Input made only of initials goes through the mixed lookup. Unlike query_jianpin_fuzzy, the
    // n_l result below does not include the three-syllable 你好啊.
    EXPECT_EQ(texts(word_candidates_for_syllables(engine, "bj", Views{"b", "j"})),
              (Texts{"北京", "不久"}));
    fuzzy("n_l");
    EXPECT_EQ(texts(word_candidates_for_syllables(engine, "nh", Views{"n", "h"})),
              (Texts{"你好", "老虎"}));
}

TEST_F(QueryTest, CandidatesEndWithSingleCharsOfTheFirstPiece) {
    const Views pieces{"xi", "an"};
    const WordHits words = word_candidates_for_syllables(engine, "xian", pieces);
    auto expected = to_candidates(words);
    const auto chars = to_candidates(query_single_chars_fuzzy(engine, "xi"));
    expected.insert(expected.end(), chars.begin(), chars.end());
    // Word hits come first, then the fuzzy single characters of the first piece, in that order.
    EXPECT_EQ(candidates_for_syllables(engine, pieces, words), expected);
    // With no pieces, there is no first piece to take characters from, and the result is empty
    // even though words were passed in.
    EXPECT_TRUE(candidates_for_syllables(engine, Views{}, words).empty());
}

// Lookups skip the variants that leave the trie; they must find what looking up every variant
// of the full expansion finds, in the same order.
TEST(FuzzyQueryOnBuiltinLexicon, MatchesTheFullExpansion) {
    // Every rule is on, so that each syllable has several variants to merge.
    Engine engine;
    engine.fuzzy = FuzzyConfig::from_csv("z_zh,c_ch,s_sh,n_l,f_h,an_ang,en_eng,in_ing");
    const Views syllable_cases[] = {
        {"zi"},       {"zhong", "guo"}, {"shi", "jian"}, {"lan", "se"}, {"zan", "men"},
        {"xi", "an"}, {"fei", "chang"}, {"nv", "ren"},   {"nv"},
    };
    for (const Views& pieces : syllable_cases) {
        SCOPED_TRACE(pieces.front());
        std::vector<Candidate> full;
        for (const auto& variant : expand_syllables(engine, pieces)) {
            const auto found = engine.dict.query(Views(variant.begin(), variant.end()));
            full.insert(full.end(), found.begin(), found.end());
        }
        // The reference list is sorted by frequency and then passed through dedup_neighbours, and
        // query_fuzzy must give exactly that list.
        freq_sort(full);
        dedup_neighbours(full);
        ASSERT_FALSE(full.empty());
        EXPECT_EQ(to_candidates(query_fuzzy(engine, pieces)), full);
    }

    // Syllables then letters the abbreviation reading refuses (no whole syllable, or a run of
    // five or more letters): every syllable variant with every string of initials.
    const struct {
        Views pieces;
        const char* input;
    } mixed_cases[] = {
        {{"n", "h"}, "nh"},
        {{"n", "h", "f", "l"}, "nhfl"},
        {{"shi", "f", "h", "l", "n", "f", "h", "l", "n"}, "shifhlnfhln"},
        {{"zhong", "g", "h", "l", "n", "f"}, "zhongghlnf"},
    };
    for (const auto& c : mixed_cases) {
        SCOPED_TRACE(c.input);
        // The syllables end at the first one-letter piece. For {"zhong","g","h","l","n","f"}, k is
        // 1, the syllables are {"zhong"} and rest is "ghlnf".
        std::size_t k = 0;
        while (k < c.pieces.size() && c.pieces[k].size() > 1) ++k;
        std::string rest;
        for (std::size_t i = k; i < c.pieces.size(); ++i) rest += c.pieces[i];
        const Views syllables(c.pieces.begin(), c.pieces.begin() + k);
        std::vector<Candidate> full;
        // Every syllable variant is paired with every expansion of the initials, and each pair is
        // looked up with query_mixed.
        for (const auto& variant : expand_syllables(engine, syllables)) {
            for (const auto& letters : engine.fuzzy.expand_jianpin_initials(rest)) {
                const auto found =
                    engine.dict.query_mixed(Views(variant.begin(), variant.end()), letters);
                full.insert(full.end(), found.begin(), found.end());
            }
        }
        // The reference copies the order of steps the lookup must match: dedup_neighbours, then
        // reranking and cutting to 100, then a frequency sort and a second dedup_neighbours.
        dedup_neighbours(full);
        rerank_by_recent_then_truncate(engine.freq_model, full);
        freq_sort(full);
        dedup_neighbours(full);
        EXPECT_EQ(to_candidates(word_candidates_for_syllables(engine, c.input, c.pieces)), full);
    }
    // Abbreviations alone, likewise.
    for (const char* letters : {"nh", "zg", "lhfn", "zhg", "b'j"}) {
        SCOPED_TRACE(letters);
        std::vector<Candidate> full;
        for (const auto& s : engine.fuzzy.expand_jianpin_initials(letters)) {
            const auto found = engine.dict.query_jianpin(s);
            full.insert(full.end(), found.begin(), found.end());
        }
        // Abbreviation results are reranked by learned use and cut, but not sorted again by
        // frequency.
        dedup_neighbours(full);
        rerank_by_recent_then_truncate(engine.freq_model, full);
        EXPECT_EQ(query_jianpin_fuzzy(engine, letters), full);
    }

    // Typed n, found l: the swap reached the lexicon.
    const auto nh = to_candidates(word_candidates_for_syllables(engine, "nh", Views{"n", "h"}));
    EXPECT_TRUE(std::any_of(nh.begin(), nh.end(),
                            [](const Candidate& c) { return c.pinyin.starts_with('l'); }));
}

TEST(PieceStepsOnBuiltinLexicon, ListWhatTheLexiconListsForEveryRunOfEveryCut) {
    Engine engine;
    for (std::string_view input :
         {"zhongguoren", "xi'anxian", "nihaoshijie", "jvzilvelve", "shangxueqv", "nvrennve"}) {
        SCOPED_TRACE(input);
        // PieceSteps is built once per input and must answer for runs taken from any of its cuts,
        // whether partial or full.
        PieceSteps steps(engine.dict, input);
        auto cuts = segmentations_with_partial(input);
        for (auto& cut : segmentations(input, 16)) cuts.push_back(std::move(cut));
        std::size_t found = 0;
        for (const auto& cut : cuts) {
            const Pieces pieces(cut);
            for (std::size_t i = 0; i < pieces.size(); ++i) {
                for (std::size_t j = i + 1; j <= pieces.size(); ++j) {
                    const auto run = pieces.subspan(i, j - i);
                    const auto want = engine.dict.words_at(run);
                    const auto got = steps.words_at(run);
                    // Equal data pointers show that PieceSteps returns the lexicon's own span, not
                    // a copy.
                    EXPECT_EQ(got.data(), want.data());
                    EXPECT_EQ(got.size(), want.size());
                    found += got.size();
                }
            }
        }
        EXPECT_GT(found, 0u);
        // Pieces from elsewhere are looked up, not taken for the input's.
        const Views elsewhere{"zhong", "guo"};
        EXPECT_EQ(steps.words_at(elsewhere).data(), engine.dict.words_at(elsewhere).data());
    }
}

TEST(NormalizePinyinForStorage, Cases) {
    const struct {
        const char* reading;
        const char* expected;
    } cases[] = {
        {"nihao", "ni hao"}, {"ni hao", "ni hao"}, {" ni \t hao ", "ni hao"}, {"bj", "b j"},
        {"b'j", "b ' j"},    {"xian", "xian"},     {"xi an", "xi an"},        {"", ""},
        {"   ", ""},         {"lue", "lue"},  // no respelling
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reading);
        // Spaces and tabs collapse to single spaces, and unspaced pinyin is split into syllables.
        // Each letter and each apostrophe becomes its own token. "xian" stays one syllable, and
        // blank input becomes empty.
        EXPECT_EQ(normalize_pinyin_for_storage(c.reading), c.expected);
    }
}

}  // namespace
}  // namespace tavo::core
