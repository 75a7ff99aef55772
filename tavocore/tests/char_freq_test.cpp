/*
 * Checks the frequency estimates in lexicon/char_freq against the tables in lexicon/char_tables:
 * ranked characters, three unranked tiers, a common-word table, and the formula compute_freq falls
 * back to for words that no table lists. Where possible, expected values are taken from the tables
 * themselves rather than written out, so the tests keep holding when table contents change.
 * Private-use characters stand for text that no table knows.
 */
#include "lexicon/char_freq.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>

#include "lexicon/char_tables.h"
#include "text/utf8.h"

namespace tavo::core {
namespace {

// Characters in none of the tables; U+E000.. is the private use area.
const std::string kUnknown1 = utf8::encode(0xE000);
const std::string kUnknown2 = utf8::encode(0xE001);

std::string repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

TEST(CharFreq, RankedCharsUseTheirLargestValue) {
    EXPECT_EQ(char_freq(U'的'), 9999u);
    EXPECT_EQ(char_freq(U'是'), 9990u);
    EXPECT_FALSE(char_freq(0xE000));
    EXPECT_FALSE(char_freq(U'a'));

    // A character may appear more than once in kRankedChars, so the loop keeps the largest value
    // per character; char_freq must return that maximum, not the first or last listing.
    std::map<char32_t, std::uint32_t> largest;
    for (const auto& r : char_tables::kRankedChars) {
        largest[r.ch] = std::max(largest[r.ch], r.freq);
    }
    ASSERT_FALSE(largest.empty());
    for (const auto& [ch, freq] : largest) {
        SCOPED_TRACE(utf8::encode(ch));
        EXPECT_EQ(char_freq(ch), freq);
    }
}

TEST(CharFreq, UnrankedCharsFallBackToTheirTier) {
    // Characters that are also ranked are left out, because their rank value takes precedence over
    // the tier's fixed value.
    auto ranked = [](char32_t c) {
        return std::any_of(char_tables::kRankedChars.begin(), char_tables::kRankedChars.end(),
                           [c](const auto& r) { return r.ch == c; });
    };
    struct Case {
        const char* name;
        std::span<const char32_t> tier;
        std::uint32_t freq;
    };
    const Case cases[] = {{"first tier", char_tables::kTier1, 1000},
                          {"second tier", char_tables::kTier2, 700},
                          {"third tier", char_tables::kTier3, 500}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.tier.empty());
        // The first, a middle and the last unranked character of the tier.
        std::vector<char32_t> unranked;
        for (char32_t ch : c.tier) {
            if (!ranked(ch)) unranked.push_back(ch);
        }
        ASSERT_FALSE(unranked.empty());
        for (char32_t ch : {unranked.front(), unranked[unranked.size() / 2], unranked.back()}) {
            SCOPED_TRACE(utf8::encode(ch));
            EXPECT_EQ(char_freq(ch), c.freq);
        }
    }
}

TEST(WordFreq, FirstEntryOfTheCommonWordTableWins) {
    EXPECT_EQ(word_freq("我们"), 9500u);
    EXPECT_EQ(word_freq("现在"), 8200u);
    EXPECT_EQ(word_freq("出来"), 6700u);
    // Only whole entries match: neither a single character nor a longer word that starts with a
    // listed entry gets a table value.
    EXPECT_FALSE(word_freq("我"));
    EXPECT_FALSE(word_freq("我们的"));
}

TEST(ComputeFreq, EstimatesFromTableOrCharacters) {
    struct Case {
        std::string word;
        std::uint32_t want;
    };
    // As these cases imply: a listed word uses its table value, and one character uses char_freq,
    // or 50 if unknown. Two characters give sum/6+200 and three give sum/12+300. Four or more give
    // (sum/n)/5+400 with an unknown counted as 30, so nine unknowns give 270/9/5+400 = 406. All
    // divisions are integer divisions.
    const Case cases[] = {
        {"我们", 9500},
        {"现在", 8200},
        {"的", 9999},
        {kUnknown1, 50},
        {"的是", (9999 + 9990) / 6 + 200},  // 3,531
        {"的" + kUnknown1, (9999 + 50) / 6 + 200},
        {kUnknown1 + kUnknown2, 216},
        {"的是" + kUnknown1, (9999 + 9990 + 50) / 12 + 300},
        {repeat(kUnknown1, 3), 312},
        {repeat(kUnknown1, 4), 406},
        {repeat(kUnknown1, 9), 406},
        {repeat("的", 4), 9999 * 4 / 4 / 5 + 400},
        {"的是" + kUnknown1 + kUnknown2, (9999 + 9990 + 30 + 30) / 4 / 5 + 400},
        {repeat("的", 5) + kUnknown1, (9999 * 5 + 30) / 6 / 5 + 400},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.word);
        EXPECT_EQ(compute_freq(c.word), c.want);
    }
}

TEST(ComputeFreq, EmptyWordDoesNotDivideByZero) {
    // An empty word has no characters to average over and must give 0.
    EXPECT_EQ(compute_freq(""), 0u);
}

TEST(IsPrimaryReading, ListedCharsNeedTheirReadingOthersAlwaysPass) {
    struct Case {
        char32_t c;
        const char* reading;
        bool want;
    };
    // A listed character passes only with its exact primary reading, compared case-sensitively, so
    // an empty or multi-syllable reading fails. An unlisted character, or 0, passes with any
    // reading, even an empty one.
    const Case cases[] = {
        {U'地', "di", true},  {U'地', "de", false}, {U'地', "di fang", false},
        {U'的', "de", true},  {U'的', "di", false}, {U'绿', "lv", true},
        {U'绿', "lu", false}, {U'塞', "sai", true}, {U'塞', "se", false},
        {U'哦', "o", true},   {U'哦', "e", false},  {U'你', "ni", true},
        {U'你', "xyz", true}, {U'a', "", true},     {0, "", true},
        {U'地', "", false},   {U'地', "Di", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(utf8::encode(c.c) + " " + c.reading);
        EXPECT_EQ(is_primary_reading(c.c, c.reading), c.want);
    }
}

}  // namespace
}  // namespace tavo::core
