/*
 * Tests the punctuation map and the tokenizer. PunctuationMap turns ASCII punctuation into
 * full-width or Chinese forms and keeps separate open and close state for double and single
 * quotes. Tokenizer splits text into words through the word tokenizer it is given, keeps only the
 * Chinese ones, and teaches neighbouring pairs to the engine. The tests observe that teaching as a
 * rise in 今天's bigram_bonus within the engine's feature JSON.
 */
#include <gtest/gtest.h>

#include "tests/engine_test_support.h"
#include "platform/fakes/fake_platform.h"
#include "platform/linux/icu_word_tokenizer.h"
#include "core/punctuation_map.h"
#include "core/tokenizer.h"

namespace tavo::fe {
namespace {

using test::takeString;

TEST(PunctuationMap, ConvertsEveryTableEntry) {
    PunctuationMap map;
    const std::pair<char32_t, const char*> table[] = {
        {U',', "，"}, {U'.', "。"}, {U'!', "！"},  {U'?', "？"}, {U';', "；"}, {U':', "："},
        {U'(', "（"}, {U')', "）"}, {U'[', "【"},  {U']', "】"}, {U'{', "｛"}, {U'}', "｝"},
        {U'<', "《"}, {U'>', "》"}, {U'\\', "、"}, {U'/', "／"}, {U'~', "～"}, {U'$', "￥"},
        {U'^', "……"}, {U'_', "——"}, {U'`', "·"},   {U'@', "＠"}, {U'#', "＃"}, {U'%', "％"},
        {U'&', "＆"}, {U'*', "＊"}, {U'=', "＝"},  {U'+', "＋"}, {U'-', "－"}, {U'|', "\uFF5C"},
    };
    for (const auto& [typed, inserted] : table) {
        SCOPED_TRACE(static_cast<char>(typed));
        EXPECT_EQ(map.convert(typed), inserted);
    }
    // The three outputs that are not single full-width forms are checked again by code point.
    EXPECT_EQ(*map.convert(U'^'), "\u2026\u2026");
    EXPECT_EQ(*map.convert(U'_'), "\u2014\u2014");
    EXPECT_EQ(*map.convert(U'`'), "\u00B7");
    // Letters, digits, whitespace and characters that are already Chinese give nullopt.
    for (char32_t c : {U'a', U'Z', U'0', U'9', U' ', U'\n', U'中', U'，'}) {
        EXPECT_EQ(map.convert(c), std::nullopt);
    }
}

TEST(PunctuationMap, QuotesAlternateEachKindOnItsOwn) {
    PunctuationMap map;
    // Each quote kind alternates between opening and closing on its own, and a comma in between
    // does not reset either.
    EXPECT_EQ(map.convert(U'"'), "\u201C");
    EXPECT_EQ(map.convert(U'\''), "\u2018");
    EXPECT_EQ(map.convert(U'"'), "\u201D");
    EXPECT_EQ(map.convert(U','), "，");
    EXPECT_EQ(map.convert(U'"'), "\u201C");
    EXPECT_EQ(map.convert(U'\''), "\u2019");
}

// The bigram bonus the engine gives 今天 for "jintian" after the context 我们.
double bigramBonusOfJintian(TavoEngine* engine) {
    std::string features = takeString(tavo_engine_extract_features(engine, "jintian"));
    std::size_t at = features.find("\"text\":\"今天\"");
    // -1 tells the caller that 今天 is not among the candidates.
    if (at == std::string::npos) return -1;
    std::size_t bonus = features.find("\"bigram_bonus\":", at);
    // 15 is the length of "bigram_bonus": with both quotes and the colon. The number starts right
    // after it, and stod stops at the first character that is not numeric.
    return std::stod(features.substr(bonus + 15));
}

TEST(Tokenizer, RecordBigramsTeachesEachNeighbouringPairOfChineseWords) {
    IcuWordTokenizer icu;
    Tokenizer tokenizer(icu);
    EXPECT_EQ(tokenizer.segmentChinese("我们今天去北京大学"),
              (std::vector<std::string>{"我们", "今天", "去", "北京", "大学"}));
    // Latin, digits and punctuation drop out, leaving only the Chinese words.
    EXPECT_EQ(tokenizer.segmentChinese("用Qt 6写，好!"),
              (std::vector<std::string>{"用", "写", "好"}));

    TavoEngine* engine = tavo_engine_new();
    // Committing 我们 sets the context that the bonus is measured after.
    tavo_engine_commit(engine, "我们");
    double before = bigramBonusOfJintian(engine);
    ASSERT_GE(before, 0);
    tokenizer.recordBigrams("我们今天", engine, 1);
    EXPECT_GT(bigramBonusOfJintian(engine), before);
    tavo_engine_free(engine);
}

TEST(Tokenizer, RecordsNothingForFewerThanTwoChineseWordsOrWithoutAnEngine) {
    BarWordTokenizer bars;
    Tokenizer tokenizer(bars);
    TavoEngine* engine = tavo_engine_new();
    tavo_engine_commit(engine, "我们");
    double before = bigramBonusOfJintian(engine);
    // In these texts '|' marks word breaks. None of them yields two neighbouring Chinese words, so
    // none changes the bonus.
    for (const char* text : {"我们|hello|2024|!", "我们", "abc|def", ""}) {
        tokenizer.recordBigrams(text, engine, 5);
    }
    // A null engine records nothing.
    tokenizer.recordBigrams("我们|今天", nullptr, 5);
    EXPECT_EQ(bigramBonusOfJintian(engine), before);
    // Latin between two Chinese words drops out, so they become neighbours.
    tokenizer.recordBigrams("我们|OK|今天", engine, 5);
    EXPECT_GT(bigramBonusOfJintian(engine), before);
    tavo_engine_free(engine);
}

}  // namespace
}  // namespace tavo::fe
