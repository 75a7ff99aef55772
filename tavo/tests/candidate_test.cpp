/*
 * Pins down two parts of candidate handling: parseCandidateJSON, which turns the engine's JSON
 * array into Candidate values, and CandidateNavigator::pageDownTarget, which picks the page a
 * page-down turns to. The parser keeps a member only when its JSON type matches. It skips elements
 * that lack a string text, and it yields nothing for input that is not one complete array.
 */
#include "core/candidate.h"

#include <gtest/gtest.h>

namespace tavo::fe {
namespace {

TEST(ParseCandidateJSON, ReadsWhatTheEngineWrites) {
    auto list = parseCandidateJSON(
        R"([{"text":"知道了","freq":1400,"pinyin":"zhi dao le"},)"
        R"({"text":"只到","freq":3,"pinyin":"zhi dao","is_correction":true},)"
        R"({"text":"你好世界","freq":0,"pinyin":"ni hao shi jie","is_sentence":true,"is_guess":true}])");
    ASSERT_EQ(list.size(), 3u);
    // Candidate's aggregate order is text, freq, pinyin, then the is_correction, is_sentence and
    // is_guess flags, as the second and third entries show with their set members.
    EXPECT_EQ(list[0], (Candidate{"知道了", 1400, "zhi dao le", false, false, false}));
    EXPECT_EQ(list[1], (Candidate{"只到", 3, "zhi dao", true, false, false}));
    EXPECT_EQ(list[2], (Candidate{"你好世界", 0, "ni hao shi jie", false, true, true}));
}

// Commas, colons, braces and escaped quotes inside strings are text, not structure.
TEST(ParseCandidateJSON, KeepsPunctuationInsideTexts) {
    auto list = parseCandidateJSON(
        R"([{"text":"a,b:c},{\"d\\","freq":7,"pinyin":"x:y, z"},{"text":"，：","freq":1,"pinyin":""}])");
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].text, "a,b:c},{\"d\\");
    EXPECT_EQ(list[0].pinyin, "x:y, z");
    EXPECT_EQ(list[0].freq, 7);
    EXPECT_EQ(list[1].text, "，：");
}

TEST(ParseCandidateJSON, MissingOrMistypedMembersKeepTheirDefaults) {
    struct Case {
        const char* json;
        Candidate expected;
    };
    // A member of the wrong JSON type is ignored, not converted: "12", 1.5 and the huge integer
    // all leave freq at 0, while -4 is kept. Unknown members such as "other" are skipped.
    const Case cases[] = {
        {R"([{"text":"好"}])", {"好", 0, "", false, false, false}},
        {R"([{"text":"好","freq":"12"}])", {"好", 0, "", false, false, false}},
        {R"([{"text":"好","freq":1.5}])", {"好", 0, "", false, false, false}},
        {R"([{"text":"好","freq":-4}])", {"好", -4, "", false, false, false}},
        {R"([{"text":"好","freq":18446744073709551615}])", {"好", 0, "", false, false, false}},
        {R"([{"text":"好","pinyin":5}])", {"好", 0, "", false, false, false}},
        {R"([{"text":"好","is_guess":false}])", {"好", 0, "", false, false, false}},
        {R"([{"text":"好","is_guess":"true","is_sentence":1}])",
         {"好", 0, "", false, false, false}},
        {R"([{"text":"好","is_correction":true,"other":[1,2]}])",
         {"好", 0, "", true, false, false}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        auto list = parseCandidateJSON(c.json);
        ASSERT_EQ(list.size(), 1u);
        EXPECT_EQ(list[0], c.expected);
    }
}

TEST(ParseCandidateJSON, DropsWhatIsNotACandidate) {
    struct Case {
        const char* json;
        std::size_t size;
    };
    // Elements without a string text are skipped one by one, so a list with some good entries
    // still yields those, and an empty text still counts as a candidate.
    const Case cases[] = {
        {"", 0},
        {"[]", 0},
        {"  [ ]  ", 0},
        {"not json", 0},
        {R"([{"text":"好"})", 0},  // cut off: nothing is guessed from half a list
        {R"({"text":"好"})", 0},
        {R"([{"freq":3,"pinyin":"hao"},{"text":"好"}])", 1},
        {R"([{"text":null},{"text":7},"好",3,{"text":"好"}])", 1},
        {R"([{"text":""}])", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        EXPECT_EQ(parseCandidateJSON(c.json).size(), c.size);
    }
}

TEST(CandidateNavigator, PageDownTarget) {
    struct Case {
        int page, count, size;
        std::optional<int> target;
    };
    // With 46 candidates and 9 per page there are pages 0 to 5, so page 4 turns to 5 and page 5
    // has none. A count that fits the current page, 9 of 9, likewise yields nothing.
    const Case cases[] = {
        {0, 10, 9, 1},           {0, 9, 9, std::nullopt},  {1, 10, 9, std::nullopt},
        {0, 0, 9, std::nullopt}, {0, 1, 9, std::nullopt},  {2, 46, 9, 3},
        {4, 46, 9, 5},           {5, 46, 9, std::nullopt}, {0, 46, 45, 1},
        {0, 5, 0, std::nullopt},  // no page size: nothing to turn to, no division by zero
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.page << " " << c.count << " " << c.size);
        EXPECT_EQ(CandidateNavigator::pageDownTarget(c.page, c.count, c.size), c.target);
    }
}

}  // namespace
}  // namespace tavo::fe
