#include "lexicon/freq.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <utility>

namespace tavo::core {
namespace {

TEST(TextLess, OrdersAsStdStringDoes) {
    using namespace std::string_literals;
    // Differences before, at and after the eight-byte step, prefixes, bytes above 0x7F, NUL.
    const std::string texts[] = {
        "",         "a",         "ab",           "abcdefgh",
        "abcdefgi", "abcdefgha", "abcdefghb",    "abcdefgg\xff",
        "bbcdefgh", "\x80",      "\x7f\x80",     "中国",
        "中国人",   "中文",      "中国人民银行", "中国人民很行",
        "a\0"s,     "a\0b"s,
    };
    for (const std::string& a : texts) {
        for (const std::string& b : texts) {
            SCOPED_TRACE(testing::PrintToString(a) + " vs " + testing::PrintToString(b));
            EXPECT_EQ(TextLess{}(a, b), a < b);
            const std::pair ab{a, b};
            const std::pair ba{b, a};
            EXPECT_EQ(TextPairLess{}(ab, ba), ab < ba);
        }
    }
}

TEST(DecayedScore, TruncatesEveryStepAndStopsAfterForty) {
    struct Case {
        std::uint32_t score;
        std::uint64_t last;
        std::uint64_t now;
        std::uint32_t expected;
    };
    const Case cases[] = {
        {1000, 5, 5, 1000},
        {1000, 5, 3, 1000},  // a stamp ahead of the clock counts as age 0
        {1000, 0, 1, 850},
        {1000, 0, 2, 722},
        {4294967295u, 0, 1, 3650722200u},  // 64-bit intermediate: no overflow
        {5, 0, 1, 4},
        {5, 0, 12, 0},     // truncation reaches 0 well before 0.85^12 would
        {1000, 0, 40, 0},  // 1000·0.85^40 ≈ 1.5, but truncation has reached 0
        {4294967295u, 0, 40, 6452332},
        {4294967295u, 0, 41, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.score << " " << c.last << "→" << c.now);
        EXPECT_EQ(decayed_score({c.last, c.score}, c.now), c.expected);
    }
}

TEST(FreqModel, RecordCountsAndRefreshesRecency) {
    FreqModel model;
    model.record("好");
    model.record("好");
    EXPECT_EQ(model.count("好"), 2u);
    EXPECT_EQ(model.tick, 2u);
    EXPECT_EQ(model.recency.map().at("好"), (RecentEntry{2, 1850}));
    EXPECT_EQ(model.recent_score("好"), 1850u);
    EXPECT_TRUE(model.dirty);

    // The empty text is recorded like any other.
    model.record("");
    EXPECT_EQ(model.count(""), 1u);
    EXPECT_EQ(model.count("无"), 0u);
    EXPECT_EQ(model.recent_score("无"), 0u);
}

TEST(FreqModel, RecencyAgesWithLaterRecords) {
    FreqModel model;
    model.record("甲");
    model.recency["甲"].score = 4294967295u;  // large enough to survive 40 truncating steps
    for (int i = 0; i < 40; ++i) model.record("乙");
    EXPECT_EQ(model.recent_score("甲"), 6452332u);
    model.record("乙");
    EXPECT_EQ(model.recent_score("甲"), 0u);
    // A refresh after expiry starts again from nothing.
    model.record("甲");
    EXPECT_EQ(model.recent_score("甲"), 1000u);
}

// Reads go to the few records young enough to count, kept aside: whatever changes the table or
// the clock, a read must give what the table itself says.
TEST(FreqModel, RecencyReadsAgreeWithTheTableThroughEveryKindOfChange) {
    FreqModel model;
    std::optional<FreqModel> copy;
    const auto expect_agrees = [](const FreqModel& m, const char* step) {
        SCOPED_TRACE(step);
        for (const char* text : {"甲", "乙", "丙", "丁", "戊", "", "无"}) {
            const auto it = m.recency.map().find(text);
            const std::uint32_t want =
                it == m.recency.map().end() ? 0 : decayed_score(it->second, m.tick);
            EXPECT_EQ(m.recent_score(text), want) << text;
        }
    };
    const std::array<const char*, 5> texts{"甲", "乙", "丙", "丁", "戊"};
    for (int i = 0; i < 60; ++i) {
        model.record(texts[static_cast<std::size_t>(i * i) % texts.size()]);
        expect_agrees(model, "record");
    }
    model.record("");
    expect_agrees(model, "the empty text");
    model.recency["无"] = RecentEntry{model.tick + 3, 5000};
    expect_agrees(model, "a record set by hand, ahead of the clock");
    copy = model;
    model.forget("乙");
    expect_agrees(model, "forget");
    model.tick += 2;
    expect_agrees(model, "the clock moved by hand");
    for (auto& [text, entry] : model.recency) entry.score /= 2;
    expect_agrees(model, "every record changed in place");
    model.recency.clear();
    expect_agrees(model, "cleared");
    // The copy reads its own table, which still holds what the original dropped.
    copy->record("丙");
    expect_agrees(*copy, "a copy");
    EXPECT_GT(copy->recent_score("乙"), 0u);
}

TEST(FreqModel, RecencySaturates) {
    FreqModel model;
    model.record("满");
    model.recency["满"].score = std::numeric_limits<std::uint32_t>::max();
    model.recency["满"].last = model.tick + 1;
    model.record("满");
    EXPECT_EQ(model.recency.map().at("满").score, std::numeric_limits<std::uint32_t>::max());
}

TEST(FreqModel, ReadingRecordRunsOnItsOwnClock) {
    FreqModel model;
    model.record_pinyin("行", "xing");
    model.record_pinyin("行", "hang");
    model.record_pinyin("行", "xing");
    EXPECT_EQ(model.pinyin_count("行", "xing"), 2u);
    EXPECT_EQ(model.pinyin_count("行", "hang"), 1u);
    EXPECT_EQ(model.pinyin_count("行", "x"), 0u);
    EXPECT_EQ(model.pinyin_tick, 3u);
    EXPECT_EQ(model.tick, 0u);
    EXPECT_TRUE(model.counts.empty());
    // xing: 1000 at tick 1, refreshed at tick 3: 1000·0.85² truncated + 1000.
    EXPECT_EQ(model.pinyin_recent_score("行", "xing"), 1722u);
    EXPECT_EQ(model.pinyin_recent_score("行", "hang"), 850u);
    EXPECT_TRUE(model.dirty);
}

TEST(FreqModel, BigramsPoolClassWords) {
    FreqModel model;
    model.record_bigram("我", "想");
    for (int i = 0; i < 3; ++i) model.record_bigram("学习", "方法");
    EXPECT_EQ(model.bigrams().count("我"), 0u);
    EXPECT_EQ(model.bigrams().at("PRON").at("想"), 1u);

    struct Case {
        const char* prev;
        const char* next;
        std::uint32_t expected;
    };
    const Case cases[] = {
        {"我", "想", 1},                           // ⌊(1 + 1) / 2⌋
        {"你们", "想", 1},                         // any member of the class
        {"PRON", "想", 1},                         // the token itself is an exact key
        {"猫", "想", 0},     {"我们俩", "想", 0},  // only exact members belong to a class
        {"很", "想", 0},                           // another class
        {"学习", "方法", 3}, {"学习", "办法", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.prev) + "→" + c.next);
        EXPECT_EQ(model.bigram_count(c.prev, c.next), c.expected);
    }

