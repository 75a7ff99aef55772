/*
 * Checks the text formats the core reads and writes: Unicode trimming, guessing a system
 * dictionary's column layout from a header or its first line, parsing system TSV with frequency
 * fallbacks and primary marks, the user dictionary's TSV and JSON, and the plain count file. Each
 * parser's rows or map are compared field by field, and the writers' output is fed back to the
 * parsers to show that a round trip keeps the values.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "lexicon/char_freq.h"
#include "storage/tsv.h"
#include "storage/user_words_json.h"

namespace tavo::core {
namespace {

// U+3000, U+00A0 and U+2003 are stripped from the ends like ASCII space, tab and CR, inner spaces
// stay, and a line of white space alone becomes empty.
TEST(TsvTest, TrimRemovesUnicodeWhiteSpace) {
    EXPECT_EQ(trim_unicode("\u3000 爱情\t\r"), "爱情");
    EXPECT_EQ(trim_unicode("\u00a0a b\u2003"), "a b");
    EXPECT_EQ(trim_unicode(" \r\n"), "");
}

TEST(TsvTest, LayoutFromHeaderOrGuessedFromTheFirstLine) {
    struct Case {
        const char* probe;
        bool header;
        std::size_t word;
        std::size_t reading;
        std::optional<std::size_t> freq;
        std::optional<std::size_t> mark;
    };
    // In the row "爱情\tai qing\t1200" the Han cell, the Latin cell and the digits give word 0,
    // reading 1 and frequency 2. With 1200 moved to the front, the frequency is 0 and the other
    // two shift to 1 and 2. A lone "+" cell is not a number, so the reading is found after it at
    // 2.
    const Case kCases[] = {
        {"simplified\tpinyin\tfreq", true, 0, 1, 2, std::nullopt},
        {" Pinyin \tSIMPLIFIED\tis_primary\tenglish", true, 1, 0, std::nullopt, 2},
        // Only the later of two equal names counts; unknown names do not make a header alone.
        {"pinyin\tenglish\tpinyin", true, 0, 2, std::nullopt, std::nullopt},
        {"simplified\tcolour", false, 0, 1, std::nullopt, std::nullopt},
        {"爱情\tai qing\t1200", false, 0, 1, 2, std::nullopt},
        {"ai qing\t爱情", false, 1, 0, std::nullopt, std::nullopt},
        {"爱情\tai qing\t1200\t1", false, 0, 1, 2, 3},
        // A lone 0 or 1 among few cells is a frequency, among five or more a mark.
        {"字\tzi\t1", false, 0, 1, 2, std::nullopt},
        {"字\tzi\t0\tx\ty", false, 0, 1, std::nullopt, 2},
        {"1200\t爱情\tai qing", false, 1, 2, 0, std::nullopt},
        {"爱\t+\tai", false, 0, 2, std::nullopt, std::nullopt},
        // One sign at most: +-5 is no number, so the 1 before it is the frequency.
        {"爱\tai\t1\t+-5", false, 0, 1, 2, std::nullopt},
        {"Ai\t爱", false, 0, 1, std::nullopt, std::nullopt},
        {"爱情", false, 0, 1, std::nullopt, std::nullopt},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.probe);
        // header starts as the opposite of the expected value, so the check below fails unless
        // detect_tavodict_layout sets its out-parameter.
        bool header = !c.header;
        const TavoDictLayout layout = detect_tavodict_layout(c.probe, header);
        EXPECT_EQ(header, c.header);
        EXPECT_EQ(layout.word, c.word);
        EXPECT_EQ(layout.reading, c.reading);
        EXPECT_EQ(layout.freq, c.freq);
        EXPECT_EQ(layout.mark, c.mark);
    }
}

TEST(TsvTest, SystemTextWithCommentedHeader) {
    // The comment line and the blank line are passed over, and the header maps the columns in its
    // own order. The one-cell row and the row with an empty first cell are dropped, leaving four
    // rows.
    const auto rows = parse_tavodict_tsv(
        "# exported words\n"
        "\n"
        "pinyin\tfreq\tsimplified\n"
        "ai qing\t1200\t爱情\r\n"
        "xing\t0\t行\n"
        "hang\t-5\t行\n"
        "only-one-cell\n"
        "\tni hao\t300\n"
        "yin hang\t+40\t银行\n");
    ASSERT_EQ(rows.size(), 4u);
    // The trailing "\r" of the CRLF line is not left on the last cell.
    EXPECT_EQ(rows[0].simplified, "爱情");
    EXPECT_EQ(rows[0].pinyin, "ai qing");
    EXPECT_EQ(rows[0].freq, 1200);
    EXPECT_TRUE(rows[0].is_primary);
    // Frequencies 0 and -5 take the estimate; the mark follows the character's primary reading.
    EXPECT_EQ(rows[1].freq, compute_freq("行"));
    EXPECT_TRUE(rows[1].is_primary);
    EXPECT_EQ(rows[2].freq, compute_freq("行"));
    EXPECT_FALSE(rows[2].is_primary);
    // "+40" reads as 40, so a single leading plus is accepted.
    EXPECT_EQ(rows[3].freq, 40);
    EXPECT_TRUE(rows[3].is_primary);
}

TEST(TsvTest, SystemTextMarks) {
    // The whole reading is compared, so a word led by a polyphone with another reading is 0.
    auto guessed = parse_tavodict_tsv("行人\txing ren\t900\n行\thang\t900");
    ASSERT_EQ(guessed.size(), 2u);
    EXPECT_FALSE(guessed[0].is_primary);
    EXPECT_FALSE(guessed[1].is_primary);

    // With an is_primary column, only a literal 0 clears the mark. 7 and "abc" count as set, and a
    // row missing the cell is marked primary.
    auto marked = parse_tavodict_tsv(
        "simplified\tpinyin\tfreq\tis_primary\n"
        "一\tyi\t10\t0\n"
        "二\ter\t10\t7\n"
        "三\tsan\t10\tabc\n"
        "四\tsi\t10\n");
    ASSERT_EQ(marked.size(), 4u);
    EXPECT_FALSE(marked[0].is_primary);
    EXPECT_TRUE(marked[1].is_primary);
    EXPECT_TRUE(marked[2].is_primary);
    EXPECT_TRUE(marked[3].is_primary);
}

TEST(TsvTest, ExportLinesRoundTripThroughTheGuesser) {
    std::string text;
    // The writer puts tabs between cells and newlines between lines, with none after the last
    // line.
    append_tavodict_tsv_line(text, "爱情", "ai qing", 1200, 1);
    append_tavodict_tsv_line(text, "行", "hang", 800, 0);
    EXPECT_EQ(text, "爱情\tai qing\t1200\t1\n行\thang\t800\t0");
    // Read back without a header, the fourth cell of 0 or 1 is taken as the mark, so 行 stays not
    // primary.
    const auto rows = parse_tavodict_tsv(text);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1].simplified, "行");
    EXPECT_EQ(rows[1].freq, 800);
    EXPECT_FALSE(rows[1].is_primary);
}

TEST(TsvTest, UserDictionaryCounts) {
    struct Case {
        const char* line;
        std::uint32_t count;
    };
    // A missing, non-numeric, bare-sign, negative or too-large count (4294967296 is one past the
    // 32-bit maximum) falls back to 1. Only 0 or a number with an optional plus is taken as given.
    const Case kCases[] = {
        {"中文\tzhong wen\t2", 2},   {"中文\tzhong wen", 1},
        {"中文\tzhong wen\tabc", 1}, {"中文\tzhong wen\t0", 0},
        {"中文\tzhong wen\t+7", 7},  {"中文\tzhong wen\t-", 1},
        {"中文\tzhong wen\t-3", 1},  {"中文\tzhong wen\t4294967296", 1},
        {"中文\tzhong wen\t\r", 1},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.line);
        const auto rows = parse_user_dict_tsv(c.line);
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0].text, "中文");
        EXPECT_EQ(rows[0].pinyin, "zhong wen");
        EXPECT_EQ(rows[0].user_freq, c.count);
    }
    // A line with only a word cell, and blank or white-space lines, give no row.
    EXPECT_TRUE(parse_user_dict_tsv("中文\n\n  \n").empty());
    const std::vector<UserWordRow> words = {{"你好", "ni hao", 3}, {"世界", "", 1}};
    // Unlike the system writer, every line ends with a newline, and an empty reading leaves an
    // empty cell.
    EXPECT_EQ(format_user_dict_tsv(words), "你好\tni hao\t3\n世界\t\t1\n");
    EXPECT_EQ(format_user_dict_tsv({}), "");
}

TEST(TsvTest, UserWordsJson) {
    // Objects missing text or pinyin and the bare 5 give no row. The escaped quote is decoded,
    // "+9" as a string reads as 9, and a negative or missing freq becomes 1 while 0 is kept.
    auto rows = parse_user_words_json(
        R"( [{"text":"你好","pinyin":"ni hao","freq":3},)"
        R"( {"text":"没有读音"}, {"pinyin":"mei you"},)"
        R"( {"text":"引号\"里","pinyin":"yin hao li","freq":"+9"},)"
        R"( {"text":"负数","pinyin":"fu shu","freq":-2}, {"text":"缺省","pinyin":"que sheng"},)"
        R"( {"text":"零","pinyin":"ling","freq":0}, 5] )");
    ASSERT_TRUE(rows.has_value());
    ASSERT_EQ(rows->size(), 5u);
    EXPECT_EQ((*rows)[0].text, "你好");
    EXPECT_EQ((*rows)[0].user_freq, 3u);
    EXPECT_EQ((*rows)[1].text, "引号\"里");
    EXPECT_EQ((*rows)[1].user_freq, 9u);
    EXPECT_EQ((*rows)[2].user_freq, 1u);
    EXPECT_EQ((*rows)[3].user_freq, 1u);
    EXPECT_EQ((*rows)[4].user_freq, 0u);

    ASSERT_TRUE(parse_user_words_json(" [ ] ").has_value());
    EXPECT_TRUE(parse_user_words_json("[]")->empty());
    // Anything but a top-level array gives nullopt rather than an empty list: empty input, a lone
    // object, leading text, truncation or null.
    for (const char* text : {"", "{\"text\":\"你好\"}", "x[]", "[{\"text\":", "null"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(parse_user_words_json(text).has_value());
    }
}

TEST(TsvTest, CountsText) {
    // Lines without a tab, with an empty key, with a non-numeric count or with 0 are dropped.
    // Cells are trimmed and a third cell is ignored. A later line for the same key replaces the
    // count, so 你好 ends at 6, not 9.
    const CountMap counts = parse_counts_text(
        "你好\t3\n"
        "no tab here\n"
        "零\t0\n"
        "\t5\n"
        "坏\tabc\n"
        " 世界 \t +4 \textra\n"
        "你好\t6\r\n");
    EXPECT_EQ(counts, (CountMap{{"世界", 4}, {"你好", 6}}));
    // The output follows the map's order, one line per key, each ending in a newline.
    EXPECT_EQ(format_counts_text(counts), "世界\t4\n你好\t6\n");
    EXPECT_EQ(format_counts_text({}), "");
}

}  // namespace
}  // namespace tavo::core
