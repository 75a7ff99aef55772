/*
 * Checks the frequency scrambling helpers: the marker key and value texts have fixed lengths,
 * scramble_freq undoes itself when applied twice with the same word and reading, and key_stream
 * changes with the word and with the reading independently. The last test pins exact stream values
 * and runs only in builds that define TAVO_DEFAULT_SCRAMBLE_KEY_IN_USE.
 */
#include "storage/scramble.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace tavo::core::obfuscate {
namespace {

TEST(ObfuscateTest, MarkerTextsHaveTheirFixedLengths) {
    EXPECT_EQ(scramble_marker_key().size(), 23u);
    EXPECT_EQ(scramble_marker_value().size(), 2u);
    EXPECT_EQ(scramble_marker_key(), scramble_marker_key());
}

TEST(ObfuscateTest, ScramblingTwiceGivesTheFrequencyBack) {
    struct Case {
        std::uint32_t freq;
        const char* word;
        const char* pinyin;
    };
    // The cases reach both ends of the range, frequency 0 and the largest uint32, and include an
    // empty word and reading, so the round trip must hold there too.
    const Case kCases[] = {
        {0, "爱", "ai"},
        {800, "爱情", "ai qing"},
        {10000, "银行", "yin hang"},
        {0xffffffffu, "", ""},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.word);
        std::uint32_t stored = scramble_freq(c.freq, c.word, c.pinyin);
        EXPECT_EQ(scramble_freq(stored, c.word, c.pinyin), c.freq);
    }
    // Without this check a scramble_freq that returned its input unchanged would pass the round
    // trip above.
    EXPECT_NE(scramble_freq(800, "爱情", "ai qing"), 800u);
}

TEST(ObfuscateTest, StreamDependsOnWordAndReadingSeparately) {
    const std::uint32_t base = key_stream("行", "xing");
    EXPECT_EQ(key_stream("行", "xing"), base);
    EXPECT_NE(key_stream("行", "hang"), base);
    EXPECT_NE(key_stream("银", "xing"), base);
    // The separator keeps the boundary between word and reading significant.
    EXPECT_NE(key_stream("ab", "c"), key_stream("a", "bc"));
}

TEST(ObfuscateTest, DefaultKeyReadsWhatEarlierBuildsScrambled) {
#ifndef TAVO_DEFAULT_SCRAMBLE_KEY_IN_USE
    // GTEST_SKIP returns from the test body, so the pinned values below are compared only for the
    // default key.
    GTEST_SKIP() << "built with another scramble key";
#endif
    EXPECT_EQ(key_stream("行", "xing"), 1331831334u);
    EXPECT_EQ(key_stream("银行", "yin hang"), 11724234u);
}

}  // namespace
}  // namespace tavo::core::obfuscate