    // Two more uses make 3 under the token: members see ⌈3 / 2⌉.
    model.record_bigram("她", "想");
    model.record_bigram("它们", "想");
    EXPECT_EQ(model.bigram_count("咱们", "想"), 2u);
    // An exact entry loaded for a member wins over the pooled one.
    model.change_bigrams()["我"]["想"] = 7;
    EXPECT_EQ(model.bigram_count("我", "想"), 7u);
}

TEST(FreqModel, BigramEdgeCasesChangeNothing) {
    FreqModel model;
    model.record_bigram("", "x");
    model.record_bigram("x", "");
    model.record_bigram_weighted("x", "y", 0);
    EXPECT_TRUE(model.bigrams().empty());
    EXPECT_FALSE(model.dirty);
}

TEST(FreqModel, WeightedBigramsWrap) {
    FreqModel model;
    model.record_bigram_weighted("学习", "方法", 3);
    EXPECT_EQ(model.bigram_count("学习", "方法"), 3u);
    model.record_bigram_weighted("学习", "方法", std::numeric_limits<std::int32_t>::max());
    model.record_bigram_weighted("学习", "方法", std::numeric_limits<std::int32_t>::max());
    // 3 + 2·(2^31 − 1) = 2^32 + 1 ≡ 1
    EXPECT_EQ(model.bigram_count("学习", "方法"), 1u);
    model.record_bigram_weighted("学习", "方法", -2);
    EXPECT_EQ(model.bigram_count("学习", "方法"), 0xFFFFFFFFu);

    // Halving is computed in 32 bits: (2^32 − 1) + 1 wraps to 0.
    model.record_bigram_weighted("我", "想", -1);
    EXPECT_EQ(model.bigram_count("我", "想"), 0u);
}

// The pairs are looked up behind filters of their previous and next texts: every pair put there,
// recorded with reads between (the filters take it) or without, written directly or copied, must
// pass them.
TEST(FreqModel, PairFiltersPassEveryPairThere) {
    const auto text = [](int i) { return "词" + std::to_string(i); };
    FreqModel model;
    EXPECT_FALSE(model.may_follow(text(1)));
    for (int i = 0; i < 3000; ++i) {
        model.record_bigram(text(i), text(i + 1));
        if (i % 2 == 0) {
            ASSERT_EQ(model.bigram_count(text(i), text(i + 1)), 1u) << i;
        }
    }
    model.record_bigram("我", "想");  // stored under the class token
    model.change_bigrams()[text(5000)][text(5001)] = 4;
    const FreqModel copy = model;
    for (const FreqModel* m : std::array<const FreqModel*, 2>{&model, &copy}) {
        for (int i = 0; i < 3000; ++i) {
            ASSERT_TRUE(m->may_follow(text(i + 1))) << i;
            ASSERT_EQ(m->bigram_count(text(i), text(i + 1)), 1u) << i;
        }
        EXPECT_EQ(m->bigram_count(text(5000), text(5001)), 4u);
        EXPECT_EQ(m->bigram_count("你", "想"), 1u);
        EXPECT_EQ(m->bigram_count(text(9000), text(1)), 0u);
    }
}

TEST(FreqModel, ForgetDropsCountsAndRecencyOnly) {
    FreqModel model;
    model.forget("从未");
    EXPECT_TRUE(model.dirty);
    EXPECT_TRUE(model.counts.empty());

    model.record("字");
    model.record_pinyin("字", "zi");
    model.record_bigram("字", "典");
    model.dirty = false;
    model.forget("字");
    EXPECT_TRUE(model.dirty);
    EXPECT_EQ(model.count("字"), 0u);
    EXPECT_FALSE(model.recency.contains("字"));
    EXPECT_EQ(model.pinyin_count("字", "zi"), 1u);
    EXPECT_EQ(model.bigram_count("字", "典"), 1u);
}

TEST(CountTable, FindsWhatEveryWayInPutThereAndNothingElse) {
    // Thousands of texts, so that the filter in front of the map is rebuilt larger on the way.
    const auto text = [](int i) { return "词" + std::to_string(i); };
    CountTable table;
    EXPECT_FALSE(table.contains(text(0)));
    for (int i = 0; i < 6000; ++i) {
        switch (i % 3) {
            case 0:
                table.insert_or_assign(text(i), 1);
                break;
            case 1:
                table[text(i)] = 2;
                break;
            default:
                table.find_or_add(text(i))->second = 3;
                break;
        }
    }
    table.erase(table.find(text(7)));
    const CountTable copy = table;
    CountTable assigned;
    assigned = table.map();
    const std::array<const CountTable*, 3> tables{&table, &copy, &assigned};
    for (const CountTable* t : tables) {
        ASSERT_EQ(t->size(), 5999u);
        for (int i = 0; i < 6000; ++i) {
            const auto it = t->find(text(i));
            if (i == 7) {
                EXPECT_EQ(it, t->end());
            } else {
                ASSERT_NE(it, t->end()) << i;
                EXPECT_EQ(it->second, static_cast<std::uint32_t>(i % 3 + 1));
            }
        }
        for (int i = 6000; i < 12000; ++i) EXPECT_FALSE(t->contains(text(i))) << i;
    }
    table.clear();
    EXPECT_TRUE(table.empty());
    EXPECT_FALSE(table.contains(text(1)));
}

TEST(PairCountTable, FiltersByTextAndLetsTheMapTellReadingsApart) {
    PairCountTable table;
    table[{"行", "xing"}] = 2;
    table.insert_or_assign(std::pair<std::string_view, std::string_view>{"长", "chang"}, 3);
    EXPECT_EQ(table.find(std::pair{std::string_view("行"), std::string_view("xing")})->second, 2u);
    EXPECT_EQ(table.find(std::pair{std::string_view("长"), std::string_view("chang")})->second, 3u);
    // The same text under another reading passes the filter and is not found.
    EXPECT_FALSE(table.contains(std::pair{std::string_view("行"), std::string_view("hang")}));
    EXPECT_FALSE(table.contains(std::pair{std::string_view("走"), std::string_view("zou")}));
    PairCountTable assigned;
    assigned = table.map();
    EXPECT_TRUE(assigned.contains(std::pair{std::string_view("长"), std::string_view("chang")}));
    table.erase(table.find(std::pair{std::string_view("行"), std::string_view("xing")}));
    EXPECT_FALSE(table.contains(std::pair{std::string_view("行"), std::string_view("xing")}));
    EXPECT_EQ(table.size(), 1u);
}

TEST(FreqModel, CountsSnapshotIsInByteOrder) {
    FreqModel model;
    for (const char* text : {"b", "中", "a", "b"}) model.record(text);
    model.dirty = false;
    const auto snapshot = model.counts_snapshot();
    const std::vector<std::pair<std::string, std::uint32_t>> expected{
        {"a", 1}, {"b", 2}, {"中", 1}};
    EXPECT_EQ(snapshot, expected);
    EXPECT_FALSE(model.dirty);
}

}  // namespace
}  // namespace tavo::core
