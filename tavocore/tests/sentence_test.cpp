/*
 * Tests decode_sentence, which returns at most one sentence candidate for a list of syllables. It
 * covers when a sentence is offered at all, how one word is picked within a segment (frequency,
 * recent use, learned counts, user words, blacklist, word pairs), and how scores decide between
 * splits. decode() joins the syllables into the raw letters, so the decoder receives both forms,
 * and text_of() also asserts that no more than one candidate comes back. Table-driven tests reset
 * the engine for each case, so learned state never leaks between cases.
 */
#include "engine/sentence.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "candidate_test_support.h"
#include "engine/engine.h"
#include "lexicon/dict.h"
#include "text/utf8.h"

namespace tavo::core {
namespace {

using test_support::Word;

// Splits on single spaces; "a b" gives a and b, and empty input gives no parts.
std::vector<std::string_view> split(std::string_view spaced) {
    std::vector<std::string_view> parts;
    while (!spaced.empty()) {
        const std::size_t cut = spaced.find(' ');
        parts.push_back(spaced.substr(0, cut));
        if (cut == std::string_view::npos) break;
        spaced.remove_prefix(cut + 1);
    }
    return parts;
}

class SentenceTest : public ::testing::Test {
  protected:
    // Each test states its whole lexicon.
    void use(const std::vector<Word>& words) {
        engine.dict = Dict{};
        for (const Word& w : words) engine.dict.insert(w.reading, w.text, w.freq, w.is_primary);
    }

    // Decodes space-separated elements typed without the spaces.
    std::vector<Candidate> decode(std::string_view elements, bool allow_initials = false) const {
        const std::vector<std::string_view> syllables = split(elements);
        std::string raw;
        // For example, "ni hao ma" becomes the raw letters "nihaoma".
        for (const std::string_view s : syllables) raw += s;
        return decode_sentence(engine, raw, syllables, allow_initials);
    }

    // The sentence text, or "" when there is none.
    std::string text_of(std::string_view elements, bool allow_initials = false) const {
        const std::vector<Candidate> result = decode(elements, allow_initials);
        // The decoder yields a single sentence or none, so any longer result is a failure here.
        EXPECT_LE(result.size(), 1u);
        return result.empty() ? "" : result.front().text;
    }

