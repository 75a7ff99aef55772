/*
 * Tests the sentence model, which ranks whole sentences over typed syllables by how likely their
 * words are, and WordClasses, which links tag classes by weight. The fixture rebuilds the engine's
 * lexicon for each test with use(), and over() and over_letters() run the model and keep only
 * candidate texts. Between calls, tests change engine state such as the blacklist, committed words
 * and word pairs in freq_model, and the sentence_model flag, to show how each one moves the
 * ranking. The last two tests go through process_inner to check where the model's sentences appear
 * in the panel list.
 */
#include "engine/sentence_model.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "candidate_test_support.h"
#include "engine/engine.h"
#include "engine/pipeline.h"
#include "lexicon/dict.h"
#include "lexicon/word_classes.h"

namespace tavo::core {
namespace {

using test_support::texts;
using test_support::Texts;
using test_support::Word;

// Splits on single spaces. Empty input gives no parts, and a trailing space adds nothing: for "a "
// the cut is at 1, "a" is kept, and the rest is empty. A double space yields an empty part.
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

class SentenceModelTest : public ::testing::Test {
  protected:
    // Each test states its whole lexicon.
    void use(const std::vector<Word>& words) {
        // The dictionary is reset first, so only the listed words exist and nothing from an
        // earlier call carries over.
        engine.dict = Dict{};
        for (const Word& w : words) engine.dict.insert(w.reading, w.text, w.freq, w.is_primary);
    }

    // With allow_initials a lone letter may stand for an abbreviated syllable; without it, such
    // input yields no sentence.
    Texts over(std::string_view elements, bool allow_initials = false) const {
        const auto syllables = split(elements);
        return texts(model_sentences(engine, syllables, allow_initials));
    }

    Texts over_letters(std::string_view letters) const {
        return texts(model_sentences_for_letters(engine, letters));
    }

