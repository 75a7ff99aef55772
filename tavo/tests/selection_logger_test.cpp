/*
 * Checks the selection log, which holds one JSON object per line. The tests cover the exact field
 * order and escaping, how many candidates a record keeps, the size cap that trims the oldest whole
 * records, and the cases where nothing is written. Each test uses a SelectionLogger whose clock
 * reads a fake event loop, so "ts" is fixed, and it writes into a fresh temporary folder. record()
 * returns the line as text, so the count and escaping tests parse it without touching the file.
 * log() appends that line to the file.
 */
#include "core/selection_logger.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>

#include "platform/fakes/fake_event_loop.h"
#include "tests/test_support.h"

namespace tavo::fe {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;
using test::TempFolder;

// Builds count candidates "词0", "词1" and so on, with frequencies falling from 100 and pinyin "ci",
// and leaves both flags at their defaults.
std::vector<CandidateBrief> numbered(int count) {
    std::vector<CandidateBrief> candidates;
    for (int i = 0; i < count; ++i) candidates.push_back({"词" + std::to_string(i), 100 - i, "ci"});
    return candidates;
}

class SelectionLoggerTest : public ::testing::Test {
  protected:
    fs::path file() const { return folder.path() / "logs" / "selections.jsonl"; }

    // Members initialise in declaration order, so the folder and the loop exist before the logger
    // that takes the folder's path and a clock reading the loop.
    TempFolder folder;
    FakeEventLoop loop{1733875200.75};
    SelectionLogger logger{folder.path() / "logs", [this] { return loop.now(); }};
};

TEST_F(SelectionLoggerTest, WritesTheRecordExactly) {
    std::vector<CandidateBrief> candidates = {
        {"你好", 1200, "ni hao", true, false},
        {"你", 900, "ni", false, false},
        {"你号", 10, "ni hao", false, true},
    };
    // An empty features string is written as an empty array and an empty context as [], and the
    // clock's fractional second is dropped from "ts". A flag that is false is left out of the
    // candidate.
    logger.log("nihap", candidates, 0, "", {});
    // A non-empty features string is copied into the record as raw JSON, and picked_text is the
    // text at the picked index.
    logger.log("nihao", candidates, 2, R"([{"text":"你号","features":{"base":1}}])", {"上", "文"});
    EXPECT_EQ(
        test::readFile(file()),
        R"({"ts":1733875200,"input":"nihap","picked":0,"picked_text":"你好","context":[],)"
        R"("candidates":[{"text":"你好","freq":1200,"pinyin":"ni hao","is_correction":true},)"
        R"({"text":"你","freq":900,"pinyin":"ni"},{"text":"你号","freq":10,"pinyin":"ni hao",)"
        R"("is_sentence":true}],"features":[]})"
        "\n"
        R"({"ts":1733875200,"input":"nihao","picked":2,"picked_text":"你号","context":["上","文"],)"
        R"("candidates":[{"text":"你好","freq":1200,"pinyin":"ni hao","is_correction":true},)"
        R"({"text":"你","freq":900,"pinyin":"ni"},{"text":"你号","freq":10,"pinyin":"ni hao",)"
        R"("is_sentence":true}],"features":[{"text":"你号","features":{"base":1}}]})"
        "\n");
}

TEST_F(SelectionLoggerTest, RecordsTwentyCandidatesOrAsManyAsReachThePick) {
    struct Case {
        int total;
        std::size_t picked;
        std::size_t recorded;
    };
    // The kept count is the larger of twenty and the pick plus one, limited by the total: a pick
    // of 25 among 40 keeps 26, a pick of 3 keeps 20, and a list of 7 keeps all 7.
    const Case cases[] = {{40, 25, 26}, {40, 3, 20},  {40, 18, 20}, {40, 19, 20},
                          {40, 20, 21}, {40, 39, 40}, {7, 5, 7},    {20, 19, 20}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.total) + "/" + std::to_string(c.picked));
        json record = json::parse(logger.record("ci", numbered(c.total), c.picked, "", {}));
        EXPECT_EQ(record.at("candidates").size(), c.recorded);
        EXPECT_EQ(record.at("picked_text"), "词" + std::to_string(c.picked));
    }
}