    Engine engine;
};

TEST_F(SentenceTest, SentenceCandidateCarriesReadingAndLargestWordFrequency) {
    use({{"ni hao", "你好", 1000}, {"ma", "吗", 400}, {"ni", "你", 500}, {"hao", "好", 600}});
    const std::vector<Candidate> result = decode("ni hao ma");
    ASSERT_EQ(result.size(), 1u);
    // freq is the largest word frequency in the sentence: 你好 at 1000, not 吗 at 400 or a sum.
    EXPECT_EQ(result[0], (Candidate{.text = "你好吗",
                                    .pinyin = "ni hao ma",
                                    .freq = 1000,
                                    .is_primary = true,
                                    .is_correction = false,
                                    .is_sentence = true,
                                    .is_guess = false}));

    const std::vector<Candidate> abbreviated = decode("n h m", true);
    ASSERT_EQ(abbreviated.size(), 1u);
    EXPECT_EQ(abbreviated[0].text, "你好吗");
    // In abbreviation mode the pinyin keeps the typed initials rather than the words' full
    // readings.
    EXPECT_EQ(abbreviated[0].pinyin, "n h m");
}

TEST_F(SentenceTest, WhichInputsDecode) {
    struct Case {
        const char* name;
        std::vector<Word> words;
        std::string_view input;
        bool allow_initials;
        std::string_view expected;  // "" for no sentence
    };
    // Taken together, these cases show that a sentence needs at least two words, none of them
    // covering the whole input, and no more single characters than words. In abbreviation mode
    // every run must have a word that fits exactly inside its segment.
    const std::vector<Case> cases = {
        {"two syllables", {{"ni hao", "你好", 900}, {"ni", "你", 500}}, "ni hao", false, ""},
        {"two initials", {{"ni hao", "你好", 900}, {"ni", "你", 500}}, "n h", true, ""},
        {"whole input is a word",
         {{"yi mu yi yang", "一模一样", 900}, {"yi mu", "一模", 500}, {"yi yang", "一样", 800}},
         "yi mu yi yang",
         false,
         ""},
        {"whole input is no word",
         {{"yi mu", "一模", 500}, {"yi yang", "一样", 800}},
         "yi mu yi yang",
         false,
         "一模一样"},
        // A lexicon entry under a non-syllable must not bridge it in exact mode.
        {"invalid syllable inside",
         {{"ni hao", "你好", 900}, {"xx ma", "某吗", 900}},
         "ni hao xx ma",
         false,
         ""},
        {"non-syllable element in abbreviation mode",
         {{"ni hao", "你好", 900}, {"xx ma", "某吗", 900}},
         "ni hao xx ma",
         true,
         "你好某吗"},
        {"one word over everything", {{"da jia hao", "大家好", 900}}, "d j h", true, ""},
        {"one word beside a split",
         {{"da jia hao", "大家好", 900}, {"da jia", "大家", 800}, {"hao", "号", 500}},
         "d j h",
         true,
         "大家号"},
        {"four single characters",
         {{"wo", "我", 900}, {"ai", "爱", 900}, {"ni", "你", 900}, {"men", "们", 900}},
         "wo ai ni men",
         false,
         ""},
        {"more single characters than words",
         {{"wo", "我", 900}, {"ai", "爱", 900}, {"ni men", "你们", 900}},
         "wo ai ni men",
         false,
         ""},
        {"as many words as single characters",
         {{"wo ai", "我爱", 900}, {"ni", "你", 900}},
         "wo ai ni",
         false,
         "我爱你"},
        {"initials with a word for each run",
         {{"ni hao", "你好", 900}, {"ma", "吗", 400}},
         "n h m",
         true,
         "你好吗"},
        {"initials with no word for a run",
         {{"ni hao", "你好", 900}, {"ma", "吗", 400}},
         "n h x",
         true,
         ""},
        // Abbreviations reach longer words below them, but a word may not outgrow its segment.
        {"initials reaching only longer words",
         {{"ni hao ma", "你好吗", 900}, {"ni hao", "你好", 900}, {"ma ma", "妈妈", 400}},
         "n h m",
         true,
         ""},
        {"mixed syllables and initials",
         {{"ni hao", "你好", 900}, {"ma", "吗", 400}},
         "ni h m",
         true,
         "你好吗"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        use(c.words);
        EXPECT_EQ(text_of(c.input, c.allow_initials), c.expected);
    }
}

// The choice among the words of one segment; the sentence is 大家 followed by that word.
TEST_F(SentenceTest, ChoiceOfSegmentWord) {
    struct Case {
        const char* name;
        std::uint32_t hao_freq;   // 好, listed first
        std::uint32_t hao2_freq;  // 号
        void (*learn)(Engine&);
        std::string_view expected;
    };
    const auto none = [](Engine&) {};
    // The cases place the bounds: one recent use lifts 好 at 100 over 号 at 500 but not at 700, and
    // a count of 3 lifts it at 500 but not at 600. Recency is checked before count, and user words
    // beat any frequency. When everything is blacklisted the normal order returns. A learned pair
    // after 大家 wins unless the best word's own pair is as strong.
    const std::vector<Case> cases = {
        {"higher frequency", 600, 500, none, "大家好"},
        {"equal frequency: the later one", 600, 600, none, "大家号"},
        {"recent use within the ratio", 100, 500, [](Engine& e) { e.freq_model.record("好"); },
         "大家好"},
        {"recent use beyond the ratio", 100, 700, [](Engine& e) { e.freq_model.record("好"); },
         "大家号"},
        {"count within the ratio", 100, 500, [](Engine& e) { e.freq_model.counts["好"] = 3; },
         "大家好"},
        {"count beyond the ratio", 100, 600, [](Engine& e) { e.freq_model.counts["好"] = 3; },
         "大家号"},
        {"recency before count", 100, 500,
         [](Engine& e) {
             e.freq_model.counts["好"] = 9;
             e.freq_model.record("号");
         },
         "大家号"},
        {"user word regardless of frequency", 10000, 1,
         [](Engine& e) { e.user_words.load("号", "hao"); }, "大家号"},
        {"blacklisted", 600, 500, [](Engine& e) { e.blacklist.insert("好"); }, "大家号"},
        {"everything blacklisted: highest frequency", 600, 500,
         [](Engine& e) {
             e.blacklist = {"好", "号"};
         },
         "大家好"},
        {"everything blacklisted: equal frequency", 600, 600,
         [](Engine& e) {
             e.blacklist = {"好", "号"};
         },
         "大家号"},
        {"everything blacklisted: recency first", 600, 500,
         [](Engine& e) {
             e.blacklist = {"好", "号"};
             e.freq_model.record("号");
         },
         "大家号"},
        {"bigram after the previous word", 600, 500,
         [](Engine& e) { e.freq_model.record_bigram("大家", "号"); }, "大家号"},
        {"bigram no stronger than the best's", 600, 500,
         [](Engine& e) {
             e.freq_model.record("号");
             e.freq_model.record_bigram("大家", "好");
             e.freq_model.record_bigram("大家", "号");
         },
         "大家号"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh engine per case, because learn() changes freq_model, user_words or the
        // blacklist.
        engine = Engine{};
        use({{"da jia", "大家", 800}, {"hao", "好", c.hao_freq}, {"hao", "号", c.hao2_freq}});
        c.learn(engine);
        EXPECT_EQ(text_of("da jia hao"), c.expected);
    }
}

TEST_F(SentenceTest, SingleCharacterOffItsPrimaryReadingIsNotChosen) {
    // The fourth field marks 好 as off its primary reading, so 号 is chosen despite 好's higher
    // frequency of 900.
    use({{"da jia", "大家", 800}, {"hao", "好", 900, false}, {"hao", "号", 500}});
    EXPECT_EQ(text_of("da jia hao"), "大家号");
}

// At the first segment the newest three commits stand in for a previous word, in exact mode only.
TEST_F(SentenceTest, RecentCommitsChooseTheFirstWord) {
    struct Case {
        const char* name;
        std::vector<std::string> context;
        bool allow_initials;
        std::string_view expected;
    };
    // Only the three newest commits count: 猫 still steers 他 to 她 when it is third newest, but not
    // when it is fourth. Abbreviated input ignores the context altogether.
    const std::vector<Case> cases = {
        {"no context", {}, false, "他大家"},
        {"pair after the newest commit", {"猫"}, false, "她大家"},
        {"pair after the third newest", {"猫", "一", "二"}, false, "她大家"},
        {"pair after the fourth newest", {"猫", "一", "二", "三"}, false, "他大家"},
        {"abbreviated input", {"猫"}, true, "他大家"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        engine = Engine{};
        use({{"ta", "他", 700}, {"ta", "她", 600}, {"da jia", "大家", 800}});
        engine.freq_model.record_bigram("猫", "她");
        engine.context = c.context;
        EXPECT_EQ(text_of(c.allow_initials ? "t d j" : "ta da jia", c.allow_initials), c.expected);
    }
}

// Two splits of da jia ting: 大家|听 against 大|家庭 (or a word with more characters than
// syllables in its place). On equal scores 大|… wins, being reached first.
TEST_F(SentenceTest, WordScoresDecideBetweenSplits) {
    struct Case {
        const char* name;
        std::uint32_t dajia, ting, da, jiating;  // frequencies
        std::string_view jiating_text;
        int ting_uses;
        std::string_view expected;
    };
    // The paired cases 512/511 against 511/510 set the rounding boundary, 16 against 32 sets when
    // a single character starts to score, and a word with more characters than syllables (家庭院)
    // gets no bonus. One recent use of 听 tips an equal contest, but two uses cannot beat a
    // 10000-to-1 gap.
    const std::vector<Case> cases = {
        {"more frequent word", 1000, 500, 500, 500, "家庭", 0, "大家听"},
        {"half a point rounds up", 512, 500, 500, 511, "家庭", 0, "大家听"},
        {"just under half a point rounds down", 511, 500, 500, 510, "家庭", 0, "大家庭"},
        {"rare single characters score nothing", 800, 16, 2, 800, "家庭", 0, "大家庭"},
        {"less rare single character", 800, 32, 2, 800, "家庭", 0, "大家听"},
        {"more characters than syllables: no bonus", 1000, 500, 500, 1000, "家庭院", 0, "大家听"},
        {"no recent use", 500, 500, 500, 1000, "家庭", 0, "大家庭"},
        {"recent use", 500, 500, 500, 1000, "家庭", 1, "大家听"},
        {"recent use counts at most 6", 1, 500, 500, 10000, "家庭", 2, "大家庭"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        engine = Engine{};
        use({{"da jia", "大家", c.dajia},
             {"ting", "听", c.ting},
             {"da", "大", c.da},
             {"jia ting", c.jiating_text, c.jiating}});
        for (int k = 0; k < c.ting_uses; ++k) engine.freq_model.record("听");
        EXPECT_EQ(text_of("da jia ting"), c.expected);
    }
}

// 大家|听 outscores 大|家庭 by one point; a link from the recent commits to 大 can turn that.
TEST_F(SentenceTest, RecentCommitsLinkToTheFirstWord) {
    struct Case {
        const char* name;
        std::size_t newer_commits;  // commits after 猫, whose pair 猫→大 is learned
        std::int32_t weight;
        std::string_view expected;
    };
    const std::vector<Case> cases = {
        {"empty context", 0, 0, "大家听"},
        {"pair after the newest commit", 0, 4, "大家庭"},
        {"pair 28 commits back", 28, 1000, "大家庭"},
        {"pair 29 commits back", 29, 1000, "大家听"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        engine = Engine{};
        use({{"da jia", "大家", 1000},
             {"ting", "听", 500},
             {"da", "大", 500},
             {"jia ting", "家庭", 500}});
        // With weight 0 the context stays empty, which is the baseline case.
        if (c.weight > 0) {
            engine.context.push_back("猫");
            engine.freq_model.record_bigram_weighted("猫", "大", c.weight);
        }
        // Appends the newer commits after 猫, so 猫 ends up that many places back; 28 still links,
        // while 29 falls out of reach.
        engine.context.insert(engine.context.end(), c.newer_commits, "一");
        EXPECT_EQ(text_of("da jia ting"), c.expected);
    }
}

// A phrase learned for the whole input enters as a one-word path, which is never the result,
// but it holds a place in the final beam: here it displaces 大家|听, the best acceptable path,
// in favour of the distinct lengths of 大|家|听 (all single characters) and 大|家庭.
TEST_F(SentenceTest, PhraseLearnedForTheWholeInputTakesABeamPlace) {
    struct Case {
        const char* name;
        std::string key;
        bool allow_initials;
        std::string_view expected;
    };
    const std::vector<Case> cases = {
        {"no phrase", "", false, "大家听"},
        {"phrase under the typed letters", "dajiating", false, "大家庭"},
        {"phrase under the spaced reading", "da jia ting", false, "大家庭"},
        {"phrase under another input", "dajia", false, "大家听"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        engine = Engine{};
        use({{"da jia", "大家", 1000},
             {"ting", "听", 500},
             {"da", "大", 500},
             {"jia", "家", 500},
             {"jia ting", "家庭", 500}});
        // These strong pairs raise 大|家|听 so that it keeps its place in the final beam.
        engine.freq_model.record_bigram_weighted("大", "家", 1000);
        engine.freq_model.record_bigram_weighted("家", "听", 1000);
        // The phrase matches whether it is keyed by the joined letters or by the spaced reading,
        // but not when keyed by a different input.
        if (!c.key.empty()) engine.phrase_mappings[c.key] = {{"大家庭", 2000}};
        EXPECT_EQ(text_of("da jia ting"), c.expected);
    }
}

// Abbreviation segments keep their 50 best by learned count, then frequency; a user word
// outside them cannot be chosen.
TEST_F(SentenceTest, AbbreviationSegmentKeepsFiftyCandidates) {
    std::vector<Word> words = {{"da jia", "大家", 800}};
    std::vector<std::string> chars;
    // Builds 51 consecutive code points starting at 一; their frequencies below run from 1000 down
    // to 950, so the last one ranks 51st.
    for (char32_t c = U'一'; chars.size() < 51; ++c) chars.push_back(utf8::encode(c));
    for (std::size_t k = 0; k < chars.size(); ++k) {
        words.push_back({"hao", chars[k], static_cast<std::uint32_t>(1000 - k)});
    }
    const std::string& last = chars.back();
    struct Case {
        const char* name;
        std::uint32_t count;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"user word ranked 51st", 0, "大家" + chars.front()},
        {"user word with a count", 1, "大家" + last},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        engine = Engine{};
        use(words);
        // The last character is made a user word, which normally wins any choice, but it cannot
        // win here unless it is among the segment's 50 kept candidates.
        engine.user_words.load(last, "hao");
        // A learned count ranks ahead of frequency, so a count of 1 moves it into the kept 50, and
        // then it is chosen as a user word.
        if (c.count > 0) engine.freq_model.counts[last] = c.count;
        EXPECT_EQ(text_of("d j h", true), c.expected);
    }
}

}  // namespace
}  // namespace tavo::core
