/*
 * Exercises Dict, a trie of words keyed by syllables with frequencies, alongside a
 * single-character table and a map from text to reading and frequency, by filling it through
 * insert, load_from_text and remove_by_text and then checking what each lookup returns. The tests
 * pin down how duplicate inserts merge, how frequencies are clamped and ordered, how readings are
 * split and normalised, and how each query variant caps, orders and deduplicates its results.
 * Several tests load the built-in lexicon to check that every line stays reachable and that the
 * prefix filter never turns a real lead away. The last tests check that remembered lookups and the
 * version number follow every change and every copy, so results held across calls are never stale.
 */
#include "lexicon/dict.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "candidate_test_support.h"
#include "lexicon/builtin_lexicon.h"
#include "text/utf8.h"

namespace tavo::core {
namespace {

using Syllables = std::vector<std::string_view>;

using test_support::texts;

// The reading of each candidate, in the order the query returned them.
std::vector<std::string> readings(const std::vector<Candidate>& list) {
    std::vector<std::string> out;
    for (const auto& c : list) out.push_back(c.pinyin);
    return out;
}

// Builders for the three token kinds that query_tokens takes.
Token syl(std::string_view s) {
    return {Token::Kind::Syllable, s};
}
Token ini(std::string_view s) {
    return {Token::Kind::Initial, s};
}
Token compound(std::string_view s) {
    return {Token::Kind::CompoundInitial, s};
}

// Same reading and text merge into one entry that keeps the highest freq, 500; is_primary, once
// set by the first insert, survives later inserts that pass false.
TEST(DictInsert, MergesSameTextAndReadingKeepingMaxFreqAndStickyPrimary) {
    Dict d;
    d.insert("ni hao", "你好", 300, true);
    d.insert("ni hao", "你好", 500, false);
    d.insert("ni hao", "你好", 200, false);
    auto got = d.query({"ni", "hao"});
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].freq, 500u);
    EXPECT_TRUE(got[0].is_primary);
    EXPECT_EQ(d.long_word_freq("你好"), 500u);

    // The single-character table merges the same way.
    d.insert("a", "啊", 300, true);
    d.insert("a", "啊", 500, false);
    d.insert("a", "啊", 200, false);
    auto chars = d.query_single_chars("a");
    ASSERT_EQ(chars.size(), 1u);
    EXPECT_EQ(chars[0].freq, 500u);
    EXPECT_TRUE(chars[0].is_primary);
}

// 25000 is clamped to 10000 in the trie, the single-character table and the freq map alike. A
// reading of only white space adds the word nowhere, not even to the root.
TEST(DictInsert, ClampsFreqAndIgnoresEmptyReading) {
    Dict d;
    d.insert("ni", "你", 25000, true);
    d.insert(" \t ", "空", 100, true);
    EXPECT_EQ(d.query({"ni"}).at(0).freq, 10000u);
    EXPECT_EQ(d.query_single_chars("ni").at(0).freq, 10000u);
    EXPECT_EQ(d.long_word_freq("你"), 10000u);
    EXPECT_FALSE(d.long_word_freq("空"));
    EXPECT_TRUE(d.root().words.empty());
}

TEST(DictInsert, NodeListStaysStablyFreqSorted) {
    Dict d;
    d.insert("shi", "A", 300, false);
    d.insert("shi", "B", 500, false);
    d.insert("shi", "C", 300, false);  // after A: equal freq keeps insertion order
    d.insert("shi", "D", 400, false);
    EXPECT_EQ(texts(d.query({"shi"})), (std::vector<std::string>{"B", "D", "A", "C"}));
    d.insert("shi", "C", 500, false);  // raised to B's value: goes after B, before D
    EXPECT_EQ(texts(d.query({"shi"})), (std::vector<std::string>{"B", "C", "D", "A"}));
    // Raising A past all others moves it to the front, while the rest keep their order.
    d.insert("shi", "A", 10000, false);
    EXPECT_EQ(texts(d.query({"shi"})), (std::vector<std::string>{"A", "B", "C", "D"}));
}

TEST(DictInsert, ReadingsSplitOnAnyWhiteSpace) {
    // U+3000, U+00A0, tab and U+2028 all separate syllables, including at the start and the end.
    EXPECT_EQ(split_syllables("\u3000ni\u00a0 hao\tma\u2028"),
              (std::vector<std::string_view>{"ni", "hao", "ma"}));
    Dict d;
    d.insert("ni\u3000hao", "你好", 500, true);
    EXPECT_EQ(texts(d.query({"ni", "hao"})), (std::vector<std::string>{"你好"}));
    EXPECT_EQ(d.find_freq("ni hao", "你好"), 500u);
    // find_pinyin gives the reading as inserted, with its ideographic space unchanged.
    EXPECT_EQ(d.find_pinyin("你好"), "ni\u3000hao");
}

