/*
 * Tests the pinyin lexicon layer: the syllable table, membership and prefix tests, umlaut
 * normalisation, the abbreviation check, the greedy span parser, and the searches that cut input
 * into syllables, initials and compound initials. Most tests compare a function's output with an
 * oracle built in the test, such as a binary search of the sorted table, a brute-force prefix
 * scan, or the unmemoised reference enumerator all_token_cuts. Every search result is also checked
 * to be a view into the caller's input rather than a copy. Several cases pin down the search order
 * and the cap of sixteen cuts, and two very long inputs check that the cutting finishes and yields
 * the single cut the inputs allow.
 */
#include "lexicon/pinyin.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <ostream>
#include <random>
#include <set>
#include <string>

namespace tavo::core {

// Readable failure messages: syllables as they are, initials as <x>, compound initials as <zh>.
void PrintTo(const Token& token, std::ostream* os) {
    // GoogleTest finds this printer by argument-dependent lookup, which skips the unnamed
    // namespace below, so it has to be declared here in tavo::core to be used for Token.
    if (token.kind == Token::Kind::Syllable) {
        *os << token.text;
    } else {
        *os << '<' << token.text << '>';
    }
}

namespace {

// Shorthands for expected tokens. Each one keeps the view it is given together with the kind it
// names.
Token S(std::string_view text) {
    return {Token::Kind::Syllable, text};
}
Token I(std::string_view text) {
    return {Token::Kind::Initial, text};
}
Token C(std::string_view text) {
    return {Token::Kind::CompoundInitial, text};
}

// True when every text of every cut is a slice of `input`, not a copy.
template <typename Cuts, typename TextOf>
bool all_slices_of(std::string_view input, const Cuts& cuts, TextOf text_of) {
    return std::ranges::all_of(cuts, [&](const auto& cut) {
        return std::ranges::all_of(cut, [&](const auto& element) {
            std::string_view t = text_of(element);
            // A text counts as a slice when it begins at or after input's first byte and ends no
            // later than input's end. An empty text placed at input's end passes.
            return t.data() >= input.data() && t.data() + t.size() <= input.data() + input.size();
        });
    });
}

TEST(SyllableTable, HoldsFourHundredNineteenSortedUniqueLowerCaseSpellings) {
    ASSERT_EQ(kSyllables.size(), 419u);
    EXPECT_TRUE(std::ranges::is_sorted(kSyllables));
    // On a sorted range, adjacent_find returns end only when no two neighbours are equal, so this
    // check proves the spellings are unique.
    EXPECT_EQ(std::ranges::adjacent_find(kSyllables), kSyllables.end());
    for (std::string_view s : kSyllables) {
        SCOPED_TRACE(s);
        EXPECT_GE(s.size(), 1u);
        // Six letters is the longest spelling, which is why the reference search below tries
        // syllable lengths from 6 down.
        EXPECT_LE(s.size(), 6u);
        EXPECT_TRUE(std::ranges::all_of(s, [](char c) { return c >= 'a' && c <= 'z'; }));
        EXPECT_TRUE(is_valid_syllable(s));
        // Normalising any table spelling must land back in the table, so normalisation never
        // produces an unknown syllable.
        EXPECT_TRUE(is_valid_syllable(normalize_syllable(s)));
    }
}

TEST(IsValidSyllable, RejectsWhatIsNotInTheTable) {
    // Lone nasals, v, capitals, a trailing space, a leading apostrophe and a doubled syllable are
    // all refused.
    for (std::string_view text : {"", "n", "ng", "hm", "hng", "v", "Ba", "XIAN", "zhuangg", "ni ",
                                  "nia", "'a", "chuangchuang"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(is_valid_syllable(text));
    }
    // Both umlaut spellings are members: lve with lue, and nv with jv.
    for (std::string_view text : {"a", "m", "zuo", "chuang", "lve", "lue", "nv", "jv"}) {
        SCOPED_TRACE(text);
        EXPECT_TRUE(is_valid_syllable(text));
    }
}

// Every prefix of a syllable and every letter after one is where a membership test could
// confuse a near miss with a syllable.
TEST(IsValidSyllable, AgreesWithTheTableOnEveryNearMissAsDoesStartsASyllable) {
    // Besides the lowercase letters, this adds an upper-case letter, an apostrophe, an embedded
    // NUL and one byte above 0x7f, so membership must not stop at a NUL or misread a high byte.
    static constexpr char kOthers[] = "abcdefghijklmnopqrstuvwxyzA'\0\xe4";
    // A set merges the many prefixes that syllables share, such as zh from zhang and zhong, so
    // each text is checked once.
    std::set<std::string> texts;
    for (std::string_view s : kSyllables) {
        for (std::size_t n = 0; n <= s.size(); ++n) {
            const std::string prefix(s.substr(0, n));
            texts.insert(prefix);
            // sizeof counts the terminating NUL, so subtracting 1 drops it while the embedded '\0'
            // stays among the letters tried.
            for (char c : std::string_view(kOthers, sizeof kOthers - 1)) {
                texts.insert(prefix + c);
                texts.insert(c + prefix);
            }
        }
    }
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        // The oracle relies on kSyllables being sorted, as the first test asserts.
        EXPECT_EQ(is_valid_syllable(text), std::ranges::binary_search(kSyllables, text));
        // Every string starts with the empty string, so the empty text is excluded explicitly: it
        // must not count as starting a syllable.
        EXPECT_EQ(starts_a_syllable(text),
                  !text.empty() && std::ranges::any_of(kSyllables, [&](std::string_view s) {
                      return s.starts_with(text);
                  }));
    }
}

TEST(NormalizeSyllable, PicksOneSpellingForUmlautSyllables) {
    struct Case {
        std::string_view in, out;
    };
    // From these cases, j, q and x followed by v map to u, and l or n followed by ue map to ve.
    // Every other input, including non-syllables and the empty string, comes back unchanged.
    const Case cases[] = {
        {"jv", "ju"},   {"qv", "qu"},     {"xv", "xu"},   {"jve", "jue"}, {"qve", "que"},
        {"xve", "xue"}, {"lue", "lve"},   {"nue", "nve"}, {"lve", "lve"}, {"nve", "nve"},
        {"ju", "ju"},   {"jue", "jue"},   {"lv", "lv"},   {"nv", "nv"},   {"lu", "lu"},
        {"nu", "nu"},   {"xian", "xian"}, {"abc", "abc"}, {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(normalize_syllable(c.in), c.out);
    }
    std::string kept = "nihao";
    // An input that needs no change is returned as a view of the same buffer: the same data
    // pointer, with no copy made.
    EXPECT_EQ(normalize_syllable(kept).data(), kept.data());
}

TEST(IsJianpin, AppliesTheRulesInOrder) {
    struct Case {
        std::string_view in;
        bool expected;
    };
    // Length bounds show in the cases: bjxzgr with six letters passes and bjxzgrq with seven
    // fails. Apostrophes count toward that length, so '' passes and seven of them fail. Any
    // upper-case letter, space, digit or non-ASCII byte refuses the input, as do inputs with
    // vowels or syllables such as ni, bja and iu.
    const Case cases[] = {
        {"", false},        {"b", false},   {"bj", true},         {"zgr", true},
        {"xsh", true},      {"bjx'", true}, {"b'j", true},        {"bjxzgr", true},
        {"bv", true},       {"a'", true},   {"''", true},         {"BJ", false},
        {"b j", false},     {"bj1", false}, {"b\xc3\xa9", false}, {"bjxzgrq", false},
        {"'''''''", false}, {"ni", false},  {"n'i", false},       {"bjni", false},
        {"lv", false},      {"iu", false},  {"ub", false},        {"bja", false},
        {"bqe", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(is_jianpin(c.in), c.expected);
    }
}

TEST(ParsePinyin, CoversEveryCharacterGreedily) {
    struct Case {
        std::string_view in;
        std::vector<Span> spans;
    };
    // Spans are byte ranges. Separators get no span. A byte no syllable can start gets a span of
    // its own, as 2 in ni2 and each letter of zhw show. A whole UTF-8 sequence forms one span.
    const Case cases[] = {
        {"", {}},
        {"xi'an", {{0, 2}, {3, 5}}},
        {"xian", {{0, 4}}},
        {"nihao", {{0, 2}, {2, 5}}},
        {"chuangye", {{0, 6}, {6, 8}}},
        {"ni2", {{0, 2}, {2, 3}}},
        {"zhw", {{0, 1}, {1, 2}, {2, 3}}},
        {"ni hao'", {{0, 2}, {3, 6}}},
        {" ' ", {}},
        {"ni\xe4\xbd\xa0", {{0, 2}, {2, 5}}},
        {"ni\xe4\xbd", {{0, 2}, {2, 4}}},  // truncated sequence: clamped to the end
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(parse_pinyin(c.in), c.spans);
    }
}

TEST(Segmentations, ListsSyllableCutsLongestFirst) {
    struct Case {
        std::string_view in;
        std::size_t limit;
        std::vector<Segmentation> cuts;
    };
    // {{}} is one empty cut, while {} means no cut at all. A limit of 0 yields none. Longer
    // leading syllables come first, so fang|an precedes fan|gan. Apostrophes force boundaries and
    // are dropped from the cut.
    const Case cases[] = {
        {"", 16, {{}}},
        {"'", 16, {{}}},
        {"xian", 16, {{"xian"}, {"xi", "an"}}},
        {"xi'an", 16, {{"xi", "an"}}},
        {"'xi''an'", 16, {{"xi", "an"}}},
        {"nihao", 16, {{"ni", "hao"}, {"ni", "ha", "o"}}},
        {"fangan", 16, {{"fang", "an"}, {"fan", "gan"}}},
        {"fangan", 1, {{"fang", "an"}}},
        {"fangan", 0, {}},
        {"zh", 16, {}},
        {"ni2", 16, {}},
        {"Nihao", 16, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.in) + " limit " + std::to_string(c.limit));
        auto cuts = segmentations(c.in, c.limit);
        EXPECT_EQ(cuts, c.cuts);
        EXPECT_TRUE(all_slices_of(c.in, cuts, [](std::string_view t) { return t; }));
    }
}

TEST(HasSegmentation, AgreesWithTheSearch) {
    for (std::string_view in :
         {"", "'", "xian", "'xi''an'", "nihao", "zh", "ni2", "Nihao", "nihaozh", "zhongguoq",
          "q'ingwen", "qing'wen", "xianmzai", "shuangchuangzhuang", "e'a'o", "wo men"}) {
        SCOPED_TRACE(in);
        // Asking for one cut is enough to decide whether any cut exists.
        EXPECT_EQ(has_segmentation(in), !segmentations(in, 1).empty());
    }
    EXPECT_TRUE(has_segmentation("women'shi"));
    // The trailing v reads as no syllable, so this input has no cut.
    EXPECT_FALSE(has_segmentation("womenshiv"));
}

TEST(VariantSegmentations, AgreesWithTheWholeTestForEveryOneKeyVariant) {
    // Every substitution, deletion and insertion of one byte, and every two-byte respelling:
    // variants that fix a syllable, break one, or move the boundaries on either side.
    const std::string_view letters = "abcdefghijklmnopqrstuvwxyz'";
    for (std::string_view text : {"", "a", "zhuangzhuang", "xianmzai", "nihaoshijie", "qing'wen",
                                  "zhongguoq", "shuangchuangzhuang", "iiiii", "aaaa"}) {
        // Built once from the original text, then asked about edited strings. Each answer must
        // equal a fresh whole-string test.
        const VariantSegmentations reach(text);
        std::vector<std::string> variants{std::string(text)};
        // Replaces `dropped` bytes at `at` with `put`. For example, spliced(1, 1, "xh") on
        // "zhuang" gives "zxhuang".
        const auto spliced = [&](std::size_t at, std::size_t dropped, std::string_view put) {
            return std::string(text.substr(0, at)).append(put).append(text.substr(at + dropped));
        };
        for (std::size_t i = 0; i <= text.size(); ++i) {
            for (char c : letters) {
                const std::string_view letter(&c, 1);
                variants.push_back(spliced(i, 0, letter));
                // At the end of the text only insertion applies. For "a" this gives 1 + 54
                // insertions + 54 substitutions and respellings + 1 deletion, so 110 variants in
                // all.
                if (i == text.size()) continue;
                variants.push_back(spliced(i, 1, letter));
                // A letter followed by h covers two-byte spellings, such as z becoming zh.
                variants.push_back(spliced(i, 1, std::string(letter) + "h"));
            }
            if (i < text.size()) variants.push_back(spliced(i, 1, ""));
            if (i + 1 < text.size()) variants.push_back(spliced(i, 2, ""));
        }
        for (const std::string& v : variants) {
            SCOPED_TRACE(std::string(text) + " -> " + v);
            EXPECT_EQ(reach.has_segmentation(v), has_segmentation(v));
        }
    }
}

TEST(SegmentationsTokens, PrefersSyllablesThenCompoundInitialsThenLetters) {
    struct Case {
        std::string_view in;
        std::vector<TokenSegmentation> cuts;
    };
    // A lone a is only an initial, and zh or zh' only two letters: a compound initial needs
    // something after it. Upper-case letters count as initials, but the digit in ni2 leaves no
    // cut.
    const Case cases[] = {
        {"", {{}}},
        {"xian",
         {{S("xian")},
          {S("xia"), I("n")},
          {S("xi"), S("an")},
          {S("xi"), I("a"), I("n")},
          {I("x"), I("i"), S("an")},
          {I("x"), I("i"), I("a"), I("n")}}},
        {"a", {{I("a")}}},
        {"m", {{I("m")}}},
        {"zh", {{I("z"), I("h")}}},
        {"zh'", {{I("z"), I("h")}}},
        {"zhw", {{C("zh"), I("w")}, {I("z"), I("h"), I("w")}}},
        {"b'j", {{I("b"), I("j")}}},
        {"BJ", {{I("B"), I("J")}}},
        {"ni2", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        auto cuts = segmentations_tokens(c.in);
        EXPECT_EQ(cuts, c.cuts);
        EXPECT_TRUE(all_slices_of(c.in, cuts, [](const Token& t) { return t.text; }));
    }
}

TEST(InitialReadings, MergeEveryCompoundInitialFirstThenFewer) {
    struct Case {
        std::string_view in;
        std::vector<TokenSegmentation> readings;
    };
    // Unlike segmentations_tokens, upper case and digits give no reading, and an apostrophe
    // prevents merging z and h. In zhch the later pair is split before the earlier one.
    const Case cases[] = {
        {"bj", {{I("b"), I("j")}}},
        {"zh", {{C("zh")}, {I("z"), I("h")}}},
        {"wzh", {{I("w"), C("zh")}, {I("w"), I("z"), I("h")}}},
        {"z'h", {{I("z"), I("h")}}},
        {"zhch",
         {{C("zh"), C("ch")},
          {I("z"), I("h"), C("ch")},
          {C("zh"), I("c"), I("h")},
          {I("z"), I("h"), I("c"), I("h")}}},
        {"shh", {{C("sh"), I("h")}, {I("s"), I("h"), I("h")}}},
        {"b2", {}},
        {"BJ", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        auto readings = initial_readings(c.in);
        EXPECT_EQ(readings, c.readings);
        EXPECT_TRUE(all_slices_of(c.in, readings, [](const Token& t) { return t.text; }));
    }
    // Twenty pairs: the cap keeps the fully merged reading and those splitting one pair.
    std::string run;
    for (int i = 0; i < 20; ++i) run += "sh";
    // The fully merged reading plus 20 readings that split a single pair would make 21, so the cap
    // of 16 keeps only 15 of the split ones.
    auto readings = initial_readings(run, 16);
    ASSERT_EQ(readings.size(), 16u);
    EXPECT_EQ(readings[0].size(), 20u);
    for (std::size_t r = 1; r < readings.size(); ++r) EXPECT_EQ(readings[r].size(), 21u);
    // The first split reading splits the first pair.
    EXPECT_EQ(readings[1][0], I("s"));
}

TEST(SegmentationsWithPartial, ListsSyllablesThenLettersKeepingDuplicates) {
    struct Case {
        std::string_view in;
        std::vector<Segmentation> cuts;
    };
    // The letter a is kept both as a syllable and as a letter. Every cut that reads a on its own
    // therefore appears twice.
    const Case cases[] = {
        {"", {{}}},
        {"a", {{"a"}, {"a"}}},
        {"xian",
         {{"xian"},
          {"xia", "n"},
          {"xi", "an"},
          {"xi", "a", "n"},
          {"xi", "a", "n"},
          {"x", "i", "an"},
          {"x", "i", "a", "n"},
          {"x", "i", "a", "n"}}},
        {"b'j", {{"b", "j"}}},
        {"ni2", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        auto cuts = segmentations_with_partial(c.in);
        EXPECT_EQ(cuts, c.cuts);
        EXPECT_TRUE(all_slices_of(c.in, cuts, [](std::string_view t) { return t; }));
    }
}

// Every cut in search order, without memo or cap: what the memoised, capped searches must match
// in their first entries.
void all_token_cuts(std::string_view text, std::size_t pos, TokenSegmentation& prefix,
                    std::vector<TokenSegmentation>& out) {
    // Apostrophes are skipped and never become tokens.
    if (pos < text.size() && text[pos] == '\'') return all_token_cuts(text, pos + 1, prefix, out);
    if (pos == text.size()) {
        out.push_back(prefix);
        return;
    }
    // Each head's rest is enumerated from an empty prefix, then joined behind prefix + head. The
    // cost grows exponentially, which stays small for the five-piece inputs used here.
    auto with = [&](Token head, std::size_t len, bool rest_must_be_nonempty) {
        std::vector<TokenSegmentation> rest;
        TokenSegmentation empty;
        all_token_cuts(text, pos + len, empty, rest);
        for (const auto& r : rest) {
            // A compound initial may not end the cut. This is why zh and zh' read only as two
            // letters.
            if (rest_must_be_nonempty && r.empty()) continue;
            TokenSegmentation cut = prefix;
            cut.push_back(head);
            cut.insert(cut.end(), r.begin(), r.end());
            out.push_back(cut);
        }
    };
    // Syllables are tried from the longest down to two letters, so a one-letter syllable such as a
    // is read here only as an initial. When a single byte remains, the loop does not run.
    for (std::size_t len = std::min<std::size_t>(6, text.size() - pos); len >= 2; --len) {
        if (is_valid_syllable(text.substr(pos, len))) with(S(text.substr(pos, len)), len, false);
    }
    std::string_view two = text.substr(pos, 2);
    if (two == "zh" || two == "ch" || two == "sh") with(C(two), 2, true);
    // The cast to unsigned char keeps isalpha defined for high bytes. Only letters become
    // initials, so a digit ends the cut with no result.
    if (std::isalpha(static_cast<unsigned char>(text[pos]))) with(I(text.substr(pos, 1)), 1, false);
}

TEST(SegmentationCap, EqualsTheFirstSixteenOfAllCutsInSearchOrder) {
    // A fixed seed makes the 300 inputs the same on every run.
    std::mt19937 rng(7);
    // Pieces that join into ambiguous runs: syllables, their parts, compound initials, boundaries.
    const std::string_view pieces[] = {"xian", "xi", "an", "a",   "n",   "g",  "zh", "sh", "ch",
                                       "i",    "e",  "o",  "ang", "hao", "ni", "u",  "'"};
    int capped = 0;
    for (int round = 0; round < 300; ++round) {
        std::string input;
        // Each input joins one to five pieces.
        for (std::size_t n = 1 + rng() % 5; n > 0; --n) input += pieces[rng() % std::size(pieces)];
        SCOPED_TRACE(input);
        std::vector<TokenSegmentation> all;
        TokenSegmentation prefix;
        all_token_cuts(input, 0, prefix, all);
        if (all.size() > 16) {
            all.resize(16);
            ++capped;
        }
        ASSERT_EQ(segmentations_tokens(input), all);
    }
    EXPECT_GT(capped, 30);  // the inputs must reach the cap often enough to test it
}

TEST(SegmentationCap, LongAmbiguousInputsStopAtTheFirstSixteenInSearchOrder) {
    const std::string_view xian4 = "xianxianxianxian";
    auto cuts = segmentations(xian4, 16);
    ASSERT_EQ(cuts.size(), 16u);
    EXPECT_EQ(cuts.front(), (Segmentation{"xian", "xian", "xian", "xian"}));
    // The search varies the last choice first, so the second cut splits only the final xian.
    EXPECT_EQ(cuts[1], (Segmentation{"xian", "xian", "xian", "xi", "an"}));
    EXPECT_EQ(segmentations(xian4, 3).size(), 3u);
    EXPECT_EQ(segmentations(xian4, 100).size(), 16u);  // 2^4 cuts exist in all
    ASSERT_EQ(segmentations_tokens(xian4).size(), 16u);
    EXPECT_EQ(segmentations_tokens(xian4).front(),
              (TokenSegmentation{S("xian"), S("xian"), S("xian"), S("xian")}));
    EXPECT_EQ(segmentations_with_partial(xian4).size(), 16u);

    // Thirty letters of initials: the only choices are the two zh, compound or two letters.
    const std::string_view initials = "bjdxzhgrmghgsqbjdxzhgrmghgsqbj";
    EXPECT_TRUE(segmentations(initials, 16).empty());
    auto tokens = segmentations_tokens(initials);
    // Only the two zh pairs offer a choice, since the other letters form no syllable of two or
    // more letters. That gives 2 × 2 readings of 28 to 30 tokens.
    ASSERT_EQ(tokens.size(), 4u);
    const std::size_t sizes[] = {28, 29, 29, 30};
    for (std::size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(tokens[i].size(), sizes[i]);
        EXPECT_TRUE(std::ranges::none_of(
            tokens[i], [](const Token& t) { return t.kind == Token::Kind::Syllable; }));
    }
    EXPECT_EQ(tokens[0][4], C("zh"));
    EXPECT_EQ(tokens[1][4], C("zh"));
    // Here too the later pair is split first. The third reading is the first to split the earlier
    // zh.
    EXPECT_EQ(tokens[2][4], I("z"));
    EXPECT_EQ(segmentations_with_partial(initials).size(), 4u);  // m is a syllable and a letter

    // Fifteen compound initials in a row: 2^14 readings, of which the first 16 come back.
    const std::string_view compounds = "zhshchzhshchzhshchzhshchzhshch";
    // The final ch cannot merge because nothing follows it, so 14 pairs are free. The cap of 16 =
    // 2^4 lets only the last four free pairs vary.
    tokens = segmentations_tokens(compounds);
    ASSERT_EQ(tokens.size(), 16u);
    TokenSegmentation first;
    for (int i = 0; i < 14; ++i) first.push_back(C(compounds.substr(2 * i, 2)));
    first.insert(first.end(), {I("c"), I("h")});
    EXPECT_EQ(tokens.front(), first);
    TokenSegmentation last(first.begin(), first.begin() + 10);
    // The last of the sixteen keeps the first ten pairs merged and spells bytes 20 to 29 as single
    // letters.
    for (std::size_t i = 20; i < 30; ++i) last.push_back(I(compounds.substr(i, 1)));
    EXPECT_EQ(tokens.back(), last);
}

// A pasted or runaway buffer must not exhaust the stack: work may grow with the input, depth not.
TEST(SegmentationCap, LongRunsAreCutWithoutDeepRecursion) {
    const std::string letters(200'000, 'b');
    // No syllable exists in a run of b, so the only reading is one initial per byte.
    auto tokens = segmentations_tokens(letters);
    ASSERT_EQ(tokens.size(), 1u);
    EXPECT_EQ(tokens[0].size(), letters.size());
    EXPECT_EQ(tokens[0].back(), I("b"));
    auto partial = segmentations_with_partial(letters);
    ASSERT_EQ(partial.size(), 1u);
    EXPECT_EQ(partial[0].size(), letters.size());
    const std::string syllables(200'000, 'a');
    // Each a is a syllable alone, so the first cut holds 200,000 one-letter syllables.
    auto cuts = segmentations(syllables, 1);
    ASSERT_EQ(cuts.size(), 1u);
    EXPECT_EQ(cuts[0].size(), syllables.size());
}

}  // namespace
}  // namespace tavo::core
