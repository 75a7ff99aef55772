/*
 * Checks the shuangpin layouts, which map two-key pairs to pinyin syllables and back. Every
 * built-in layout must round-trip every standard syllable, and chosen pairs must match the printed
 * key charts. readShuangpin splits typed keys into pieces and maps pinyin prefixes back to key
 * counts. User layout files are parsed, reported line by line, and resolved by name, by user
 * folder or by path. A layout answers both directions through keys() and syllable(), and
 * readShuangpin builds on the same layout object.
 */
#include "core/shuangpin.h"

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

namespace tavo::fe {
namespace {

// Runs EverySyllableRoundTrips once for each layout name given to INSTANTIATE_TEST_SUITE_P.
class EveryLayout : public testing::TestWithParam<std::string> {};

// Every standard syllable has two keys and they read back as that syllable; the only one a layout
// may leave out is "lo", whose pair every chart gives to "luo".
TEST_P(EveryLayout, EverySyllableRoundTrips) {
    auto layout = findShuangpinLayout(GetParam());
    ASSERT_NE(layout, nullptr);
    // shadowed() must list exactly "lo"; any other syllable without its own pair fails here.
    EXPECT_EQ(layout->shadowed(), std::vector<std::string>{"lo"});
    std::size_t typed = 0;
    for (const std::string& syllable : standardSyllables()) {
        if (syllable == "lo") continue;
        // keys() gives a syllable's pair and syllable() reads it back; those two and readShuangpin
        // must all agree.
        std::optional<std::string> keys = layout->keys(syllable);
        ASSERT_TRUE(keys) << syllable << " has no keys";
        ASSERT_EQ(keys->size(), 2u) << syllable;
        EXPECT_EQ(layout->syllable(*keys), syllable) << *keys;
        ShuangpinReading reading = readShuangpin(*layout, *keys);
        EXPECT_EQ(reading.pinyin, syllable);
        EXPECT_FALSE(reading.hasInvalid);
        ++typed;
    }
    // 409 is the number of standard syllables other than "lo", so any change to
    // standardSyllables() shows up here.
    EXPECT_EQ(typed, 409u);
}

INSTANTIATE_TEST_SUITE_P(Shuangpin, EveryLayout,
                         testing::Values("ziranma", "microsoft", "xiaohe", "sogou", "ziguang",
                                         "abc", "pinyinjiajia"));

// Pairs as the layouts' key charts print them: the two-letter initials, finals that differ
// between layouts and the syllables without an initial.
TEST(Shuangpin, PairsFollowThePublishedCharts) {
    struct Case {
        const char* layout;
        const char* keys;
        const char* syllable;
    };
    // Each case is a layout name, the pair as typed, and the syllable the chart assigns to it.
    const Case cases[] = {
        {"microsoft", "vd", "zhuang"},
        {"microsoft", "or", "er"},
        {"microsoft", "ol", "ai"},
        {"microsoft", "y;", "ying"},
        {"microsoft", "ly", "lv"},
        {"microsoft", "lv", "lve"},
        {"microsoft", "oo", "o"},
        {"sogou", "or", "er"},
        {"sogou", "u;", "shing"},
        {"xiaohe", "ul", "shuang"},
        {"xiaohe", "ah", "ang"},
        {"xiaohe", "ai", "ai"},
        {"xiaohe", "aa", "a"},
        {"xiaohe", "xs", "xiong"},
        {"xiaohe", "ik", "chuai"},
        {"xiaohe", "lv", "lv"},
        {"xiaohe", "jv", "ju"},
        {"ziranma", "yy", "ying"},
        {"ziranma", "vd", "zhuang"},
        {"ziranma", "eg", "eng"},
        {"ziguang", "ug", "zhuang"},
        {"ziguang", "as", "chang"},
        {"ziguang", "ii", "shi"},
        {"abc", "ah", "zhang"},
        {"abc", "vt", "shuang"},
        {"abc", "ei", "chi"},
        {"pinyinjiajia", "ag", "ang"},
        {"pinyinjiajia", "ii", "shi"},
        {"pinyinjiajia", "uh", "chuang"},
        {"pinyinjiajia", "vy", "zhong"},
    };
    for (const Case& c : cases) {
        auto layout = findShuangpinLayout(c.layout);
        ASSERT_NE(layout, nullptr) << c.layout;
        std::optional<std::string> syllable = layout->syllable(c.keys);
        // "shing" marks a pair that must give no syllable rather than a nearby guess.
        if (std::string(c.syllable) == "shing") {
            // Not a syllable: the pair is reported, not guessed.
            EXPECT_FALSE(syllable) << c.layout << " " << c.keys;
        } else {
            EXPECT_EQ(syllable.value_or("(none)"), c.syllable) << c.layout << " " << c.keys;
        }
    }
}

TEST(Shuangpin, KeysReadTwoAtATime) {
    auto microsoft = findShuangpinLayout("microsoft");
    struct Case {
        const char* keys;
        const char* pinyin;
        bool invalid;
    };
    // An invalid pair stays in the pinyin as its typed keys, still split off by an apostrophe, and
    // it sets hasInvalid.
    const Case cases[] = {
        {"", "", false},
        {"nihk", "ni'hao", false},
        {"nih", "ni'h", false},  // a trailing key is an initial: the abbreviation applies
        {"v", "zh", false},      // the zh key alone is zh, not v
        {"vsgo", "zhong'guo", false},
        {"a;ni", "a;'ni", true},  // no syllable: the keys stay as typed
        {"nio", "ni'o", true},    // "o" starts no initial
        {"y;", "ying", false},
    };
    for (const Case& c : cases) {
        ShuangpinReading r = readShuangpin(*microsoft, c.keys);
        EXPECT_EQ(r.pinyin, c.pinyin) << c.keys;
        EXPECT_EQ(r.hasInvalid, c.invalid) << c.keys;
        std::string joined;
        // Joining every piece's keys must rebuild the input, so splitting neither drops nor
        // repeats a key.
        for (const ShuangpinPiece& p : r.pieces) joined += p.keys;
        EXPECT_EQ(joined, c.keys) << "keys lost";
    }
    ShuangpinReading r = readShuangpin(*microsoft, "nia;ni");
    EXPECT_EQ(r.validPinyin, "ni");  // the engine reads up to the pair that spells nothing
    // validKeys counts keys, not pinyin characters: "ni" came from two keys and "ni'hao" from
    // four.
    EXPECT_EQ(r.validKeys, 2u);
    r = readShuangpin(*microsoft, "nihk");
    EXPECT_EQ(r.validPinyin, "ni'hao");
    EXPECT_EQ(r.validKeys, 4u);
    r = readShuangpin(*microsoft, "a;ni");
    EXPECT_EQ(r.validPinyin, "");
    // "a;ni" splits into an invalid piece for "a;" and a second piece for "ni".
    ASSERT_EQ(r.pieces.size(), 2u);
    EXPECT_EQ(r.pieces[0].kind, ShuangpinPiece::Kind::invalid);
    EXPECT_EQ(r.pieces[0].text, "a;");
    // Whether ';' is a final key depends on the layout: microsoft types "ing" with it, xiaohe does
    // not.
    EXPECT_TRUE(microsoft->isFinalKey(';'));
    EXPECT_FALSE(findShuangpinLayout("xiaohe")->isFinalKey(';'));
}

// A pick of the first syllables maps back to the keys that typed them.
TEST(Shuangpin, PinyinPrefixesMapToKeys) {
    ShuangpinReading r = readShuangpin(*findShuangpinLayout("microsoft"), "vsgoui");
    ASSERT_EQ(r.pinyin, "zhong'guo'shi");
    // Prefix lengths count pinyin characters and each syllable took two keys: 5 covers "zhong", 9
    // covers "zhong'guo", and the full 13 covers all three syllables.
    EXPECT_EQ(r.keysForPinyinPrefix(5), 2u);
    EXPECT_EQ(r.keysForPinyinPrefix(6), 2u);  // with its apostrophe
    EXPECT_EQ(r.keysForPinyinPrefix(9), 4u);
    EXPECT_EQ(r.keysForPinyinPrefix(r.pinyin.size()), 6u);
    EXPECT_FALSE(r.keysForPinyinPrefix(3));  // inside a syllable
}

TEST(Shuangpin, UserLayoutFile) {
    // The file is read line by line. A line starting with '#' is skipped, "name" sets the title,
    // "initial" gives a key to zh, ch or sh, "final" gives a key followed by the finals it types,
    // and "zero" says how syllables without an initial are typed.
    const std::string good = R"(# my layout
name 我的双拼
initial zh v
initial ch i
initial sh u
final q iu
final w ia ua
final r uan er
final t ue
final y uai v
final o uo
final p un
final s ong iong
final d uang iang
final f en
final g eng
final h ang
final j an
final k ao
final l ai
final ; ing
final z ei
final x ie
final c iao
final v ui ve
final b ou
final n in
final m ian
zero o
)";
    ShuangpinLayoutFile file = parseShuangpinLayout(good, "user");
    ASSERT_TRUE(file.errors.empty()) << file.errors.front();
    ASSERT_NE(file.layout, nullptr);
    EXPECT_EQ(file.layout->title(), "我的双拼");
    auto microsoft = findShuangpinLayout("microsoft");
    // The file copies microsoft's chart, so every standard syllable must get the same keys as the
    // built-in layout.
    for (const std::string& syllable : standardSyllables()) {
        EXPECT_EQ(file.layout->keys(syllable), microsoft->keys(syllable)) << syllable;
    }