TEST(DictInsert, SameTextUnderDifferentSpellingsStaysApart) {
    Dict d;
    d.insert("ni hao", "你好", 300, false);
    d.insert("ni  hao", "你好", 400, false);  // same path, different reading text
    auto got = d.query({"ni", "hao"});
    // Two entries, ordered by freq: 400 before 300.
    EXPECT_EQ(readings(got), (std::vector<std::string>{"ni  hao", "ni hao"}));
}

TEST(DictInsert, SingleCharTableOnlyForOneCharOneSyllable) {
    Dict d;
    d.insert("er", "儿", 300, true);
    d.insert("er hua", "儿", 300, true);  // one character, two syllables
    d.insert("er", "二二", 300, true);    // one syllable, two characters
    // The single-character table, and its lookup by initial, take only 儿 under "er"; the other two
    // inserts go into the trie alone.
    EXPECT_EQ(texts(d.query_single_chars("er")), (std::vector<std::string>{"儿"}));
    EXPECT_EQ(texts(d.query_single_char_by_initial("e")), (std::vector<std::string>{"儿"}));
    // All three are in the trie.
    EXPECT_EQ(texts(d.query({"er"})), (std::vector<std::string>{"儿", "二二"}));
    EXPECT_EQ(texts(d.query({"er", "hua"})), (std::vector<std::string>{"儿"}));
}

TEST(DictReadingMap, TakesReadingOnlyWhenFreqStrictlyRises) {
    Dict d;
    d.insert("xing", "行", 300, true);
    d.insert("hang", "行", 300, false);
    // An equal freq of 300 does not replace the first reading.
    EXPECT_EQ(d.find_pinyin("行"), "xing");
    d.insert("hang", "行", 400, false);
    // 400 beats 300, so the map now holds "hang".
    EXPECT_EQ(d.find_pinyin("行"), "hang");
    d.insert("xing", "行", 350, true);
    // 350 is below the 400 held, so "hang" stays, and the freq map keeps the highest, 400.
    EXPECT_EQ(d.find_pinyin("行"), "hang");
    EXPECT_EQ(d.long_word_freq("行"), 400u);
}

TEST(DictReadingMap, FreqZeroWordIsFoundByTrieSearch) {
    Dict d;
    d.insert("zhong guo", "中国", 0, true);
    d.insert("zhong guo ren", "中国人", 5, true);
    // A freq of 0 is still a present value, told apart from an absent word.
    EXPECT_EQ(d.long_word_freq("中国"), 0u);
    EXPECT_EQ(d.find_pinyin("中国"), "zhong guo");
    // A text never inserted gives no reading.
    EXPECT_FALSE(d.find_pinyin("美国"));
}

TEST(DictQuery, FollowsNormalisedSyllablesToWordsOfExactlyThatReading) {
    Dict d;
    d.insert("ni hao", "你好", 500, true);
    d.insert("ni hao ma", "你好吗", 400, true);
    d.insert("lve", "略", 300, true);
    d.insert("nve dai", "虐待", 300, true);

    struct Case {
        Syllables query;
        std::vector<std::string> want;
    };
    const std::vector<Case> cases = {
        {{"ni"}, {}},  // inner node without words of its own
        {{"ni", "hao"}, {"你好"}},
        {{"ni", "hao", "ma"}, {"你好吗"}},
        {{"ni", "men"}, {}},
        {{"lue"}, {"略"}},
        {{"lve"}, {"略"}},
        {{"nue", "dai"}, {"虐待"}},
        {{}, {}},
    };
    // Syllables are normalised before the walk, so lue and lve reach the same node, as do nue and
    // nve; an empty query or a path with no node gives nothing.
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.query));
        EXPECT_EQ(texts(d.query(c.query)), c.want);
    }
}

