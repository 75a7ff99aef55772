/*
 * Tests that candidate and feature lists are written as exact JSON text, and that process() and
 * the C interface behave as the front end expects. Candidate JSON always has text, freq and pinyin
 * in that order, and adds is_correction, is_sentence and is_guess only when they are true. Every
 * fixture engine comes from tavo_engine_new and is freed after each test. The C entry points are
 * checked for null, invalid UTF-8 and empty input, and for how the correction settings change the
 * number of corrected candidates.
 */
#include "engine/process.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "candidate_test_support.h"
#include "tavocore.h"

namespace tavo::core {
namespace {

using test_support::take;

TEST(CandidateJson, ExactFormatEscapingAndFlagOrder) {
    // The fourth initializer is true in the first entry, yet no key appears for it. The last three
    // booleans map, in order, to is_correction, is_sentence and is_guess.
    std::vector<Candidate> list{
        {"知道了", "zhi dao le", 1400, true},
        {"a\"b\\c\nd\x01", "x", 7, false, true, true, true},
        {"句", "ju", 0, false, false, true, true},
    };
    EXPECT_EQ(
        candidate_json(list),
        "[{\"text\":\"知道了\",\"freq\":1400,\"pinyin\":\"zhi dao le\"},"
        "{\"text\":\"a\\\"b\\\\c\\u000ad\\u0001\",\"freq\":7,\"pinyin\":\"x\","
        "\"is_correction\":true,\"is_sentence\":true,\"is_guess\":true},"
        "{\"text\":\"句\",\"freq\":0,\"pinyin\":\"ju\",\"is_sentence\":true,\"is_guess\":true}]");
    EXPECT_EQ(candidate_json({}), "[]");
    // Parsing the output with a separate JSON library must give back the original bytes, so the
    // escaping is lossless.
    auto parsed = nlohmann::json::parse(candidate_json(list));
    EXPECT_EQ(parsed[1]["text"], "a\"b\\c\nd\x01");
}

TEST(CandidateJson, EscapesWhereverTheByteFallsInALongText) {
    // Texts are scanned in blocks of bytes: every kind of byte to escape, at every place of a
    // block, next to multi-byte characters and next to each other.
    for (const char special : {'"', '\\', '\n', '\x01', '\x1f'}) {
        // Offsets 0 through 17 move the escaped bytes across every position of a block, and past
        // its end.
        for (std::size_t at = 0; at <= 17; ++at) {
            // A doubled byte checks that two escapes in a row are both written.
            for (const std::string& around : {std::string(1, special), std::string(2, special)}) {
                const std::string text = std::string(at, 'x') + around + "知道了" + around + "ab";
                SCOPED_TRACE(::testing::PrintToString(text));
                const std::vector<Candidate> list{{text, text, 3}};
                const std::string json = candidate_json(list);
                // Any raw byte below 0x20 left in the output would make the JSON invalid.
                EXPECT_EQ(
                    std::count_if(json.begin(), json.end(),
                                  [](char c) { return static_cast<unsigned char>(c) < 0x20; }),
                    0);
                const auto parsed = nlohmann::json::parse(json);
                EXPECT_EQ(parsed[0]["text"], text);
                EXPECT_EQ(parsed[0]["pinyin"], text);
            }
        }
    }
    // Bytes that only look special inside a wider value pass unescaped.
    const std::string wide = "\x7f\xe2\x80\x9c\xc2\xa0~ !#";
    // DEL and UTF-8 lead and continuation bytes are above the escape range, so they are copied
    // through as they are.
    EXPECT_EQ(candidate_json({{wide, "", 0}}),
              "[{\"text\":\"" + wide + "\",\"freq\":0,\"pinyin\":\"\"}]");
}

TEST(FeaturesJson, KeysInOrderAndPlainTotal) {
    // total is the plain sum of the seven parts: 1+2+3+4+5+6+7 = 28.
    ScoreBreakdown b{1, 2, 3, 4, 5, 6, 7};
    EXPECT_EQ(features_json({{Candidate{"好", "hao", 5}, b}}),
              "[{\"text\":\"好\",\"features\":{\"base\":1,\"total_bonus\":2,\"recent\":3,"
              "\"mapping_bonus\":4,\"bigram_bonus\":5,\"long_word_bonus\":6,"
              "\"embedding_bonus\":7,\"total\":28}}]");
}

// The default engine already holds a lexicon, and the two inserted entries add one word with a
// Latin letter.
TEST(Process, DropsLatinTextsAndKeepsTwentyAsLastShown) {
    Engine engine;
    engine.dict.insert("a gu", "A股", 2000, true);
    engine.dict.insert("a gu", "阿姑", 300, true);
    auto list = process(engine, "agu");
    ASSERT_FALSE(list.empty());
    for (const auto& c : list) EXPECT_EQ(c.text.find('A'), std::string::npos) << c.text;

    // A single initial matches more than 20 candidates, but last_shown keeps only the first 20
    // texts, in the order they were returned.
    auto many = process(engine, "b");
    ASSERT_GT(many.size(), 20u);
    auto shown = engine.last_shown.snapshot();
    ASSERT_EQ(shown.size(), 20u);
    for (std::size_t i = 0; i < shown.size(); ++i) EXPECT_EQ(shown[i], many[i].text);
}

// Through the public header, as the front end calls it.
class CInterface : public ::testing::Test {
  protected:
    // Each test gets its own engine, so settings changed in one test do not carry into the next.
    void TearDown() override { tavo_engine_free(engine); }
    TavoEngine* engine = tavo_engine_new();
};

TEST_F(CInterface, MemoryEngineAnswersFromTheBuiltInLexicon) {
    auto list = nlohmann::json::parse(take(tavo_engine_process(engine, "nihao")));
    ASSERT_FALSE(list.empty());
    EXPECT_EQ(list[0]["text"], "你好");
    EXPECT_EQ(list[0]["pinyin"], "ni hao");

    auto features = nlohmann::json::parse(take(tavo_engine_extract_features(engine, "nihao")));
    ASSERT_EQ(features.size(), list.size());
    EXPECT_EQ(features[0]["text"], "你好");
    EXPECT_EQ(features[0]["features"]["base"], list[0]["freq"]);  // nothing learned yet
}

// Null engines, null strings and the invalid UTF-8 byte 0xFF give null or 0 instead of a result.
// The void setters are called with null only to show they return without crashing.
TEST_F(CInterface, GuardsReturnFailureValues) {
    const char* bad = "ni\xFF";
    EXPECT_EQ(tavo_engine_process(nullptr, "ni"), nullptr);
    EXPECT_EQ(tavo_engine_process(engine, nullptr), nullptr);
    EXPECT_EQ(tavo_engine_process(engine, bad), nullptr);
    EXPECT_EQ(tavo_engine_extract_features(engine, bad), nullptr);
    EXPECT_EQ(tavo_engine_segment_buffer(engine, bad), nullptr);
    EXPECT_EQ(tavo_engine_syllable_count(nullptr, "ni"), 0u);
    EXPECT_EQ(tavo_engine_is_complete_pinyin(engine, nullptr), 0);
    EXPECT_EQ(tavo_engine_syllable_prefix_len(engine, bad, 1), 0u);
    tavo_engine_clear_context(nullptr);
    tavo_engine_set_max_corrections(nullptr, 3);
    tavo_engine_set_smart_correction_enabled(nullptr, 0);
}

TEST_F(CInterface, SyllableServices) {
    // Syllables are joined with apostrophes. A lone letter and the empty string come back
    // unchanged.
    EXPECT_EQ(take(tavo_engine_segment_buffer(engine, "nihao")), "ni'hao");
    EXPECT_EQ(take(tavo_engine_segment_buffer(engine, "a")), "a");
    EXPECT_EQ(take(tavo_engine_segment_buffer(engine, "")), "");
    EXPECT_EQ(tavo_engine_syllable_count(engine, "nihao"), 2u);
    // The prefix length is in bytes: the first syllable of "nihao" is "ni", which is 2 bytes long.
    EXPECT_EQ(tavo_engine_syllable_prefix_len(engine, "nihao", 1), 2u);
    EXPECT_EQ(tavo_engine_is_complete_pinyin(engine, "nihao"), 1);
    // "bj" is two initials with no finals, so it is not complete pinyin.
    EXPECT_EQ(tavo_engine_is_complete_pinyin(engine, "bj"), 0);
    EXPECT_EQ(take(tavo_engine_process(engine, "")), "[]");
}

TEST_F(CInterface, CorrectionSettings) {
    // "bnhao" is no pinyin; its corrections come from one-letter variants such as "buhao".
    auto corrections = [&] {
        auto list = nlohmann::json::parse(take(tavo_engine_process(engine, "bnhao")));
        return std::count_if(list.begin(), list.end(),
                             [](const auto& c) { return c.value("is_correction", false); });
    };
    EXPECT_GT(corrections(), 0);
    tavo_engine_set_max_corrections(engine, 1);
    // The limit caps how many corrected candidates are returned, not whether any are found.
    EXPECT_EQ(corrections(), 1);
    tavo_engine_set_max_corrections(engine, 1000);  // stored as 20
    tavo_engine_set_smart_correction_enabled(engine, 0);
    EXPECT_EQ(corrections(), 0);
    // Any nonzero value turns smart correction back on. The zero count that follows then comes
    // only from turning off the keyboard and phonetic kinds, so these two are what produce the
    // corrections.
    tavo_engine_set_smart_correction_enabled(engine, 7);
    tavo_engine_set_keyboard_correction_enabled(engine, 0);
    tavo_engine_set_phonetic_correction_enabled(engine, 0);
    EXPECT_EQ(corrections(), 0);
}

}  // namespace
}  // namespace tavo::core
