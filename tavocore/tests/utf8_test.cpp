#include "text/utf8.h"

#include <gtest/gtest.h>

namespace tavo::core::utf8 {
namespace {

TEST(Utf8, Validation) {
    struct Case {
        std::string_view text;
        bool valid;
    };
    const Case cases[] = {
        {"", true},
        {"nihao", true},
        {"你好", true},
        {"\xF0\xAC\xBA\x93", true},   // U+2CE93, outside the basic block
        {"\xC0\xAF", false},          // overlong slash
        {"\xE0\x80\xAF", false},      // overlong
        {"\xED\xA0\x80", false},      // surrogate
        {"\xF4\x90\x80\x80", false},  // above U+10FFFF
        {"\xE4\xBD", false},          // truncated
        {"\x80", false},              // stray continuation
        {"a\xFFz", false},
        // Long ASCII runs around the multi-byte sequences, at every alignment.
        {"{\"text\":\"你好\",\"pinyin\":\"ni hao\"}", true},
        {"abcdefghijklmnop你abcdefgh", true},
        {"abcdefg\x80", false},
        {"abcdefgh\xC0\xAFijklmnop", false},
        {"abcdefghijklmno\xE4\xBD", false},
        {"abcdefghijklmnopqrstuvw\xED\xA0\x80", false},
        // Three-byte sequences with more text after them.
        {"你好abc", true},
        {"\xEF\xBF\xBF\x61", true},
        {"\xE4\xBD\x41\x41", false},      // truncated before ASCII
        {"\xE0\x80\xAF\x61\x61", false},  // overlong
        {"\xED\xA0\x80\x61\x61", false},  // surrogate
        {"\xE4\x80\x80\x80", false},      // a stray continuation after a whole sequence
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::string(c.text)));
        EXPECT_EQ(is_valid(c.text), c.valid);
    }
}

TEST(Utf8, CountsDecodesAndSlicesScalars) {
    std::string_view text = "a你\xF0\xAC\xBA\x93好";
    EXPECT_EQ(char_count(text), 4u);
    EXPECT_EQ(decode(text), (std::vector<char32_t>{U'a', U'你', 0x2CE93, U'好'}));
    EXPECT_EQ(first_char("好的"), U'好');
    EXPECT_EQ(first_char(""), U'\0');
    EXPECT_EQ(slice_chars(text, 1, 2), "你\xF0\xAC\xBA\x93");
    EXPECT_EQ(slice_chars(text, 3, 10), "好");
    EXPECT_EQ(slice_chars(text, 9, 1), "");
    std::string round;
    for (char32_t c : decode(text)) append(round, c);
    EXPECT_EQ(round, text);
}

}  // namespace
}  // namespace tavo::core::utf8
