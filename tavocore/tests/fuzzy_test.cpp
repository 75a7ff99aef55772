#include "lexicon/fuzzy.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tavo::core {
namespace {

using Strings = std::vector<std::string>;

TEST(FuzzyConfigFromCsv, ParsesNamesLeniently) {
    struct Case {
        const char* text;
        FuzzyConfig expected;
    };
    const Case cases[] = {
        {"", {}},
        {"n_l", {.enabled = true, .n_l = true}},
        {" z_zh , bogus ,,en_eng", {.enabled = true, .z_zh = true, .en_eng = true}},
        {"\u00a0z_zh\u3000", {.enabled = true, .z_zh = true}},  // Unicode white space is trimmed
        {"jianpin_merge_zh_ch_sh", {.jianpin_merge_zh_ch_sh = true}},
        {"enabled", {.enabled = true}},
        {"enabled,z_zh,c_ch,s_sh,n_l,f_h,an_ang,en_eng,in_ing,jianpin_merge_zh_ch_sh",
         {true, true, true, true, true, true, true, true, true, true}},
        // Names are exact: case and inner spaces matter.
        {"Z_ZH,n _l,enabled ", {.enabled = true}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(FuzzyConfig::from_csv(c.text), c.expected);
    }
}

TEST(FuzzyConfig, ActiveNeedsEnabledAndAConfusion) {
    EXPECT_FALSE(FuzzyConfig{}.is_active());
    EXPECT_FALSE(FuzzyConfig{.enabled = true}.is_active());
    EXPECT_FALSE((FuzzyConfig{.enabled = true, .jianpin_merge_zh_ch_sh = true}.is_active()));
    EXPECT_FALSE(FuzzyConfig{.z_zh = true}.is_active());
    EXPECT_TRUE((FuzzyConfig{.enabled = true, .in_ing = true}.is_active()));
}

TEST(FuzzyConfig, ExpandSyllable) {
    struct Case {
        const char* flags;
        const char* syllable;
        Strings expected;
    };
    const Case cases[] = {
        {"z_zh", "zan", {"zan", "zhan"}},
        // One rule per variant: zhang would need two.
        {"z_zh,an_ang", "zan", {"zan", "zang", "zhan"}},
        {"z_zh", "zhang", {"zang", "zhang"}},
        {"c_ch,s_sh", "shi", {"shi", "si"}},
        {"in_ing", "xin", {"xin", "xing"}},
        {"in_ing", "ying", {"yin", "ying"}},
        {"en_eng", "feng", {"fen", "feng"}},
        {"n_l", "lv", {"lv", "nv"}},
        {"n_l", "nang", {"lang", "nang"}},
        {"f_h", "hu", {"fu", "hu"}},
        // Variants that are no syllable are dropped: there is no "fai".
        {"f_h", "hai", {"hai"}},
        // Fuzzy on: an invalid input is dropped too.
        {"n_l", "n", {}},
        {"z_zh", "zhx", {}},
        // Fuzzy off: the syllable alone, unchecked.
        {"", "n", {"n"}},
        {"jianpin_merge_zh_ch_sh", "zan", {"zan"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.flags) + " / " + c.syllable);
        EXPECT_EQ(FuzzyConfig::from_csv(c.flags).expand_syllable(c.syllable), c.expected);
    }
}

TEST(FuzzyConfig, ExpandJianpinInitials) {
    struct Case {
        const char* flags;
        const char* letters;
        Strings expected;
    };
    const Case cases[] = {
        {"n_l", "nh", {"lh", "nh"}},
        {"n_l,f_h", "nh", {"lf", "lh", "nf", "nh"}},
        {"jianpin_merge_zh_ch_sh", "zhg", {"zg"}},
        {"jianpin_merge_zh_ch_sh", "chsh", {"cs"}},
        // Without the merge each letter is an initial; the h of zh then takes the f/h swap.
        {"f_h", "zh", {"zf", "zh"}},
        // A merged zh is not a single h.
        {"f_h,jianpin_merge_zh_ch_sh", "zh", {"z"}},
        {"z_zh", "zg", {"zg"}},
        {"", "bj", {"bj"}},
        // The apostrophe passes through as one more initial.
        {"n_l", "b'n", {"b'l", "b'n"}},
        {"n_l", "", {""}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.flags) + " / " + c.letters);
        EXPECT_EQ(FuzzyConfig::from_csv(c.flags).expand_jianpin_initials(c.letters), c.expected);
    }
}

}  // namespace
}  // namespace tavo::core
