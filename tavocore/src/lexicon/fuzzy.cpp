#include "lexicon/fuzzy.h"

#include <array>
#include <set>

#include "lexicon/pinyin.h"
#include "text/text_util.h"

namespace tavo::core {
namespace {

std::string concat(std::string_view a, std::string_view b) {
    std::string out;
    out.reserve(a.size() + b.size());
    out.append(a);
    out.append(b);
    return out;
}

// `letter` ↔ `letter`+h at the start. A zh- syllable also takes the first rule and yields a
// spelling such as "zhhang"; the validity filter drops it.
void add_retroflex_variants(std::set<std::string>& out, std::string_view s, char letter) {
    if (s.empty() || s[0] != letter) return;
    out.insert(concat(std::string{letter, 'h'}, s.substr(1)));
    if (s.size() >= 2 && s[1] == 'h') out.insert(concat(std::string(1, letter), s.substr(2)));
}

void add_initial_swap(std::set<std::string>& out, std::string_view s, char a, char b) {
    if (s.empty()) return;
    if (s[0] == a) {
        out.insert(concat(std::string(1, b), s.substr(1)));
    } else if (s[0] == b) {
        out.insert(concat(std::string(1, a), s.substr(1)));
    }
}

// `plain` (an, en, in) ↔ `plain`+g at the end.
void add_nasal_variants(std::set<std::string>& out, std::string_view s, std::string_view plain) {
    const std::string velar = concat(plain, "g");
    if (s.ends_with(plain)) out.insert(concat(s.substr(0, s.size() - plain.size()), velar));
    if (s.ends_with(velar)) out.insert(concat(s.substr(0, s.size() - velar.size()), plain));
}

}  // namespace

FuzzyConfig FuzzyConfig::from_csv(std::string_view text) {
    FuzzyConfig config;
    // Every confusion also switches fuzzy matching on; the abbreviation merge does not.
    const std::array<std::pair<std::string_view, bool FuzzyConfig::*>, 8> confusions{{
        {"z_zh", &FuzzyConfig::z_zh},
        {"c_ch", &FuzzyConfig::c_ch},
        {"s_sh", &FuzzyConfig::s_sh},
        {"n_l", &FuzzyConfig::n_l},
        {"f_h", &FuzzyConfig::f_h},
        {"an_ang", &FuzzyConfig::an_ang},
        {"en_eng", &FuzzyConfig::en_eng},
        {"in_ing", &FuzzyConfig::in_ing},
    }};
    std::size_t start = 0;
    while (start <= text.size()) {
        auto comma = text.find(',', start);
        if (comma == std::string_view::npos) comma = text.size();
        const auto item = trim_unicode(text.substr(start, comma - start));
        start = comma + 1;
        if (item == "enabled") {
            config.enabled = true;
        } else if (item == "jianpin_merge_zh_ch_sh") {
            config.jianpin_merge_zh_ch_sh = true;
        } else {
            for (const auto& [name, flag] : confusions) {
                if (item == name) {
                    config.*flag = true;
                    config.enabled = true;
                }
            }
        }
    }
    return config;
}

bool FuzzyConfig::is_active() const {
    return enabled && (z_zh || c_ch || s_sh || n_l || f_h || an_ang || en_eng || in_ing);
}

std::vector<std::string> FuzzyConfig::expand_syllable(std::string_view syllable) const {
    if (!enabled) return {std::string(syllable)};
    std::set<std::string> variants{std::string(syllable)};
    if (z_zh) add_retroflex_variants(variants, syllable, 'z');
    if (c_ch) add_retroflex_variants(variants, syllable, 'c');
    if (s_sh) add_retroflex_variants(variants, syllable, 's');
    if (n_l) add_initial_swap(variants, syllable, 'n', 'l');
    if (f_h) add_initial_swap(variants, syllable, 'f', 'h');
    if (an_ang) add_nasal_variants(variants, syllable, "an");
    if (en_eng) add_nasal_variants(variants, syllable, "en");
    if (in_ing) add_nasal_variants(variants, syllable, "in");
    std::vector<std::string> out;
    for (const auto& variant : variants) {
        if (is_valid_syllable(variant)) out.push_back(variant);
    }
    return out;
}

std::vector<std::string> FuzzyConfig::jianpin_alternatives(std::string_view letters) const {
    std::vector<std::string> out;
    std::size_t pos = 0;
    while (pos < letters.size()) {
        std::string_view initial = letters.substr(pos, 1);
        if (jianpin_merge_zh_ch_sh && pos + 1 < letters.size() && letters[pos + 1] == 'h' &&
            (letters[pos] == 'z' || letters[pos] == 'c' || letters[pos] == 's')) {
            initial = letters.substr(pos, 2);
        }
        pos += initial.size();

        // The lexicon matches a letter against a syllable's first letter, so a merged zh is
        // searched as z and z already covers zh; only the n/l and f/h swaps add letters.
        std::set<char> alternatives{initial[0]};
        if (enabled && initial.size() == 1) {
            const char c = initial[0];
            if (n_l && c == 'l') alternatives.insert('n');
            if (n_l && c == 'n') alternatives.insert('l');
            if (f_h && c == 'h') alternatives.insert('f');
            if (f_h && c == 'f') alternatives.insert('h');
        }
        out.emplace_back(alternatives.begin(), alternatives.end());
    }
    return out;
}

std::vector<std::string> FuzzyConfig::expand_jianpin_initials(std::string_view letters) const {
    // One letter per initial, each position's letters sorted: building the choices position by
    // position lists them in byte order, and no two are equal.
    std::vector<std::string> combos{std::string()};
    for (const std::string& alternatives : jianpin_alternatives(letters)) {
        std::vector<std::string> next;
        next.reserve(combos.size() * alternatives.size());
        for (const auto& prefix : combos) {
            for (char alternative : alternatives) next.push_back(prefix + alternative);
        }
        combos = std::move(next);
    }
    return combos;
}

}  // namespace tavo::core