// Keys of up to seven bytes are held in the node, longer ones point into the lexicon's text; one
// node's children mix both, in byte order, with keys that agree on their first seven bytes.
TEST(DictQuery, FindsAndOrdersKeysHeldInTheNodeAndOutsideIt) {
    // "zhuangz" is exactly seven bytes; "zhuangzh", "zhuangzi" and "zhuangzhuang" agree with it on
    // those seven, and "zhuangz\x01" sorts between "zhuangz" and "zhuangzh".
    const std::vector<std::string> keys{"zhuangzhuang", "zhuangz", "zhuang",  "zhuangzi",
                                        "zhuangzh",     "a",       "zhuangy", "zhuangz\x01"};
    Dict d;
    for (std::size_t i = 0; i < keys.size(); ++i) {
        // Each word's freq is its index, so its text tells which key found it.
        d.insert(keys[i] + " ma", "字" + std::to_string(i), static_cast<std::uint32_t>(i), true);
    }
    for (std::size_t i = 0; i < keys.size(); ++i) {
        SCOPED_TRACE(i);
        const Syllables spelled{keys[i], "ma"};
        ASSERT_EQ(d.words_spelled(spelled).size(), 1u);
        EXPECT_EQ(d.words_spelled(spelled)[0].text, "字" + std::to_string(i));
        // Appending q gives a key that no node holds, even where its first seven bytes agree with
        // stored keys.
        EXPECT_EQ(d.words_spelled(Syllables{keys[i] + "q", "ma"}).size(), 0u);
    }
    std::vector<std::string> order;
    for (const TrieNode& child : d.root().children) order.emplace_back(child.key.view());
    std::vector<std::string> sorted = keys;
    std::sort(sorted.begin(), sorted.end());
    // Children end up in byte order whatever the insertion order.
    EXPECT_EQ(order, sorted);
    // The five keys that start with "zhuangz": itself, the one ending in \x01, zhuangzh,
    // zhuangzhuang and zhuangzi.
    EXPECT_EQ(children_with_prefix(d.root(), "zhuangz").size(), 5u);
}

// Words of two and three characters under z and g initials, plus the single characters 中 and 国.
class DictQueries : public ::testing::Test {
  protected:
    void SetUp() override {
        d.insert("zhong guo", "中国", 900, true);
        d.insert("zhong guo ren", "中国人", 950, true);
        d.insert("zi ge", "资格", 700, true);
        d.insert("zao gao", "糟糕", 800, true);
        d.insert("zhe ge", "这个", 990, true);
        d.insert("ni hao", "你好", 999, true);
        d.insert("zhong", "中", 999, true);
        d.insert("guo", "国", 999, true);
    }
    Dict d;
};

TEST_F(DictQueries, JianpinFollowsInitialsAndCollectsLongerWords) {
    // "zg" matches every two-syllable path with those initials and the longer 中国人 below them, all
    // ordered by freq from 990 down to 700.
    EXPECT_EQ(texts(d.query_jianpin("zg")),
              (std::vector<std::string>{"这个", "中国人", "中国", "糟糕", "资格"}));
    EXPECT_EQ(texts(d.query_jianpin("zgr")), (std::vector<std::string>{"中国人"}));
    // No word starts with the initials x and g.
    EXPECT_TRUE(d.query_jianpin("xg").empty());
}

