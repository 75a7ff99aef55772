/*
 * Parses a tab-separated class table: one C line lists the tags, S and T lines set link values
 * given in hundredths, and W lines list each tag's words. After kStart, each tag has two classes,
 * one per shape, so links_ is a classes_ by classes_ matrix. Words go into a flat slot table sized
 * once after every W line is counted, each slot pointing back into text_, and class_of maps a word
 * to its tag or to the default tag.
 */
#include "lexicon/word_classes.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <functional>
#include <limits>
#include <utility>

namespace tavo::core {
namespace {

// The tag every word the table does not name has: the table leaves out the commonest tag's words.
constexpr std::string_view kDefaultTag = "n";

// Always returns at least one piece, so f[0] below exists: "" gives one empty piece and "a\t\tb"
// gives a, an empty piece, and b.
std::vector<std::string_view> split(std::string_view line, char sep) {
    std::vector<std::string_view> out;
    std::size_t start = 0;
    for (std::size_t pos; (pos = line.find(sep, start)) != std::string_view::npos;
         start = pos + 1) {
        out.push_back(line.substr(start, pos - start));
    }
    out.push_back(line.substr(start));
    return out;
}

// At most this share of the slots is used; linear probing stays short below it.
constexpr std::size_t kLoadPercent = 80;

std::uint64_t hash_of(std::string_view word) {
    return std::hash<std::string_view>{}(word);
}

// Fails unless all of text is one integer: "12x", "" and "+5" fail.
bool parse_int(std::string_view text, long& value) {
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() && end == text.data() + text.size();
}

}  // namespace

WordClasses::WordClasses(std::string_view text) : text_(text) {
    std::vector<std::string_view> tags;
    const auto tag_index = [&](std::string_view tag) -> std::size_t {
        const auto it = std::find(tags.begin(), tags.end(), tag);
        return it == tags.end() ? tags.size() : static_cast<std::size_t>(it - tags.begin());
    };
    const auto shape_of = [](std::string_view s) -> std::size_t { return s == "1" ? 1 : 2; };
    // The word lists, kept until their words are counted, so that the table is sized once.
    std::vector<std::pair<std::size_t, std::string_view>> word_lists;
    for (std::size_t start = 0; start < text.size();) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        const std::vector<std::string_view> f = split(text.substr(start, end - start), '\t');
        start = end + 1;
        // Only the first C line sets the tags; a later one matches no branch and is ignored. Three
        // tags give 7 classes and a 49-float matrix.
        if (f[0] == "C" && f.size() == 2 && tags.empty()) {
            tags = split(f[1], ' ');
            classes_ = 1 + 2 * tags.size();
            links_.assign(classes_ * classes_, kUnseen);
            default_tag_ = tag_index(kDefaultTag);
            if (default_tag_ == tags.size()) default_tag_ = 0;
            continue;
        }
        if (tags.empty()) continue;
        long value = 0;
        if (f[0] == "S" && f.size() == 4 && parse_int(f[3], value)) {
            const std::size_t t = tag_index(f[1]);
            // A value of -35 is stored as -0.35 in row kStart, the link from before the first word
            // to that class.
            if (t < tags.size()) links_[make(t, shape_of(f[2]))] = static_cast<float>(value) / 100;
        } else if (f[0] == "T" && f.size() == 6 && parse_int(f[5], value)) {
            const std::size_t t1 = tag_index(f[1]);
            const std::size_t t2 = tag_index(f[3]);
            if (t1 < tags.size() && t2 < tags.size()) {
                // The row is the first class and the column the second: with tags "n v", v of
                // several characters then n of one is make(1, 2) * 5 + make(0, 1) = 4 * 5 + 1 =
                // 21.
                links_[make(t1, shape_of(f[2])) * classes_ + make(t2, shape_of(f[4]))] =
                    static_cast<float>(value) / 100;
            }
        } else if (f[0] == "W" && f.size() == 3) {
            const std::size_t t = tag_index(f[1]);
            if (t < tags.size()) word_lists.emplace_back(t, f[2]);
        }
    }
    std::size_t words = 0;
    for (const auto& [tag, list] : word_lists) words += 1 + std::ranges::count(list, ' ');
    // Room for every counted word at 80 percent load, so a slot stays free and slot_of ends: 1000
    // words give 1251 slots, none give 1.
    slots_.resize(std::max<std::size_t>(1, words * 100 / kLoadPercent + 1));
    for (const auto& [tag, list] : word_lists) {
        for (const std::string_view word : split(list, ' ')) add(word, tag);
    }
}

std::size_t WordClasses::slot_of(std::string_view word, std::uint64_t hash) const {
    const auto check = static_cast<std::uint16_t>(hash >> 48);
    // The low 32 bits pick the home slot and the top 16 are the check, so a slot's text is read
    // only after its check and size match.
    std::size_t slot = static_cast<std::size_t>(((hash & 0xffffffffu) * slots_.size()) >> 32);
    for (;;) {
        const Slot& s = slots_[slot];
        if (s.size == 0) return slot;
        if (s.check == check && s.size == word.size() &&
            std::memcmp(text_.data() + s.offset, word.data(), word.size()) == 0) {
            return slot;
        }
        if (++slot == slots_.size()) slot = 0;
    }
}

void WordClasses::add(std::string_view word, std::size_t tag) {
    // Words of the table's text only, and short enough for a slot: the table names no others.
    const auto offset = static_cast<std::size_t>(word.data() - text_.data());
    // A word over 255 bytes, an offset past 32 bits or a tag over 255 would not fit the slot's
    // fields, so such a word is not stored and class_of gives it the default tag.
    if (word.empty() || word.size() > std::numeric_limits<std::uint8_t>::max() ||
        offset > std::numeric_limits<std::uint32_t>::max() ||
        tag > std::numeric_limits<std::uint8_t>::max()) {
        return;
    }
    const std::uint64_t hash = hash_of(word);
    Slot& s = slots_[slot_of(word, hash)];
    if (s.size != 0) return;
    s = {static_cast<std::uint32_t>(offset), static_cast<std::uint16_t>(hash >> 48),
         static_cast<std::uint8_t>(word.size()), static_cast<std::uint8_t>(tag)};
    ++words_;
}

const WordClasses& WordClasses::builtin() {
    static const WordClasses table(kWordClassesText);
    return table;
}

WordClasses::Class WordClasses::class_of(std::string_view word, std::size_t chars) const {
    // No C line was read, so every word falls in kStart.
    if (classes_ == 1) return kStart;
    if (word.empty() || word.size() > std::numeric_limits<std::uint8_t>::max()) {
        // A word over 255 bytes cannot be in the table; with default tag 0, chars 1 gives class 1
        // and chars 3 gives class 2.
        return make(default_tag_, chars);
    }
    const Slot& s = slots_[slot_of(word, hash_of(word))];
    return make(s.size == 0 ? default_tag_ : s.tag, chars);
}

}  // namespace tavo::core