    Engine engine;
};

// The decoder scores a word mostly by its length; the model by how likely the words are, so a
// frequent word followed by a frequent one beats a rare long word.
TEST_F(SentenceModelTest, FrequentWordsBeatARareLongerWord) {
    // 我们 是 中国 人 uses four frequent words, while 门市, 始终 and 国人 are rare, so the likelier path wins
    // even though a longer-word split exists.
    use({{"wo men", "我们", 4527},
         {"shi", "是", 10000},
         {"zhong guo", "中国", 2000},
         {"ren", "人", 3000},
         {"men shi", "门市", 30},
         {"shi zhong", "始终", 400},
         {"guo ren", "国人", 60},
         {"wo", "我", 10000}});
    const Texts out = over("wo men shi zhong guo ren");
    ASSERT_FALSE(out.empty());
    EXPECT_EQ(out[0], "我们是中国人");
}

TEST_F(SentenceModelTest, OffersUpToFiveDistinctSentencesFlaggedAsSentences) {
    use({{"ta", "他", 4700},
         {"ta", "她", 3300},
         {"ta", "它", 1400},
         {"ta", "塔", 200},
         {"hen", "很", 3000},
         {"hao", "好", 5000},
         {"hen hao", "很好", 900}});
    const auto syllables = split("ta hen hao");
    const std::vector<Candidate> out = model_sentences(engine, syllables, false);
    // The splits ta|hen|hao and ta|hen hao give the same text, so each reading of ta yields one
    // distinct sentence: four, which is below the cap of five.
    ASSERT_EQ(out.size(), 4u);
    EXPECT_EQ(texts(out), (Texts{"他很好", "她很好", "它很好", "塔很好"}));
    for (const Candidate& c : out) {
        EXPECT_TRUE(c.is_sentence);
        EXPECT_FALSE(c.is_correction);
        EXPECT_EQ(c.pinyin, "ta hen hao");
        // Alternatives never claim more frequency than the best, so a sort keeps them behind it.
        EXPECT_LE(c.freq, out[0].freq);
    }
}

TEST_F(SentenceModelTest, NoSentenceWhenTheSyllablesHaveNoWords) {
    use({{"ni", "你", 900}});
    // hao and ma have no words, so no path covers the input, and an empty input gives no syllables
    // at all.
    EXPECT_TRUE(over("ni hao ma").empty());
    EXPECT_TRUE(over("").empty());
}

TEST_F(SentenceModelTest, ReadsTheLettersAsWhicheverSyllablesMakeLikelierWords) {
    use({{"xian zai", "现在", 3000},
         {"xi an", "西安", 300},
         {"xian", "先", 2000},
         {"zai", "在", 9000},
         {"xi", "西", 500},
         {"an", "安", 400}});
    // xianzai can be read as xian zai or as xi an zai; 现在 and the returned pinyin show that the
    // reading with likelier words wins.
    const std::vector<Candidate> best = model_sentences_for_letters(engine, "xianzai");
    ASSERT_FALSE(best.empty());
    EXPECT_EQ(best[0].text, "现在");
    EXPECT_EQ(best[0].pinyin, "xian zai");
    // An apostrophe separates syllables, so xi'an can only be 西安 or 西 安.
    const std::vector<Candidate> cut = model_sentences_for_letters(engine, "xi'anzai");
    ASSERT_FALSE(cut.empty());
    EXPECT_EQ(cut[0].text, "西安在");
    EXPECT_EQ(cut[0].pinyin, "xi an zai");
    // A trailing q leaves letters that no syllable with a word covers, so the model offers
    // nothing.
    EXPECT_TRUE(model_sentences_for_letters(engine, "xianzaiq").empty());
}

TEST_F(SentenceModelTest, AbbreviatedSyllablesReachWordsByTheirInitials) {
    use({{"wo men", "我们", 4527},
         {"wo", "我", 10000},
         {"men", "们", 100},
         {"shi", "是", 10000},
         {"hao", "好", 5000}});
    // Mixed forms work too: sh abbreviates shi in the second call.
    EXPECT_EQ(over("w m shi", true).at(0), "我们是");
    EXPECT_EQ(over("wo m sh", true).at(0), "我们是");
    EXPECT_TRUE(over("w m shi", false).empty()) << "without initials a letter is no syllable";
}

TEST_F(SentenceModelTest, RemovedWordsAreNeverUsed) {
    use({{"ta", "他", 4700}, {"ta", "她", 3300}, {"hao", "好", 5000}, {"ma", "吗", 800}});
    // Only 她 remains for ta, so every sentence must use it.
    engine.blacklist.insert("他");
    for (const std::string& text : over("ta hao ma")) {
        EXPECT_EQ(text.find("他"), std::string::npos) << text;
    }
}

TEST_F(SentenceModelTest, WhatTheUserCommittedOutweighsTheLexicon) {
    use({{"qi zhong", "其中", 2000}, {"qi zhong", "期中", 100}, {"kao shi", "考试", 900}});
    EXPECT_EQ(over("qi zhong kao shi").at(0), "其中考试");
    // Three commits of 期中 outweigh a lexicon frequency of 2000 against 100.
    for (int i = 0; i < 3; ++i) engine.freq_model.record("期中");
    EXPECT_EQ(over("qi zhong kao shi").at(0), "期中考试");
}

TEST_F(SentenceModelTest, AWordPairTheUserCommittedSteersTheNextWord) {
    use({{"shang", "上", 3000}, {"ban", "班", 500}, {"ban", "版", 800}, {"wo", "我", 10000}});
    // Before any commits, 版 at 800 beats 班 at 500.
    EXPECT_EQ(over("wo shang ban").at(0), "我上版");
    // Both 班 and 版 are recorded once, so their single-word counts stay equal and only the 上→班 pair
    // separates them.
    engine.freq_model.record("上");
    engine.freq_model.record("班");
    engine.freq_model.record("版");
    engine.freq_model.record_bigram("上", "班");
    EXPECT_EQ(over("wo shang ban").at(0), "我上班");
}

TEST(WordClasses, ParsesTheTableAndFallsBackToTheDefaultTag) {
    const WordClasses classes(
        "C\tn v uj\n"
        "S\tv\t2\t50\n"
        "T\tuj\t1\tn\t2\t120\n"
        "X\tjunk line\n"
        "T\tzz\t1\tn\t2\t999\n"
        "W\tv\t学习 吃\n"
        "W\tuj\t的\n");
    // The expected counts follow from the table above: the W rows name three words (学习, 吃, 的), and
    // the X line and the T row with tag zz must not break parsing.
    EXPECT_EQ(classes.class_count(), 7u);
    EXPECT_EQ(classes.word_count(), 3u);
    const auto de = classes.class_of("的", 1);
    const auto noun = classes.class_of("电脑", 2);  // not named: the default tag
    const auto verb = classes.class_of("学习", 2);
    EXPECT_NE(noun, verb);
    // The T row for uj at length 1 to n at length 2 carries 120 and reads back as 1.2; the S row's
    // 50 for v at length 2 reads back as 0.5.
    EXPECT_NEAR(classes.link(de, noun, -9), 1.2, 1e-6);
    EXPECT_NEAR(classes.link(WordClasses::kStart, verb, -9), 0.5, 1e-6);
    EXPECT_DOUBLE_EQ(classes.link(noun, de, -9), -9) << "unseen pairs read as the floor";
}

TEST(WordClasses, ATableWithoutClassesLinksNothing) {
    // Without a C row no class exists, so class_of returns kStart and every link returns the given
    // floor.
    const WordClasses empty("W\tv\t学习\n");
    const auto c = empty.class_of("学习", 2);
    EXPECT_EQ(c, WordClasses::kStart);
    EXPECT_EQ(empty.link(c, c, -3), -3);
}

TEST(WordClasses, TheBuiltInTableKnowsTheCommonFunctionWords) {
    const WordClasses& classes = WordClasses::builtin();
    // The built-in table is loaded once and shared by reference; this checks that it really holds
    // a large word list.
    EXPECT_GT(classes.word_count(), 50000u);
    // 的 after a noun and a noun after 的 are both common: their links are above unseen.
    const auto de = classes.class_of("的", 1);
    const auto noun = classes.class_of("电脑", 2);
    EXPECT_GT(classes.link(noun, de, -100), -100);
    EXPECT_GT(classes.link(de, noun, -100), 0);
}

// Through the pipeline: the model's best sentence leads and its alternatives follow; switched
// off, the decoder decides alone.
TEST_F(SentenceModelTest, PipelinePlacesTheModelsSentences) {
    use({{"ta", "他", 4700},
         {"ta", "她", 3300},
         {"ta", "它", 1400},
         {"hen", "很", 3000},
         {"hao", "好", 5000},
         {"hen hao", "很好", 900},
         {"ma", "吗", 800}});
    // Collects only the candidates flagged is_sentence, so the flag's effect can be compared
    // before and after the model is switched on.
    const auto sentences = [&] {
        Texts out;
        for (const Candidate& c : process_inner(engine, "tahenhaoma", Purpose::kPanel)) {
            if (c.is_sentence) out.push_back(c.text);
        }
        return out;
    };
    // The decoder rejects a path of more single characters than words.
    EXPECT_EQ(sentences(), Texts{});
    // Once the model is on, its best sentence takes the first place and its alternatives follow as
    // sentence candidates.
    engine.sentence_model = true;
    const std::vector<Candidate> list = process_inner(engine, "tahenhaoma", Purpose::kPanel);
    ASSERT_FALSE(list.empty());
    EXPECT_EQ(list[0].text, "他很好吗");
    EXPECT_EQ(sentences(), (Texts{"他很好吗", "她很好吗", "它很好吗"}));
}

TEST_F(SentenceModelTest, WhileALastSyllableIsTypedTheModelCutsTheLettersBeforeIt) {
    // zhe ken eng is a cut of the letters too, but nothing reads eng here.
    use({{"zhe", "这", 3000},
         {"ke neng", "可能", 2000},
         {"ken", "肯", 500},
         {"jiu", "就", 3000},
         {"xia", "下", 1000}});
    engine.sentence_model = true;
    // The three inputs are the whole letters, the letters with x still being typed, and the same
    // with an apostrophe after zhe. In each case the model re-cuts the letters before the last
    // syllable, turning ken eng into ke neng.
    for (const std::string_view raw : {"zhekenengjiu", "zhekenengjiux", "zhe'kenengjiux"}) {
        SCOPED_TRACE(raw);
        const auto sentences = sentence_guesses(engine, raw, split("zhe ken eng jiu"), false);
        ASSERT_FALSE(sentences.empty());
        EXPECT_EQ(sentences[0].text, "这可能就");
        EXPECT_EQ(sentences[0].pinyin, "zhe ke neng jiu");
    }
    // In the panel the letter being typed is completed after the sentence.
    const auto list = process_inner(engine, "zhekenengjiux", Purpose::kPanel);
    ASSERT_FALSE(list.empty());
    // The typed x is completed to 下 and appended after the model's sentence.
    EXPECT_EQ(list[0].text, "这可能就下");
}

}  // namespace
}  // namespace tavo::core