TEST_F(DictQueries, TokensPutWordsWithOneCharPerTokenFirst) {
    struct Case {
        std::string name;
        std::vector<Token> tokens;
        std::vector<std::string> want;
    };
    // A compound initial zh matches zhe and zhong but not zao or zi; a syllable token matches only
    // that exact syllable.
    const std::vector<Case> cases = {
        // All initials collect the whole subtree, longer words after the two-character ones.
        {"z g", {ini("z"), ini("g")}, {"这个", "中国", "糟糕", "资格", "中国人"}},
        {"zh g", {compound("zh"), ini("g")}, {"这个", "中国"}},
        {"zhong g", {syl("zhong"), ini("g")}, {"中国"}},
        // A syllable token keeps only the end node's own words of two or more characters.
        {"zhong", {syl("zhong")}, {}},
        {"zhong guo", {syl("zhong"), syl("guo")}, {"中国"}},
        // Prefix words come after the full-length ones, whatever their freq.
        {"zhong guo ren", {syl("zhong"), syl("guo"), syl("ren")}, {"中国人", "中国"}},
        {"zhong guo r", {syl("zhong"), syl("guo"), ini("r")}, {"中国人", "中国"}},
        {"zhong x", {syl("zhong"), ini("x")}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(texts(d.query_tokens(c.tokens)), c.want);
    }
}

TEST_F(DictQueries, TokensWithACharacterBoundDropOnlyLongerWords) {
    // A bound of 2 characters drops 中国人 and leaves the rest in the unbounded order.
    EXPECT_EQ(texts(d.query_tokens({ini("z"), ini("g")}, 2)),
              (std::vector<std::string>{"这个", "中国", "糟糕", "资格"}));
    // 中国人 is dropped, leaving the prefix word 中国.
    EXPECT_EQ(texts(d.query_tokens({syl("zhong"), syl("guo"), syl("ren")}, 2)),
              (std::vector<std::string>{"中国"}));
}

TEST(DictQueryTokens, ALongerWordLeftOutStillSeparatesTwoReadingsOfAWord) {
    // Prefix words and a four-character word under three syllables, by freq: 中国 (zhong guo),
    // 中国人们, 中国 (zhong ge). The bound drops the middle one only after equal neighbours are
    // merged, so both readings stay.
    Dict d;
    d.insert("zhong guo", "中国", 900, true);
    d.insert("zhong guo ren", "中国人们", 800, true);
    d.insert("zhong ge", "中国", 700, true);
    const auto got = d.query_tokens({ini("z"), ini("g"), syl("ren")}, 3);
    // The two 中国 entries differ in reading, so neither is merged away once 中国人们 is dropped.
    EXPECT_EQ(readings(got), (std::vector<std::string>{"zhong guo", "zhong ge"}));
}

TEST(DictQueryTokens, LongerWordsLeftOutStillCountTowardsTheCollectLimit) {
    // The longer words fill the collect limit under the child visited first (the last in
    // key order), so the two-character word of the other child is not reached, bound or not.
    Dict d;
    for (std::size_t i = 0; i < Dict::kCollectLimit; ++i) {
        // Texts "1000" and up, four characters each, so a bound of 2 leaves every one out.
        d.insert("a bo ca", std::to_string(1000 + i), 10, false);  // four characters each
    }
    d.insert("a ba", "AB", 5000, false);
    // The limit is reached under "a bo" before "a ba" is entered, so the bounded result is empty
    // and the unbounded one holds exactly the limit.
    EXPECT_TRUE(d.query_tokens({ini("a"), ini("b")}, 2).empty());
    EXPECT_EQ(d.query_tokens({ini("a"), ini("b")}).size(), Dict::kCollectLimit);
}

TEST(DictQueryTokens, MatchingSiblingsAreVisitedLastFirstAndDedupKeepsTheFirst) {
    Dict d;
    // Equal freqs, so the walk order shows: zhe is visited before zha.
    d.insert("zhe guo", "ZZ", 500, false);
    d.insert("zhe guo", "XX", 500, false);
    d.insert("zha guo", "XX", 500, false);
    d.insert("zha guo", "YY", 500, false);
    auto got = d.query_tokens({compound("zh"), syl("guo")});
    // All freqs tie at 500, so the order is the walk's: zhe's ZZ and XX, then zha's YY; zha's XX
    // is dropped as a duplicate, and the kept copy has the reading "zhe guo".
    EXPECT_EQ(texts(got), (std::vector<std::string>{"ZZ", "XX", "YY"}));
    EXPECT_EQ(readings(got), (std::vector<std::string>{"zhe guo", "zhe guo", "zha guo"}));
}

TEST_F(DictQueries, MixedComparesSyllablesAsGiven) {
    // Unlike query, query_mixed does not normalise: "lue" does not reach the "lve" path.
    d.insert("lve shi", "略施", 300, true);
    EXPECT_EQ(texts(d.query_mixed({"zhong"}, "g")), (std::vector<std::string>{"中国"}));
    EXPECT_EQ(texts(d.query_mixed({"zhong"}, "gr")), (std::vector<std::string>{"中国人"}));
    EXPECT_EQ(texts(d.query_mixed({"lve"}, "s")), (std::vector<std::string>{"略施"}));
    EXPECT_TRUE(d.query_mixed({"lue"}, "s").empty());
    // An empty partial gives nothing, as does a partial that no child starts with.
    EXPECT_TRUE(d.query_mixed({"zhong"}, "").empty());
    EXPECT_TRUE(d.query_mixed({"zhong", "guo"}, "x").empty());
}

TEST_F(DictQueries, PrefixFilteredTakesChildrenStartingWithPartial) {
    d.insert("zhong gong", "中共", 980, true);
    d.insert("zhong wen", "中文", 970, true);
    // Children of the zhong node whose key starts with the partial, ordered by freq: 中共 at 980
    // before 中国 at 900.
    EXPECT_EQ(texts(d.query_prefix_filtered({"zhong"}, "g")),
              (std::vector<std::string>{"中共", "中国"}));
    EXPECT_EQ(texts(d.query_prefix_filtered({"zhong"}, "gu")), (std::vector<std::string>{"中国"}));
    // An empty partial takes every child: gong, wen and guo, ordered by freq.
    EXPECT_EQ(texts(d.query_prefix_filtered({"zhong"}, "")),
              (std::vector<std::string>{"中共", "中文", "中国"}));
    // There is no node for xiong, so the result is empty.
    EXPECT_TRUE(d.query_prefix_filtered({"xiong"}, "g").empty());
}

TEST(DictCaps, ListQueriesKeepTheHighestFreqs) {
    Dict d;
    // Sixty words with freqs 100 to 159, all under one reading.
    for (int i = 0; i < 60; ++i) {
        d.insert("ci hui", "词" + std::to_string(i), 100 + i, false);
    }
    auto mixed = d.query_mixed({"ci"}, "h");
    // Both queries keep the fifty highest: 词59 at 159 down to 词10 at 110.
    ASSERT_EQ(mixed.size(), 50u);
    EXPECT_EQ(mixed.front().text, "词59");
    EXPECT_EQ(mixed.back().text, "词10");
    auto filtered = d.query_prefix_filtered({"ci"}, "h");
    ASSERT_EQ(filtered.size(), 50u);
    EXPECT_EQ(filtered.back().text, "词10");
}

TEST(DictCollect, StopsEnteringNodesOnceTheLimitIsReached) {
    Dict d;
    // The "a" node alone holds 1999 words.
    for (std::uint32_t i = 0; i < 1999; ++i) d.insert("a", "啊" + std::to_string(i), 5000, false);
    for (std::uint32_t i = 0; i < 5; ++i) d.insert("a ba", "阿爸" + std::to_string(i), 100, false);
    d.insert("a bo", "阿伯", 9000, false);  // visited after a ba, when the output is full
    auto got = d.query_jianpin("a");
    // The limit is checked only before a node is entered: a ba's five words all come in, making
    // 2004, and a bo is then never entered despite its freq of 9000.
    EXPECT_EQ(got.size(), 2004u);
    EXPECT_EQ(got.back().text, "阿爸4");
    for (const auto& c : got) EXPECT_NE(c.text, "阿伯");
}

TEST(DictSingleChars, ExactSyllableFirstThenTwentyFromLongerOnes) {
    Dict d;
    d.insert("xi", "西", 500, true);
    d.insert("xi", "习", 900, true);
    d.insert("xi", "先", 100, true);  // also the best of the longer syllables: one copy stays
    d.insert("xian", "先", 990, true);
    for (int i = 0; i < 25; ++i) {
        d.insert("xiang", std::string(1, static_cast<char>('A' + i)), 500 - i, true);
    }
    d.insert("x", "乂", 999, true);  // shorter: not a prefix match
    // The exact syllable comes first, ordered by freq: 习 900, 西 500, 先 100. Then twenty from the
    // longer syllables: 先 990 and A to S (500 down to 482). 先 is already listed, so only its first
    // copy stays, giving 3 + 20 - 1 = 22. 乂 under the shorter x is not taken.
    auto got = d.query_single_chars("xi");
    ASSERT_EQ(got.size(), 22u);
    EXPECT_EQ(texts(std::vector<Candidate>(got.begin(), got.begin() + 4)),
              (std::vector<std::string>{"习", "西", "先", "A"}));
    EXPECT_EQ(got.back().text, "S");  // 先 and A..S: the first 20 of the longer syllables

    // All 25 words under "xiang" are exact matches.
    EXPECT_EQ(texts(d.query_single_chars("xiang")).size(), 25u);
    EXPECT_TRUE(d.query_single_chars("xu").empty());
}

TEST(DictSingleChars, NormalisesTheQuerySyllable) {
    Dict d;
    d.insert("lve", "略", 500, true);
    d.insert("ju", "句", 500, true);
    // The query syllable is normalised in both directions: lue finds the lve entry and jv the ju
    // entry.
    EXPECT_EQ(texts(d.query_single_chars("lue")), (std::vector<std::string>{"略"}));
    EXPECT_EQ(texts(d.query_single_chars("jv")), (std::vector<std::string>{"句"}));
}

TEST(DictSingleChars, ByInitialTakesFifteenAcrossSyllables) {
    Dict d;
    for (int i = 0; i < 10; ++i) {
        d.insert("ma", std::string(1, static_cast<char>('A' + i)), 100 + i, true);
        d.insert("mi", std::string(1, static_cast<char>('a' + i)), 200 + i, true);
        d.insert("na", std::string(1, static_cast<char>('0' + i)), 999, true);
    }
    // mi's ten words (209 down to 200) lead, then ma's top five, J down to F (109 to 105); na's
    // words have another initial despite their 999.
    auto got = d.query_single_char_by_initial("m");
    ASSERT_EQ(got.size(), 15u);
    EXPECT_EQ(got.front().text, "j");
    EXPECT_EQ(got[9].text, "a");
    EXPECT_EQ(got.back().text, "F");
}

TEST(DictRemove, RemovesTextUnderEveryReading) {
    Dict d;
    d.insert("xing", "行", 500, true);
    d.insert("hang", "行", 300, false);
    d.insert("xing", "星", 400, true);
    d.insert("yin hang", "银行", 800, true);
    d.insert("xing zou", "行", 100, true);
    d.remove_by_text("行");

    // 行 is gone under every reading, of one syllable or two, and from the single-character table;
    // 星 under xing and 银行, which contains 行, stay.
    EXPECT_EQ(texts(d.query({"xing"})), (std::vector<std::string>{"星"}));
    EXPECT_TRUE(d.query({"hang"}).empty());
    EXPECT_TRUE(d.query({"xing", "zou"}).empty());
    EXPECT_EQ(texts(d.query_single_chars("xing")), (std::vector<std::string>{"星"}));
    EXPECT_TRUE(d.query_single_chars("hang").empty());
    EXPECT_FALSE(d.long_word_freq("行"));
    EXPECT_FALSE(d.find_pinyin("行"));
    // 银行's reading is untouched.
    EXPECT_EQ(d.find_pinyin("银行"), "yin hang");
    // Nodes stay: the path still leads to the inner node's descendants.
    EXPECT_EQ(texts(d.query_jianpin("yh")), (std::vector<std::string>{"银行"}));
}

TEST(DictFindFreq, LooksUpTheTextUnderTheSplitReading) {
    Dict d;
    d.insert("ni hao", "你好", 500, true);
    d.insert("lve", "略", 300, true);
    EXPECT_EQ(d.find_freq("ni hao", "你好"), 500u);
    // The reading is split as insert splits it, so extra white space does not matter, and lue is
    // normalised to lve.
    EXPECT_EQ(d.find_freq("  ni\thao ", "你好"), 500u);
    EXPECT_EQ(d.find_freq("lue", "略"), 300u);
    // Too short a path, another text, or an empty reading finds nothing.
    EXPECT_FALSE(d.find_freq("ni", "你好"));
    EXPECT_FALSE(d.find_freq("ni hao", "您好"));
    EXPECT_FALSE(d.find_freq("", "你好"));
}

TEST(DictLoad, ReadsTheLineFormat) {
    struct Case {
        std::string line;
        Syllables reading;
        std::string text;
        std::optional<std::uint32_t> freq;  // absent: the line adds nothing
        bool is_primary = false;
    };
    // Count rules: a missing, negative, non-numeric, empty or out-of-range count reads as 100;
    // "+300" is taken; 4294967295 fits and is clamped to 10000. A fourth field of 0 clears
    // is_primary and 2 sets it.
    const std::vector<Case> cases = {
        {"ni hao\t你好\t1500", {"ni", "hao"}, "你好", 1500, true},
        {"ni hao\t你好\t1500\r", {"ni", "hao"}, "你好", 1500, true},
        {"ni hao\t你好", {"ni", "hao"}, "你好", 100, true},
        {"ni hao\t你好\t+300", {"ni", "hao"}, "你好", 300, true},
        {"ni hao\t你好\tabc", {"ni", "hao"}, "你好", 100, true},
        {"ni hao\t你好\t4294967296", {"ni", "hao"}, "你好", 100, true},
        {"ni hao\t你好\t4294967295", {"ni", "hao"}, "你好", 10000, true},
        {"ni hao\t你好\t-5", {"ni", "hao"}, "你好", 100, true},
        {"ni hao\t你好\t\t", {"ni", "hao"}, "你好", 100, true},
        {"ni hao\t你好\t200\t0", {"ni", "hao"}, "你好", 200, false},
        {"ni hao\t你好\t200\t2", {"ni", "hao"}, "你好", 200, true},
        // Without a flag the first character's primary reading decides, against the whole reading.
        {"di\t地\t200", {"di"}, "地", 200, true},
        {"de\t地\t200", {"de"}, "地", 200, false},
        {"di fang\t地方\t200", {"di", "fang"}, "地方", 200, false},
        {"de\t地\t200\tx", {"de"}, "地", 200, false},
        {"de\t地\t200\t1", {"de"}, "地", 200, true},
        {"ni hao", {"ni", "hao"}, "", std::nullopt},
        {"ni hao 你好 100", {"ni", "hao"}, "", std::nullopt},  // spaces do not separate fields
        {"\t你好\t100", {}, "你好", std::nullopt},             // no syllable
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        Dict d;
        // Each case loads a single line into a fresh Dict.
        d.load_from_text(c.line);
        auto got = d.query(c.reading);
        if (!c.freq) {
            EXPECT_TRUE(got.empty());
            // A rejected line leaves no node behind, not even an empty path.
            EXPECT_TRUE(d.root().children.empty());
            continue;
        }
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0].text, c.text);
        EXPECT_EQ(got[0].freq, *c.freq);
        EXPECT_EQ(got[0].is_primary, c.is_primary);
    }
}

