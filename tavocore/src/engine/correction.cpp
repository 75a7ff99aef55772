#include "engine/correction.h"

#include <algorithm>
#include <array>
#include <set>
#include <unordered_set>

#include "engine/pipeline.h"
#include "lexicon/pinyin.h"
#include "text/utf8.h"

namespace tavo::core {

namespace {

constexpr std::size_t kMinCorrectedLength = 5;

// Letters left and right of each key on its QWERTY row, indexed by letter.
constexpr std::array<std::string_view, 26> kNeighbours = {
    "s",  "vn", "xv", "sf", "wr", "dg", "fh", "gj", "uo", "hk", "jl", "k",  "n",
    "bm", "ip", "o",  "w",  "et", "ad", "ry", "yi", "cb", "qe", "zc", "tu", "x",
};

struct Confusion {
    std::string_view pattern;
    std::string_view replacement;
};

constexpr std::array<Confusion, 16> kConfusions = {{
    {"zh", "z"},
    {"z", "zh"},
    {"ch", "c"},
    {"c", "ch"},
    {"sh", "s"},
    {"s", "sh"},
    {"n", "l"},
    {"l", "n"},
    {"f", "h"},
    {"h", "f"},
    {"eng", "en"},
    {"en", "eng"},
    {"ang", "an"},
    {"an", "ang"},
    {"ing", "in"},
    {"in", "ing"},
}};

bool is_lower_letters(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= 'a' && c <= 'z'; });
}

bool is_consonant_letter(std::string_view piece) {
    return piece.size() == 1 && piece[0] >= 'a' && piece[0] <= 'z' &&
           std::string_view("aeiouv").find(piece[0]) == std::string_view::npos;
}

// Whole syllables followed only by single consonants: the next syllable is still being typed.
bool is_unfinished_typing(std::string_view input) {
    auto spans = parse_pinyin(input);
    std::vector<std::string_view> pieces;
    pieces.reserve(spans.size());
    for (const auto& s : spans) pieces.push_back(input.substr(s.start, s.end - s.start));

    std::size_t last_syllable = pieces.size();
    for (std::size_t i = pieces.size(); i-- > 0;) {
        if (pieces[i].size() >= 2 && is_valid_syllable(pieces[i])) {
            last_syllable = i;
            break;
        }
    }
    if (last_syllable == pieces.size() || last_syllable + 1 == pieces.size()) return false;
    for (std::size_t i = last_syllable + 1; i < pieces.size(); ++i) {
        if (!is_consonant_letter(pieces[i])) return false;
    }
    for (std::size_t i = 0; i < last_syllable; ++i) {
        if (utf8::char_count(pieces[i]) == 1) return false;
    }
    return true;
}

// Calls visit(variant) for each variant in the order they are tried, until it returns true. The
// variants are spelled in one buffer, as most of them are only tested for pinyin and dropped.
template <class Visit>
bool each_keyboard_variant(std::string_view input, Visit&& visit) {
    std::string variant(input);
    for (std::size_t i = 0; i < input.size(); ++i) {
        for (char m : kNeighbours[input[i] - 'a']) {
            variant[i] = m;
            if (visit(std::string_view(variant))) return true;
        }
        variant[i] = input[i];
    }
    for (std::size_t i = 0; i < input.size(); ++i) {
        variant.assign(input.substr(0, i)).append(input.substr(i + 1));
        if (visit(std::string_view(variant))) return true;
    }
    variant.assign(input);
    for (std::size_t i = 0; i < input.size(); ++i) {
        std::string_view neighbours = kNeighbours[input[i] - 'a'];
        for (char m = 'a'; m <= 'z'; ++m) {
            if (m == input[i] || neighbours.find(m) != std::string_view::npos) continue;
            variant[i] = m;
            if (visit(std::string_view(variant))) return true;
        }
        variant[i] = input[i];
    }
    return false;
}

template <class Visit>
bool each_pronunciation_variant(std::string_view input, Visit&& visit) {
    // Unique and in byte order, so the order of tries is stable from run to run.
    std::set<std::string> variants;
    for (const auto& [pattern, replacement] : kConfusions) {
        for (auto p = input.find(pattern); p != std::string_view::npos;
             p = input.find(pattern, p + 1)) {
            std::string variant(input.substr(0, p));
            variant.append(replacement).append(input.substr(p + pattern.size()));
            variants.insert(std::move(variant));
        }
    }
    for (const std::string& variant : variants) {
        if (visit(std::string_view(variant))) return true;
    }
    return false;
}

template <class Visit>
void each_correction_variant(const Engine& engine, std::string_view input, Visit&& visit) {
    if (engine.keyboard_correction_enabled && each_keyboard_variant(input, visit)) return;
    if (engine.phonetic_correction_enabled) each_pronunciation_variant(input, visit);
}

}  // namespace

std::vector<std::string> correction_variants(const Engine& engine, std::string_view input) {
    std::vector<std::string> variants;
    each_correction_variant(engine, input, [&](std::string_view variant) {
        variants.emplace_back(variant);
        return false;
    });
    return variants;
}

void maybe_correct(const Engine& engine, std::string_view input,
                   std::vector<Candidate>& candidates) {
    if (input.size() < kMinCorrectedLength || !engine.smart_correction_enabled) return;
    if (!is_lower_letters(input) || has_segmentation(input) || is_unfinished_typing(input)) return;

    const std::size_t limit = engine.max_corrections;
    std::unordered_set<std::string> seen;
    for (const auto& c : candidates) seen.insert(c.text);
    std::vector<Candidate> found;

    const VariantSegmentations variant_segmentations(input);
    // Several rules can spell the same variant (zh→z is also deleting the h); a second run of the
    // pipeline would only find texts already seen. Most variants are no pinyin at all, and those
    // are not worth remembering.
    std::unordered_set<std::string> tried;
    each_correction_variant(engine, input, [&](std::string_view variant) {
        if (found.size() >= limit) return true;
        if (!variant_segmentations.has_segmentation(variant) || !tried.emplace(variant).second) {
            return false;
        }
        for (auto& c : process_inner(engine, variant, Purpose::kCorrection)) {
            if (found.size() >= limit) break;
            if (c.is_sentence || utf8::char_count(c.text) <= 1) continue;
            if (!seen.insert(c.text).second) continue;
            c.is_correction = true;
            found.push_back(std::move(c));
        }
        return false;
    });
    if (found.empty()) return;
    auto at = candidates.empty() ? candidates.begin() : candidates.begin() + 1;
    candidates.insert(at, std::make_move_iterator(found.begin()),
                      std::make_move_iterator(found.end()));
}

}  // namespace tavo::core