    // Every bad line is named, and a file with one gives no layout.
    ShuangpinLayoutFile bad = parseShuangpinLayout(
        "initial zh v\ninitial ch\nfinal q xyz\nshout a\ninitial sh b\nzero sideways\n", "user");
    EXPECT_EQ(bad.layout, nullptr);
    // Line errors come first, numbered from 1, and the checks on the whole file follow. ch and sh
    // count as missing because their lines were rejected, and "b" is refused for sh because it is
    // already the initial b's key.
    const std::vector<std::string> expected = {
        "line 2: expected \"initial zh|ch|sh <key>\"",
        "line 3: \"xyz\" is no final",
        "line 4: unknown statement \"shout\" (name, initial, final or zero)",
        "line 5: key b is already the initial b",
        "line 6: expected \"zero o|natural|first-letter\"",
        "no key for the initial ch",
        "no key for the initial sh",
        "no \"zero\" line: how syllables without an initial are typed",
    };
    EXPECT_EQ(bad.errors, expected);
}

TEST(Shuangpin, ResolvingNames) {
    // A built-in name resolves without a folder.
    EXPECT_EQ(resolveShuangpinLayout("xiaohe", std::nullopt).layout->name(), "xiaohe");
    ShuangpinLayoutFile unknown = resolveShuangpinLayout("dvorak", std::nullopt);
    EXPECT_EQ(unknown.layout, nullptr);
    ASSERT_EQ(unknown.errors.size(), 1u);
    EXPECT_NE(unknown.errors[0].find("unknown shuangpin layout \"dvorak\""), std::string::npos);

    auto folder = std::filesystem::path(testing::TempDir()) / "shuangpin-user";
    std::filesystem::create_directories(folder);
    // Removes any user file an earlier run left in the shared temporary folder, so the missing
    // case really finds no file.
    std::filesystem::remove(folder / kUserShuangpinLayoutFile);
    ShuangpinLayoutFile missing = resolveShuangpinLayout("user", folder);
    EXPECT_EQ(missing.layout, nullptr);
    EXPECT_FALSE(missing.errors.empty());
    std::ofstream(folder / kUserShuangpinLayoutFile)
        << "initial zh v\ninitial ch i\ninitial sh u\nfinal k ao\nzero natural\n";
    ShuangpinLayoutFile user = resolveShuangpinLayout("user", folder);
    ASSERT_NE(user.layout, nullptr);
    EXPECT_EQ(user.layout->syllable("vk"), "zhao");
    // A name that is a file path, with no user folder, loads that file directly.
    ShuangpinLayoutFile byPath =
        resolveShuangpinLayout((folder / kUserShuangpinLayoutFile).string(), std::nullopt);
    ASSERT_NE(byPath.layout, nullptr);
    EXPECT_EQ(byPath.layout->syllable("ik"), "chao");
}

}  // namespace
}  // namespace tavo::fe