TEST(DictLoad, ReadsEveryLineAndNothingFromEmptyText) {
    Dict d;
    // Lines split on \n with a trailing \r dropped; the empty line and the lone "#" add nothing,
    // and the last line needs no newline.
    d.load_from_text("a\t啊\t500\r\nai\t爱\t800\n\n#\nai\t唉\t400");
    // Ordered by freq: 爱 800 before 唉 400.
    EXPECT_EQ(texts(d.query({"ai"})), (std::vector<std::string>{"爱", "唉"}));
    EXPECT_EQ(texts(d.query({"a"})), (std::vector<std::string>{"啊"}));
    EXPECT_EQ(d.query({"a"})[0].pinyin, "a");  // the carriage return is gone

    Dict empty;
    empty.load_from_text("");
    // Empty text gives an empty root and empty lookups.
    EXPECT_TRUE(empty.root().children.empty());
    EXPECT_TRUE(empty.query_jianpin("a").empty());
    EXPECT_TRUE(empty.query_single_char_by_initial("a").empty());
}

// Checks the whole tree: sibling keys strictly increasing, and each node's words in non-increasing
// freq.
void expect_sorted(const TrieNode& node) {
    for (std::size_t i = 1; i < node.children.size(); ++i) {
        EXPECT_LT(node.children[i - 1].key.view(), node.children[i].key.view());
    }
    for (std::size_t i = 1; i < node.words.size(); ++i) {
        EXPECT_GE(node.words[i - 1].freq, node.words[i].freq);
    }
    for (const auto& child : node.children) expect_sorted(child);
}

