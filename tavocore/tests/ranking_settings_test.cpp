// The ranking settings through the public header only.
#include "tavocore.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Each test gets its own engine, built when the fixture is constructed and released in TearDown,
// so settings changed in one test never reach another.
class RankingSettings : public ::testing::Test {
  protected:
    void TearDown() override { tavo_engine_free(engine); }
    TavoEngine* engine = tavo_engine_new();
};

// tavo_engine_set_fuzzy_config returns 0 on success and -1 on failure. An empty list, blank items,
// padding spaces and an unknown flag name are all accepted. A lone invalid UTF-8 byte, a null list
// and a null engine are rejected.
TEST_F(RankingSettings, FuzzyConfig) {
    const struct {
        const char* flags;
        int expected;
    } cases[] = {
        {"enabled,z_zh,n_l,an_ang", 0},
        {"", 0},
        {" z_zh , bogus ,,en_eng", 0},
        {"\xff", -1},
        {nullptr, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.flags ? c.flags : "(null)");
        // SCOPED_TRACE on the line above names the failing case, and prints "(null)" so that it
        // never formats a null pointer.
        EXPECT_EQ(tavo_engine_set_fuzzy_config(engine, c.flags), c.expected);
    }
    EXPECT_EQ(tavo_engine_set_fuzzy_config(nullptr, "z_zh"), -1);
}

// Unlike the fuzzy setter, tavo_engine_set_ranker_weights returns 1 for accepted and 0 for
// rejected. It needs exactly seven numbers, with or without brackets. Three numbers, a non-number,
// an invalid UTF-8 byte, a null text and a null engine all give 0.
TEST_F(RankingSettings, RankerWeights) {
    const struct {
        const char* weights;
        int expected;
    } cases[] = {
        {"[1, 1, 1, 1, 1, 1, 0.5]", 1},
        {"0,0,0,0,0,0,0", 1},
        {"[1,1,1]", 0},
        {"[1, 2, x, 4, 5, 6, 7]", 0},
        {"[1, 1, 1, 1, 1, 1, \xff]", 0},
        {nullptr, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.weights ? c.weights : "(null)");
        EXPECT_EQ(tavo_engine_set_ranker_weights(engine, c.weights), c.expected);
    }
    EXPECT_EQ(tavo_engine_set_ranker_weights(nullptr, "1,1,1,1,1,1,1"), 0);
}

// The JSON is copied into a std::string before tavo_string_free releases it. A null result becomes
// an empty string, so every later find on it returns npos.
std::string process(TavoEngine* engine, const char* input) {
    char* json = tavo_engine_process(engine, input);
    std::string out = json != nullptr ? json : "";
    tavo_string_free(json);
    return out;
}

// Plain "zi" lists no candidate read zhi. The z_zh flag widens the search to include it, and
// setting an empty list turns the flag off again.
TEST_F(RankingSettings, FuzzyFlagsWidenTheCandidates) {
    const std::string zhi = "\"pinyin\":\"zhi\"";
    EXPECT_EQ(process(engine, "zi").find(zhi), std::string::npos);
    ASSERT_EQ(tavo_engine_set_fuzzy_config(engine, "z_zh"), 0);
    EXPECT_NE(process(engine, "zi").find(zhi), std::string::npos);
    ASSERT_EQ(tavo_engine_set_fuzzy_config(engine, ""), 0);
    EXPECT_EQ(process(engine, "zi").find(zhi), std::string::npos);
}

TEST_F(RankingSettings, WeightsChangeTheRanking) {
    // This keeps the whole JSON from the default weights, so any change in order or score shows up
    // as a string difference.
    const std::string plain = process(engine, "shi");
    // Every score is 0 under a negative frequency weight, so frequency no longer orders.
    ASSERT_EQ(tavo_engine_set_ranker_weights(engine, "[-1,0,0,0,0,0,0]"), 1);
    EXPECT_NE(process(engine, "shi"), plain);
    // All-zero weights rank like none.
    ASSERT_EQ(tavo_engine_set_ranker_weights(engine, "0,0,0,0,0,0,0"), 1);
    EXPECT_EQ(process(engine, "shi"), plain);
}

// The lambda counts how often "is_sentence":true appears in the output. The default decoder gives
// at most one such candidate, and setting 1 switches to a model that gives more than one.
TEST_F(RankingSettings, SentenceModelSwitch) {
    const char* input = "womenshizhongguoren";
    const auto sentences = [&] {
        const std::string json = process(engine, input);
        std::size_t n = 0;
        // Restarting the search one past each match moves the scan forward. Starting again at the
        // match itself would find the same match forever.
        for (std::size_t at = 0; (at = json.find("\"is_sentence\":true", at)) != std::string::npos;
             ++at) {
            ++n;
        }
        return n;
    };
    const std::string decoder = process(engine, input);
    EXPECT_LE(sentences(), 1u);
    tavo_engine_set_sentence_model(engine, 1);
    const std::string model = process(engine, input);
    EXPECT_GT(sentences(), 1u);
    // Other values and a NULL engine change nothing.
    for (const int ignored : {2, -1, 100}) {
        tavo_engine_set_sentence_model(engine, ignored);
        EXPECT_EQ(process(engine, input), model) << ignored;
    }
    tavo_engine_set_sentence_model(nullptr, 0);
    EXPECT_EQ(process(engine, input), model);
    tavo_engine_set_sentence_model(engine, 0);
    // Setting 0 restores the decoder, and the output matches the first run byte for byte.
    EXPECT_EQ(process(engine, input), decoder);
}

}  // namespace
