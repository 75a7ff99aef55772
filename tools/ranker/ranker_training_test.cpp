/*
 * Tests parsing, reading, fitting and the weights file on JSON strings built in the log's layout.
 * feature writes one features entry whose text ties it to a candidate. record wraps a features
 * array in a record with fixed candidates a, b and c. three joins three entries in that order, so
 * tests vary only the base and recent components.
 */
#include "ranker_training.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace tavo::ranker {
namespace {

// A features entry with `base` and `recent` set, the other components 0.
std::string feature(const std::string& text, long base, long recent) {
    // The total member is not read by features_of; only the seven keys in kComponentKeys are
    // checked.
    return R"({"text":")" + text + R"(","features":{"base":)" + std::to_string(base) +
           R"(,"total_bonus":0,"recent":)" + std::to_string(recent) +
           R"(,"mapping_bonus":0,"bigram_bonus":0,"long_word_bonus":0,"embedding_bonus":0,"total":)" +
           std::to_string(base + recent) + "}}";
}

// A record in the selection log's layout: candidates a, b, c with the given features; `picked`
// is the index chosen.
std::string record(int picked, const std::string& features) {
    return R"({"ts":1733875200,"input":"shi","picked":)" + std::to_string(picked) +
           R"(,"picked_text":"x","context":[],"candidates":[{"text":"a","freq":900,"pinyin":"shi"},)"
           R"({"text":"b","freq":800,"pinyin":"shi"},{"text":"c","freq":700,"pinyin":"shi"}],)"
           R"("features":)" +
           features + "}";
}

// Arguments give base then recent for a, b and c in turn.
std::string three(long b0, long r0, long b1, long r1, long b2, long r2) {
    return "[" + feature("a", b0, r0) + "," + feature("b", b1, r1) + "," + feature("c", b2, r2) +
           "]";
}

TEST(RankerRecords, AcceptsARecordAndPairsThePickWithThoseAboveIt) {
    // Picking index 2 pairs c with a and b. above keeps them in shown order, so above[1] is b with
    // base 800, and picked[2] is c's recent component.
    const auto pick = parse_record(record(2, three(900, 0, 800, 0, 700, 5000)));
    ASSERT_TRUE(pick);
    EXPECT_EQ(pick->picked[0], 700);
    EXPECT_EQ(pick->picked[2], 5000);
    ASSERT_EQ(pick->above.size(), 2u);
    EXPECT_EQ(pick->above[1][0], 800);
}

TEST(RankerRecords, RejectsWhatIsNotAUsableRecord) {
    const std::string good = record(1, three(900, 0, 800, 0, 700, 0));
    // The good record with candidate b's base component written as `value`.
    const auto with_b_base = [&](const std::string& value) {
        std::string line = good;
        // 7 is the length of "base": with its quotes and colon, so the replace overwrites the
        // three digits 800.
        return line.replace(line.find(R"("base":800)") + 7, 3, value);
    };
    struct Case {
        const char* name;
        std::string line;
    };
    // Each case fails one check. A negative picked fails the unsigned test, feature z mismatches
    // candidate b's text, an empty features array puts index 1 out of range, and the renamed key
    // hides candidate a's recent component.
    const Case cases[] = {
        {"empty", ""},
        {"not JSON", "selections are fun"},
        {"truncated", good.substr(0, good.size() / 2)},
        {"array", "[1,2,3]"},
        {"NaN literal", with_b_base("NaN")},
        {"number beyond double", with_b_base("1e999")},
        {"huge component", with_b_base("1e15")},
        {"negative component", record(1, three(900, 0, -800, 0, 700, 0))},
        {"fractional component", with_b_base("800.5")},
        {"picked beyond the list", record(3, three(900, 0, 800, 0, 700, 0))},
        {"negative picked", record(-1, three(900, 0, 800, 0, 700, 0))},
        {"features of other candidates",
         record(1, "[" + feature("a", 900, 0) + "," + feature("z", 800, 0) + "]")},
        {"features missing", record(1, "[]")},
        {"component missing",
         std::string(good).replace(good.find(R"("recent")"), 8, R"("recant")")},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(parse_record(c.line)) << c.name;
    }
    EXPECT_TRUE(parse_record(good));
}

TEST(RankerRecords, ReadingSkipsBadAndOverlongLinesAndKeepsTheRest) {
    const std::string good = record(1, three(900, 0, 800, 0, 700, 0));
    // The lines are a good record, a truncated object (skipped), 3000 x's over the 2048 limit
    // (skipped), a good record, an empty line, and a good record.
    std::string text = good + "\n" + "{\"truncated\n" + std::string(3000, 'x') + "\n" + good +
                       "\n\n" + good;  // the last line has no line feed
    std::istringstream in(text);
    const ReadResult read = read_records(in, 2048);
    EXPECT_EQ(read.picks.size(), 3u);
    EXPECT_EQ(read.skipped, 2u);
    EXPECT_EQ(read.lines, 5u);  // the empty line is not counted
}

TEST(RankerFit, LearnsToRaiseTheComponentThatPicksFollow) {
    // Users keep picking the candidate with recent use over one with a higher frequency.
    std::vector<Pick> picks;
    for (int i = 0; i < 40; ++i) {
        // b always has recent use but a lower base. Even at i = 39, b's sum is 2390 + 600 = 2990,
        // still below a's 3000, so the plain sum never puts b first.
        picks.push_back(*parse_record(record(1, three(3000, 0, 2000 + 10 * i, 600, 100, 0))));
    }
    Weights plain;
    plain.fill(1.0);
    EXPECT_EQ(evaluate(picks, plain).picks_first, 0u);
    const Weights w = fit(picks);
    EXPECT_EQ(evaluate(picks, w).picks_first, picks.size());
    // Index 2 is recent and index 0 is base, so the fit raised recent over base.
    EXPECT_GT(w[2], w[0]);
    EXPECT_EQ(fit(picks), w) << "the fit is deterministic";
    EXPECT_TRUE(valid_weights_json(weights_json(w)));
}

TEST(RankerWeightsFile, ValidatesWhatTheInputMethodWouldLoad) {
    EXPECT_TRUE(valid_weights_json(R"({"weights":[1,1,1,1,1,1,0.5]})"));
    // These are in turn: too few entries, all zero, a negative value, a string, a value above
    // kMaxWeight, a bare array, and an unclosed object.
    const char* invalid[] = {
        R"({"weights":[1,1,1]})",
        R"({"weights":[0,0,0,0,0,0,0]})",
        R"({"weights":[1,1,1,1,1,1,-1]})",
        R"({"weights":[1,1,1,1,1,1,"1"]})",
        R"({"weights":[1,1,1,1,1,1,1e300]})",
        R"([1,1,1,1,1,1,1])",
        R"({"weights":[1,1,1,1,1,1,1])",
    };
    for (const char* text : invalid) EXPECT_FALSE(valid_weights_json(text)) << text;
}

}  // namespace
}  // namespace tavo::ranker