// The reading and the text of each line of the built-in lexicon.
std::vector<std::pair<std::string_view, std::string_view>> builtin_lines() {
    std::vector<std::pair<std::string_view, std::string_view>> out;
    for (std::size_t pos = 0; pos < kBuiltinLexicon.size();) {
        // The last line may lack a newline; npos is clamped to the text's end.
        std::size_t end = std::min(kBuiltinLexicon.find('\n', pos), kBuiltinLexicon.size());
        const std::string_view line = kBuiltinLexicon.substr(pos, end - pos);
        pos = end + 1;
        const std::size_t tab = line.find('\t');
        // The text is the field between the first and second tab; with no second tab, substr takes
        // the rest of the line.
        const std::size_t tab2 = line.find('\t', tab + 1);
        out.emplace_back(line.substr(0, tab), line.substr(tab + 1, tab2 - tab - 1));
    }
    return out;
}

TEST(DictLoad, BuiltinLexiconKeepsEveryLineReachable) {
    Dict d;
    d.load_from_text(kBuiltinLexicon);
    // Loading the whole lexicon keeps both orders that expect_sorted checks.
    expect_sorted(d.root());
    const auto lines = builtin_lines();
    for (const auto& [reading, text] : lines) {
        SCOPED_TRACE(text);
        // Each line is found both by reading and text and in the freq map by text alone, so no
        // line is lost where lines share a reading or a text.
        EXPECT_TRUE(d.find_freq(reading, text));
        EXPECT_TRUE(d.long_word_freq(text));
    }
    EXPECT_GT(lines.size(), 1000u);
}

