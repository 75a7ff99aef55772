#include "lexicon/pair_table.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

namespace tavo::core {
namespace {

// Each column reads as `BigramsAfter::count` of its pairs does: an exact count (zero included)
// over the pooled share, the share rounded up in 32 bits, 0 where only other columns hold the
// text, and no row at all for a text no column holds.
TEST(PairTable, ReadsEveryColumnAsItsPairsCount) {
    FreqModel model;
    model.record_bigram_weighted("我", "想", 3);   // pooled under PRON
    model.record_bigram_weighted("你", "去", -1);  // pooled 2^32 − 1: its share wraps to 0
    model.record_bigram("学习", "方法");
    model.change_bigrams()["我"]["想"] = 0;  // exact and zero: hides the pooled 3
    model.change_bigrams()["我"]["要"] = 5;
    const std::array columns{model.bigrams_after("我"), model.bigrams_after("他们"),
                             model.bigrams_after("学习"), model.bigrams_after("猫")};
    const PairTable table(columns);

    for (const char* next : {"想", "去", "要", "方法"}) {
        SCOPED_TRACE(next);
        const std::uint32_t* counts = table.counts(next);
        ASSERT_NE(counts, nullptr);
        for (std::size_t column = 0; column < columns.size(); ++column) {
            EXPECT_EQ(counts[column], columns[column].count(next)) << column;
        }
    }
    EXPECT_EQ(table.counts("想")[0], 0u);
    EXPECT_EQ(table.counts("想")[1], 2u);
    EXPECT_EQ(table.counts("方法")[2], 1u);
    EXPECT_EQ(table.counts("办法"), nullptr);
    EXPECT_EQ(PairTable().counts("想"), nullptr);
}

}  // namespace
}  // namespace tavo::core
