#pragma once
// Shuangpin: every syllable typed as two keys, an initial key and a final key, by one of the
// layouts people already know or a layout of the user's own.
//
// This lives in the front end rather than the engine: the keys become full pinyin with apostrophes
// before the engine sees them, so segmentation, learning and the readings stored with each word
// stay those of full pinyin, and a layout (or a user's layout file) never reaches the engine.
#include <cstddef>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavo::fe {

// How a syllable without an initial (a, ai, an, ang, ao, e, ei, en, eng, er, o, ou) is typed.
enum class ZeroInitial {
    // A fixed key, then the final's key ("an" is o + the key of an).
    oKey,
    // One-letter finals doubled, two-letter finals as spelled, longer ones as their first letter
    // and the final's key ("a" is aa, "ai" is ai, "ang" is a + the key of ang).
    natural,
    // The final's first letter, then the final's key ("a" is aa, "ai" is a + the key of ai).
    firstLetter,
};

class ShuangpinLayout {
  public:
    // A layout from its chart: the keys of zh, ch and sh (every other initial is its own letter),
    // the finals on each key besides the key's own letter when that is a final (a, e, i, o, u, v),
    // and the rule for syllables without an initial. Where one pair could spell two syllables the
    // final listed first wins; the losers are in shadowed().
    ShuangpinLayout(std::string name, std::string title, std::map<char, std::string> initials,
                    std::map<char, std::vector<std::string>> finals, ZeroInitial zero);

    const std::string& name() const { return name_; }
    const std::string& title() const { return title_; }
    // One line a user reads to recognise the layout.
    std::string hint() const;

    // The syllable (ü spelled as the engine's canonical spelling) of a pair, or nothing.
    std::optional<std::string> syllable(std::string_view pair) const;
    // The initial a single key stands for ("zh" for the zh key, the letter for b…z), or nothing.
    std::optional<std::string> initial(char key) const;
    // The two keys of a syllable, or nothing when the layout cannot type it.
    std::optional<std::string> keys(std::string_view syllable) const;
    // Whether `key` types something in the second place of a pair (`;` in some layouts).
    bool isFinalKey(char key) const;
    // Syllables that share their pair with another one and lose it.
    const std::vector<std::string>& shadowed() const { return shadowed_; }

  private:
    std::string name_;
    std::string title_;
    std::map<char, std::string> initialKeys_;
    std::map<char, std::vector<std::string>> finals_;
    std::map<std::string, std::string> pairs_;
    std::map<std::string, std::string> keysOf_;
    std::vector<std::string> shadowed_;
    ZeroInitial zero_;
};

// The shipped layouts, by their stored names: ziranma, microsoft, xiaohe, sogou, ziguang, abc,
// pinyinjiajia.
const std::vector<std::shared_ptr<const ShuangpinLayout>>& builtinShuangpinLayouts();
std::shared_ptr<const ShuangpinLayout> findShuangpinLayout(std::string_view name);

// A layout read from a user's text file. One statement a line; `#` starts a comment:
//   name <title>                     the title shown (optional)
//   initial <zh|ch|sh> <key>         the key of a two-letter initial
//   final <key> <final> [<final>…]   the finals on a key
//   zero <o|natural|first-letter>    how syllables without an initial are typed
struct ShuangpinLayoutFile {
    std::shared_ptr<const ShuangpinLayout> layout;  // null when any line is bad
    std::vector<std::string> errors;                // "line 3: …", one a bad line
};
ShuangpinLayoutFile parseShuangpinLayout(std::string_view text, std::string name);
ShuangpinLayoutFile loadShuangpinLayout(const std::filesystem::path& path);

// The user's layout file in the per-user configuration folder.
inline constexpr std::string_view kUserShuangpinLayoutFile = "shuangpin-layout.txt";

// A layout by a stored name, "user" (the file in `configFolder`) or a path to a layout file.
ShuangpinLayoutFile resolveShuangpinLayout(
    std::string_view nameOrPath, const std::optional<std::filesystem::path>& configFolder);

// Typed keys read two at a time.
struct ShuangpinPiece {
    enum class Kind {
        syllable,  // a complete pair
        initial,   // a single trailing key that stands for an initial
        invalid,   // a pair that is no syllable, or a trailing key that is no initial
    };
    Kind kind;
    std::string keys;  // as typed
    std::string text;  // the syllable or the initial; the keys as typed when invalid
};

struct ShuangpinReading {
    std::vector<ShuangpinPiece> pieces;
    // The pieces' texts joined by apostrophes: what the user sees.
    std::string pinyin;
    bool hasInvalid = false;
    // The same for the pieces before the first invalid one, and their keys: what the engine is
    // given, so that keys it cannot read are never taken into a candidate and stay as typed.
    std::string validPinyin;
    std::size_t validKeys = 0;
    // How many keys spell the pinyin's first `bytes` bytes; nothing when that does not end
    // between two pieces.
    std::optional<std::size_t> keysForPinyinPrefix(std::size_t bytes) const;
};

ShuangpinReading readShuangpin(const ShuangpinLayout& layout, std::string_view keys);

// The syllable table without the one-consonant "m", one spelling of ü: what every layout types.
const std::vector<std::string>& standardSyllables();

}  // namespace tavo::fe