// The scorer skips every long-word lookup after a text the filter turns away, so it must never
// turn away a text that leads one: not as the filter grows from empty, nor after removals.
TEST(DictLeads, EveryLeadOfATextPresentPassesAndMostOthersDoNot) {
    Dict d;
    d.load_from_text(kBuiltinLexicon);
    const auto lines = builtin_lines();
    // Removing every twentieth text tests the filter after removals; the six-character insert
    // tests it as it grows.
    for (std::size_t i = 0; i < lines.size(); i += 20) d.remove_by_text(lines[i].second);
    d.insert("a b c d e f", "一二三四五六", 10, true);

    std::size_t leads = 0, others = 0, others_passed = 0;
    for (const auto& [reading, text] : lines) {
        // Texts removed above are skipped.
        if (!d.long_word_freq(text)) continue;
        SCOPED_TRACE(text);
        // Every proper prefix, from one character up to one short of the whole text.
        for (std::size_t chars = 1; chars < utf8::char_count(text); ++chars) {
            EXPECT_TRUE(d.may_lead(utf8::slice_chars(text, 0, chars)));
            ++leads;
        }
        // Not a lead of anything: no text of the lexicon holds a space.
        ++others;
        if (d.may_lead(std::string(text) + " ")) ++others_passed;
    }
    EXPECT_GT(leads, 1000u);
    // Fewer than one in five texts with a trailing space may pass: the filter may admit some texts
    // that lead nothing, but no real lead is turned away.
    EXPECT_LT(others_passed * 5, others);
    // A prefix of the word inserted after loading passes too.
    EXPECT_TRUE(d.may_lead("一二三四五"));
    EXPECT_TRUE(d.may_lead("")) << "every text goes on from the empty one";
}