TEST_F(SelectionLoggerTest, EscapesOnlyWhatTheFormatEscapesAndKeepsTheLastTenContextTexts) {
    std::vector<CandidateBrief> candidates = {{"say \"hi\"\\\n\r\t\x01", 1, "x"}};
    std::vector<std::string> context;
    for (int i = 0; i < 12; ++i) context.push_back("c" + std::to_string(i));
    std::string record = logger.record("a\"b", candidates, 0, "", context);
    // Quote, backslash, newline, carriage return and tab come out escaped, while the byte 0x01
    // stays in the record as it was.
    EXPECT_NE(record.find(R"("picked_text":"say \"hi\"\\\n\r\t)"
                          "\x01"
                          R"(")"),
              std::string::npos);
    EXPECT_NE(record.find(R"("input":"a\"b")"), std::string::npos);
    // Of the twelve context texts c0 to c11, only the last ten remain.
    EXPECT_NE(record.find(R"("context":["c2","c3","c4","c5","c6","c7","c8","c9","c10","c11"])"),
              std::string::npos);
}

TEST_F(SelectionLoggerTest, TheFileStopsAtItsCapKeepingTheNewestWholeRecords) {
    constexpr std::uintmax_t kCap = 4000;
    // No recording switch and a cap of 4000 bytes.
    SelectionLogger capped(
        folder.path() / "logs", [this] { return loop.now(); }, {}, kCap);
    std::vector<std::string> written;
    for (int i = 0; i < 200; ++i) {
        // Records of varied length, so that the cut falls anywhere in one.
        std::string input =
            "pick" + std::to_string(i) + std::string(static_cast<std::size_t>(i % 37), 'a');
        capped.log(input, numbered(1 + i % 5), 0, "", {});
        written.push_back(input);
        // The file must stay at or under the cap after every record, not only at the end.
        ASSERT_LE(fs::file_size(file()), kCap) << "after record " << i;
    }
    std::vector<std::string> kept;
    for (const std::string& line : test::readLines(file())) {
        // Parsing without exceptions turns a cut-off line into a failed assertion that names that
        // line.
        json record = json::parse(line, nullptr, false);
        ASSERT_TRUE(record.is_object()) << line;
        kept.push_back(record.at("input").get<std::string>());
    }
    // The newest ones, in order, with none missing in between.
    ASSERT_FALSE(kept.empty());
    // Trimming leaves more than half the cap, so a cut does not empty the file.
    EXPECT_GT(test::readFile(file()).size(), kCap / 2);
    // Comparing from the back checks that the kept inputs are exactly the newest ones written, in
    // order and with no gap.
    EXPECT_TRUE(std::equal(kept.rbegin(), kept.rend(), written.rbegin()));
    // Only the owner may read and write the log.
    EXPECT_EQ(test::modeOf(file()), 0600);
}

TEST_F(SelectionLoggerTest, ARecordThatDoesNotFitIsLeftOutWhole) {
    logger.log("first", numbered(3), 0, "", {});
    const auto size = fs::file_size(file());
    // The limit is the current size plus 100 bytes, and the second record's input alone is 500
    // characters, so it cannot fit. The next log must still follow "first" with no partial line
    // between them.
    ASSERT_TRUE(test::runWithFileSizeLimit(
        size + 100, [&] { logger.log(std::string(500, 'a'), numbered(20), 0, "", {}); }));
    logger.log("third", numbered(3), 1, "", {});
    std::vector<std::string> inputs;
    for (const std::string& line : test::readLines(file())) {
        json record = json::parse(line, nullptr, false);
        ASSERT_TRUE(record.is_object()) << line;
        inputs.push_back(record.at("input").get<std::string>());
    }
    EXPECT_EQ(inputs, (std::vector<std::string>{"first", "third"}));
}

TEST_F(SelectionLoggerTest, NothingIsRecordedWhileTheRecordingOfTypedTextIsOff) {
    bool recording = false;
    SelectionLogger switched(
        folder.path() / "logs", [this] { return loop.now(); }, [&] { return recording; });
    switched.log("mimaa", numbered(3), 1, "", {});
    // While recording is off, not even the file is created.
    EXPECT_FALSE(fs::exists(file()));
    recording = true;
    switched.log("nihao", numbered(3), 1, "", {});
    recording = false;
    switched.log("mimab", numbered(3), 1, "", {});
    std::vector<std::string> lines = test::readLines(file());
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("\"input\":\"nihao\""), std::string::npos);
}

TEST_F(SelectionLoggerTest, WritesNothingForAnEmptyListABadPickOrWhenDisabled) {
    // An empty candidate list, then a pick equal to the list size, which is one past the last
    // index.
    logger.log("ni", {}, 0, "", {});
    logger.log("ni", numbered(3), 3, "", {});
    // enabled is a public field checked on each call.
    logger.enabled = false;
    logger.log("ni", numbered(3), 0, "", {});
    EXPECT_FALSE(fs::exists(file()));
    logger.enabled = true;
    logger.log("ni", numbered(3), 2, "", {});
    EXPECT_EQ(test::readLines(file()).size(), 1u);
}

}  // namespace
}  // namespace tavo::fe
