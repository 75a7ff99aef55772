/*
 * Estimates how common characters and words are, and decides which reading of a polyphonic
 * character is primary. char_freq answers from an index built once on first use: a dense table
 * over U+4E00 to U+9FFF plus a sorted list for characters outside that range. Both are filled by
 * searched_char_freq, which prefers the ranked character table and then the three tiers. If a
 * value cannot fit the dense table, char_freq searches on every call instead. compute_freq uses
 * the common-word table when the word is listed there, and otherwise combines character
 * frequencies by word length.
 */
#include "lexicon/char_freq.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <vector>

#include "lexicon/char_tables.h"
#include "text/utf8.h"

namespace tavo::core {
namespace {

struct PrimaryReading {
    char32_t ch;
    std::string_view reading;
};

// The reading that counts as primary for common polyphonic characters.
constexpr std::array<PrimaryReading, 104> kPrimaryReadings{{
    {U'的', "de"},    {U'地', "di"},    {U'得', "de"},    {U'了', "le"},     {U'着', "zhe"},
    {U'么', "me"},    {U'吧', "ba"},    {U'呢', "ne"},    {U'和', "he"},     {U'都', "dou"},
    {U'说', "shuo"},  {U'会', "hui"},   {U'没', "mei"},   {U'这', "zhe"},    {U'那', "na"},
    {U'大', "da"},    {U'还', "hai"},   {U'给', "gei"},   {U'什', "shen"},   {U'无', "wu"},
    {U'见', "jian"},  {U'行', "xing"},  {U'长', "chang"}, {U'合', "he"},     {U'系', "xi"},
    {U'解', "jie"},   {U'提', "ti"},    {U'度', "du"},    {U'区', "qu"},     {U'将', "jiang"},
    {U'强', "qiang"}, {U'南', "nan"},   {U'车', "che"},   {U'校', "xiao"},   {U'食', "shi"},
    {U'红', "hong"},  {U'绿', "lv"},    {U'色', "se"},    {U'乐', "le"},     {U'句', "ju"},
    {U'重', "zhong"}, {U'调', "diao"},  {U'觉', "jue"},   {U'查', "cha"},    {U'数', "shu"},
    {U'奇', "qi"},    {U'识', "shi"},   {U'读', "du"},    {U'听', "ting"},   {U'角', "jiao"},
    {U'藏', "cang"},  {U'落', "luo"},   {U'模', "mu"},    {U'差', "cha"},    {U'参', "can"},
    {U'称', "cheng"}, {U'卡', "ka"},    {U'曾', "zeng"},  {U'佛', "fo"},     {U'传', "chuan"},
    {U'便', "bian"},  {U'假', "jia"},   {U'似', "si"},    {U'佃', "dian"},   {U'价', "jia"},
    {U'亲', "qin"},   {U'儿', "er"},    {U'女', "nv"},    {U'骑', "qi"},     {U'若', "ruo"},
    {U'否', "fou"},   {U'哦', "o"},     {U'吓', "xia"},   {U'六', "liu"},    {U'俩', "lia"},
    {U'陆', "lu"},    {U'汤', "tang"},  {U'匙', "shi"},   {U'万', "wan"},    {U'谁', "shui"},
    {U'页', "ye"},    {U'柜', "gui"},   {U'追', "zhui"},  {U'拽', "zhuai"},  {U'血', "xue"},
    {U'壳', "ke"},    {U'削', "xiao"},  {U'露', "lu"},    {U'劲', "jin"},    {U'泊', "bo"},
    {U'脉', "mai"},   {U'佣', "yong"},  {U'冠', "guan"},  {U'创', "chuang"}, {U'载', "zai"},
    {U'乘', "cheng"}, {U'累', "lei"},   {U'晕', "yun"},   {U'殷', "yin"},    {U'朝', "chao"},
    {U'蔓', "man"},   {U'巷', "xiang"}, {U'帖', "tie"},   {U'塞', "sai"},
}};

// The ranked table reduced to one (character, largest frequency) pair per character, sorted for
// binary search: char_freq breaks ties inside candidate sorts, so it must not scan 736 pairs.
const std::vector<char_tables::RankedChar>& ranked_index() {
    // Sorting by character, with the highest freq first within a character, lets unique keep each
    // character's largest freq. For example, the pairs (X, 300) and (X, 900) leave (X, 900).
    static const std::vector<char_tables::RankedChar> index = [] {
        std::vector<char_tables::RankedChar> v(char_tables::kRankedChars.begin(),
                                               char_tables::kRankedChars.end());
        std::sort(v.begin(), v.end(), [](const auto& a, const auto& b) {
            return a.ch != b.ch ? a.ch < b.ch : a.freq > b.freq;
        });
        v.erase(std::unique(v.begin(), v.end(),
                            [](const auto& a, const auto& b) { return a.ch == b.ch; }),
                v.end());
        return v;
    }();
    return index;
}

// binary_search requires each tier table to be sorted in ascending order.
bool in_tier(std::span<const char32_t> tier, char32_t c) {
    return std::binary_search(tier.begin(), tier.end(), c);
}

// A ranked entry wins over the tiers. The tiers give the fixed values 1000, 700 and 500, checked
// in that order. A character in none of them gets no value.
std::optional<std::uint32_t> searched_char_freq(char32_t c) {
    const auto& index = ranked_index();
    auto it = std::lower_bound(index.begin(), index.end(), c,
                               [](const auto& entry, char32_t key) { return entry.ch < key; });
    if (it != index.end() && it->ch == c) return it->freq;
    if (in_tier(char_tables::kTier1, c)) return 1000;
    if (in_tier(char_tables::kTier2, c)) return 700;
    if (in_tier(char_tables::kTier3, c)) return 500;
    return std::nullopt;
}

// Candidate sorts ask for every single character they compare, so the unified ideographs, where
// all the ranked characters are, get a table read instead of four binary searches, and the rest
// (the extension blocks, where candidates often fall) one search of the few that have a value.
constexpr char32_t kTableFirst = 0x4E00;
constexpr char32_t kTableEnd = 0xA000;
// 0xFFFF marks an empty slot, so a real frequency of 0xFFFF or more cannot be held in the table.
constexpr std::uint16_t kAbsent = 0xFFFF;

struct CharFreqIndex {
    std::vector<std::uint16_t> ideographs;                    // by c - kTableFirst
    std::vector<std::pair<char32_t, std::uint32_t>> outside;  // sorted by character
};

std::optional<CharFreqIndex> build_index() {
    CharFreqIndex index;
    index.ideographs.assign(kTableEnd - kTableFirst, kAbsent);
    for (char32_t c = kTableFirst; c < kTableEnd; ++c) {
        const auto freq = searched_char_freq(c);
        // A single ideograph whose frequency reaches kAbsent abandons the whole index, and
        // char_freq then falls back to searching on every call.
        if (freq && *freq >= kAbsent) return std::nullopt;
        if (freq) index.ideographs[c - kTableFirst] = static_cast<std::uint16_t>(*freq);
    }
    // Characters outside the table range are gathered from both the ranked table and the tiers. A
    // character found in several sources yields the same pair each time, and unique removes those
    // duplicates.
    const auto add_outside = [&](char32_t c) {
        if (c >= kTableFirst && c < kTableEnd) return;
        if (const auto freq = searched_char_freq(c)) index.outside.emplace_back(c, *freq);
    };
    for (const auto& entry : char_tables::kRankedChars) add_outside(entry.ch);
    for (const auto tier : {char_tables::kTier1, char_tables::kTier2, char_tables::kTier3}) {
        for (char32_t c : tier) add_outside(c);
    }
    std::sort(index.outside.begin(), index.outside.end());
    index.outside.erase(std::unique(index.outside.begin(), index.outside.end()),
                        index.outside.end());
    return index;
}

}  // namespace

std::optional<std::uint32_t> char_freq(char32_t c) {
    // Built on the first call; the language guarantees that static initialisation runs once. An
    // empty index means every call searches.
    static const std::optional<CharFreqIndex> index = build_index();
    if (!index) return searched_char_freq(c);
    if (c >= kTableFirst && c < kTableEnd) {
        const std::uint16_t freq = index->ideographs[c - kTableFirst];
        if (freq == kAbsent) return std::nullopt;
        return freq;
    }
    // Pairs order by character first, so searching with freq 0 lands on the character's pair
    // whenever it has one.
    const auto it = std::lower_bound(index->outside.begin(), index->outside.end(),
                                     std::pair{c, std::uint32_t{0}});
    if (it != index->outside.end() && it->first == c) return it->second;
    return std::nullopt;
}

std::optional<std::uint32_t> word_freq(std::string_view word) {
    // A linear scan in which the first matching entry wins.
    for (const auto& entry : char_tables::kCommonWords) {
        if (word == entry.word) return entry.freq;
    }
    return std::nullopt;
}

std::uint32_t compute_freq(std::string_view word) {
    constexpr std::uint64_t kCap = 10000;
    if (auto known = word_freq(word))
        return static_cast<std::uint32_t>(std::min<std::uint64_t>(*known, kCap));

    // An unlisted word is scored from its characters. A character with no frequency counts as 50,
    // or as 30 in words of four or more characters.
    const std::vector<char32_t> chars = utf8::decode(word);
    const std::uint64_t n = chars.size();
    const std::uint64_t absent = n >= 4 ? 30 : 50;
    std::uint64_t sum = 0;
    for (char32_t c : chars) sum += char_freq(c).value_or(absent);

    std::uint64_t freq = 0;  // an empty word is outside the contract; it must not divide by zero
    // Examples: a tier-1 character (1000) plus an unknown one gives (1000 + 50) / 6 + 200 = 375.
    // Three tier-3 characters give 1500 / 12 + 300 = 425. Four unknown characters give 120 / 4 / 5
    // + 400 = 406. A single character keeps its own frequency, capped at 10,000.
    if (n == 1) {
        freq = sum;
    } else if (n == 2) {
        freq = sum / 6 + 200;
    } else if (n == 3) {
        freq = sum / 12 + 300;
    } else if (n >= 4) {
        freq = sum / n / 5 + 400;
    }
    return static_cast<std::uint32_t>(std::min(freq, kCap));
}

// The first table entry for the character decides. A character not in the table has every reading
// count as primary.
bool is_primary_reading(char32_t c, std::string_view reading) {
    for (const auto& entry : kPrimaryReadings) {
        if (entry.ch == c) return reading == entry.reading;
    }
    return true;
}

}  // namespace tavo::core
