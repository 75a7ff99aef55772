/*
 * Maps one typed ASCII punctuation character to the Chinese text to insert. Straight quotes
 * alternate between opening and closing curly forms through two flags kept on the object, and
 * every other mark is looked up in a fixed table, so a character not listed gives no result.
 */
#include "core/punctuation_map.h"

#include <string_view>
#include <utility>

namespace tavo::fe {

namespace {

// Searched in order, one entry at a time; a few entries insert two characters, as the caret and
// underscore do.
constexpr std::pair<char32_t, std::string_view> kMapping[] = {
    {U',', "，"}, {U'.', "。"}, {U'!', "！"},  {U'?', "？"}, {U';', "；"}, {U':', "："},
    {U'(', "（"}, {U')', "）"}, {U'[', "【"},  {U']', "】"}, {U'{', "｛"}, {U'}', "｝"},
    {U'<', "《"}, {U'>', "》"}, {U'\\', "、"}, {U'/', "／"}, {U'~', "～"}, {U'$', "￥"},
    {U'^', "……"}, {U'_', "——"}, {U'`', "·"},   {U'@', "＠"}, {U'#', "＃"}, {U'%', "％"},
    {U'&', "＆"}, {U'*', "＊"}, {U'=', "＝"},  {U'+', "＋"}, {U'-', "－"}, {U'|', "｜"},
};

}  // namespace

std::optional<std::string> PunctuationMap::convert(char32_t c) {
    if (c == U'"') {
        // std::exchange returns the old flag and stores its opposite, so three double quotes in a
        // row give opening, closing, opening.
        bool opens = std::exchange(doubleQuoteOpens_, !doubleQuoteOpens_);
        return opens ? "\u201C" : "\u201D";
    }
    if (c == U'\'') {
        bool opens = std::exchange(singleQuoteOpens_, !singleQuoteOpens_);
        return opens ? "\u2018" : "\u2019";
    }
    for (const auto& [typed, inserted] : kMapping) {
        if (typed == c) return std::string(inserted);
    }
    return std::nullopt;
}

}  // namespace tavo::fe