TEST(DictValue, CopiesAreIndependent) {
    Dict base;
    base.insert("ni hao", "你好", 500, true);
    // Changes made to the copy leave base untouched, and the reverse.
    Dict copy = base;
    copy.remove_by_text("你好");
    copy.insert("ni hao", "拟好", 100, true);
    EXPECT_EQ(texts(base.query({"ni", "hao"})), (std::vector<std::string>{"你好"}));
    EXPECT_EQ(texts(copy.query({"ni", "hao"})), (std::vector<std::string>{"拟好"}));
}

// Lookups are remembered between calls; every change to the lexicon must show in the next one,
// and a copy must never answer with what it remembered of the lexicon it was copied from.
TEST(DictMemo, RememberedLookupsFollowEveryChange) {
    using Texts = std::vector<std::string>;
    // Runs every kind of lookup once and joins their texts, with "|" between kinds, so a single
    // comparison checks them all.
    const auto all_lookups = [](const Dict& d) {
        Texts out = texts(d.query({"ni", "hao"}));
        for (const auto& list : {d.query_tokens({ini("n"), syl("hao")}), d.query_mixed({"ni"}, "h"),
                                 d.query_prefix_filtered({"ni"}, "ha"), d.query_single_chars("ni"),
                                 d.query_single_char_by_initial("n")}) {
            const Texts part = texts(list);
            out.push_back("|");
            out.insert(out.end(), part.begin(), part.end());
        }
        return out;
    };
    Dict d;
    d.insert("ni hao", "你好", 500, true);
    d.insert("ni", "你", 900, true);
    // 你好 from each multi-character lookup and 你 from both single-character ones.
    const Texts before{"你好", "|", "你好", "|", "你好", "|", "你好", "|", "你", "|", "你"};
    EXPECT_EQ(all_lookups(d), before);

    d.insert("ni hao", "拟好", 600, true);
    d.insert("ni", "泥", 950, true);
    const Texts grown{"拟好", "你好", "|", "拟好", "你好", "|", "拟好", "你好", "|",
                      "拟好", "你好", "|", "泥",   "你",   "|", "泥",   "你"};
    // The new words, higher in freq, lead every list, so no answer remembered from before is
    // returned.
    EXPECT_EQ(all_lookups(d), grown);

    Dict copy = d;
    d.remove_by_text("拟好");
    d.remove_by_text("泥");
    // Removing them brings back exactly the first answers.
    EXPECT_EQ(all_lookups(d), before);
    // The copy remembers nothing of `d`, which may now be gone.
    d = Dict();
    // The copy still answers from its own lexicon after d has been replaced.
    EXPECT_EQ(all_lookups(copy), grown);
    // The replaced d answers from its new, empty lexicon.
    EXPECT_TRUE(d.query({"ni", "hao"}).empty());
}

// A caller keeping what it read across keystrokes is told of every change, each for itself.
TEST(DictVersion, ChangesWithEveryChangeAndEveryCopy) {
    Dict d;
    d.insert("ni", "你", 900, true);
    const std::uint64_t first = d.version();
    EXPECT_EQ(texts(d.query({"ni"})), (std::vector<std::string>{"你"}));  // lookups change nothing
    // Lookups leave the version unchanged.
    EXPECT_EQ(d.version(), first);

    d.insert("ni", "泥", 950, true);
    const std::uint64_t inserted = d.version();
    EXPECT_NE(inserted, first);
    d.remove_by_text("泥");
    // A removal changes it too, and not back to any value seen before.
    EXPECT_NE(d.version(), inserted);
    EXPECT_NE(d.version(), first);

    const Dict copy = d;
    // A copy gets a version of its own, unequal to the source's.
    EXPECT_NE(copy.version(), d.version());
    const std::uint64_t before = d.version();
    d = copy;
    // Assigning from a copy also gives a new version, equal neither to the earlier one nor to the
    // copy's.
    EXPECT_NE(d.version(), before);
    EXPECT_NE(d.version(), copy.version());
}

}  // namespace
}  // namespace tavo::core
