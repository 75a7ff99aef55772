#pragma once
// Which pinyin confusions the user wants tolerated, and the spellings they widen a lookup to.
#include <string>
#include <string_view>
#include <vector>

namespace tavo::core {

struct FuzzyConfig {
    bool enabled = false;
    bool z_zh = false;
    bool c_ch = false;
    bool s_sh = false;
    bool n_l = false;
    bool f_h = false;
    bool an_ang = false;
    bool en_eng = false;
    bool in_ing = false;
    // In an abbreviation the letter pairs zh, ch, sh count as one initial.
    bool jianpin_merge_zh_ch_sh = false;

    // Flag names joined by commas; unknown and empty items are ignored, so parsing never fails.
    static FuzzyConfig from_csv(std::string_view text);

    // Whether the query layer widens lookups at all: `enabled` plus at least one confusion.
    bool is_active() const;

    // The valid syllables `syllable` may stand for, in byte order. With `enabled` off this is
    // `syllable` alone, unchecked.
    std::vector<std::string> expand_syllable(std::string_view syllable) const;

    // Every abbreviation string `letters` may stand for, sorted and without duplicates.
    std::vector<std::string> expand_jianpin_initials(std::string_view letters) const;

    // The letters each initial of `letters` may stand for: one string of sorted, distinct
    // letters per initial. `expand_jianpin_initials` is every choice of one letter per initial.
    std::vector<std::string> jianpin_alternatives(std::string_view letters) const;

    bool operator==(const FuzzyConfig&) const = default;
};

}  // namespace tavo::core
