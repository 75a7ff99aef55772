/*
 * Turns two-key shuangpin input into pinyin syllables. Each ShuangpinLayout is built from a
 * key-to-initial map, a key-to-finals map and a rule for syllables without an initial. Its
 * constructor spells every pair of keys, keeps the pairs whose spelling is a standard syllable,
 * records the first pair found for each syllable, and lists syllables that lost every pair to
 * another. Layouts come from a built-in table or from a user text file read by LayoutReader, and
 * resolveShuangpinLayout() chooses between them by name or path. readShuangpin() then splits typed
 * keys into pairs, and ShuangpinReading maps pinyin byte prefixes back to key counts.
 */
#include "core/shuangpin.h"

#include <algorithm>
#include <fstream>
#include <set>
#include <sstream>

namespace tavo::fe {

namespace {

// The pinyin syllables with ü spelled as the engine spells it canonically (ju, lve); "m" is left
// out, since no layout gives a one-consonant syllable a pair.
const std::vector<std::string> kStandardSyllables = {
    "a",     "ai",    "an",    "ang",    "ao",     "ba",    "bai",   "ban",   "bang",   "bao",
    "bei",   "ben",   "beng",  "bi",     "bian",   "biao",  "bie",   "bin",   "bing",   "bo",
    "bu",    "ca",    "cai",   "can",    "cang",   "cao",   "ce",    "cen",   "ceng",   "cha",
    "chai",  "chan",  "chang", "chao",   "che",    "chen",  "cheng", "chi",   "chong",  "chou",
    "chu",   "chua",  "chuai", "chuan",  "chuang", "chui",  "chun",  "chuo",  "ci",     "cong",
    "cou",   "cu",    "cuan",  "cui",    "cun",    "cuo",   "da",    "dai",   "dan",    "dang",
    "dao",   "de",    "dei",   "den",    "deng",   "di",    "dian",  "diao",  "die",    "ding",
    "diu",   "dong",  "dou",   "du",     "duan",   "dui",   "dun",   "duo",   "e",      "ei",
    "en",    "eng",   "er",    "fa",     "fan",    "fang",  "fei",   "fen",   "feng",   "fo",
    "fou",   "fu",    "ga",    "gai",    "gan",    "gang",  "gao",   "ge",    "gei",    "gen",
    "geng",  "gong",  "gou",   "gu",     "gua",    "guai",  "guan",  "guang", "gui",    "gun",
    "guo",   "ha",    "hai",   "han",    "hang",   "hao",   "he",    "hei",   "hen",    "heng",
    "hong",  "hou",   "hu",    "hua",    "huai",   "huan",  "huang", "hui",   "hun",    "huo",
    "ji",    "jia",   "jian",  "jiang",  "jiao",   "jie",   "jin",   "jing",  "jiong",  "jiu",
    "ju",    "juan",  "jue",   "jun",    "ka",     "kai",   "kan",   "kang",  "kao",    "ke",
    "kei",   "ken",   "keng",  "kong",   "kou",    "ku",    "kua",   "kuai",  "kuan",   "kuang",
    "kui",   "kun",   "kuo",   "la",     "lai",    "lan",   "lang",  "lao",   "le",     "lei",
    "leng",  "li",    "lia",   "lian",   "liang",  "liao",  "lie",   "lin",   "ling",   "liu",
    "lo",    "long",  "lou",   "lu",     "luan",   "lun",   "luo",   "lv",    "lve",    "ma",
    "mai",   "man",   "mang",  "mao",    "me",     "mei",   "men",   "meng",  "mi",     "mian",
    "miao",  "mie",   "min",   "ming",   "miu",    "mo",    "mou",   "mu",    "na",     "nai",
    "nan",   "nang",  "nao",   "ne",     "nei",    "nen",   "neng",  "ni",    "nian",   "niang",
    "niao",  "nie",   "nin",   "ning",   "niu",    "nong",  "nou",   "nu",    "nuan",   "nuo",
    "nv",    "nve",   "o",     "ou",     "pa",     "pai",   "pan",   "pang",  "pao",    "pei",
    "pen",   "peng",  "pi",    "pian",   "piao",   "pie",   "pin",   "ping",  "po",     "pou",
    "pu",    "qi",    "qia",   "qian",   "qiang",  "qiao",  "qie",   "qin",   "qing",   "qiong",
    "qiu",   "qu",    "quan",  "que",    "qun",    "ran",   "rang",  "rao",   "re",     "ren",
    "reng",  "ri",    "rong",  "rou",    "ru",     "rua",   "ruan",  "rui",   "run",    "ruo",
    "sa",    "sai",   "san",   "sang",   "sao",    "se",    "sen",   "seng",  "sha",    "shai",
    "shan",  "shang", "shao",  "she",    "shei",   "shen",  "sheng", "shi",   "shou",   "shu",
    "shua",  "shuai", "shuan", "shuang", "shui",   "shun",  "shuo",  "si",    "song",   "sou",
    "su",    "suan",  "sui",   "sun",    "suo",    "ta",    "tai",   "tan",   "tang",   "tao",
    "te",    "tei",   "teng",  "ti",     "tian",   "tiao",  "tie",   "ting",  "tong",   "tou",
    "tu",    "tuan",  "tui",   "tun",    "tuo",    "wa",    "wai",   "wan",   "wang",   "wei",
    "wen",   "weng",  "wo",    "wu",     "xi",     "xia",   "xian",  "xiang", "xiao",   "xie",
    "xin",   "xing",  "xiong", "xiu",    "xu",     "xuan",  "xue",   "xun",   "ya",     "yan",
    "yang",  "yao",   "ye",    "yi",     "yin",    "ying",  "yo",    "yong",  "you",    "yu",
    "yuan",  "yue",   "yun",   "za",     "zai",    "zan",   "zang",  "zao",   "ze",     "zei",
    "zen",   "zeng",  "zha",   "zhai",   "zhan",   "zhang", "zhao",  "zhe",   "zhei",   "zhen",
    "zheng", "zhi",   "zhong", "zhou",   "zhu",    "zhua",  "zhuai", "zhuan", "zhuang", "zhui",
    "zhun",  "zhuo",  "zi",    "zong",   "zou",    "zu",    "zuan",  "zui",   "zun",    "zuo",
};

// Maps the other spellings of ü syllables onto the ones in the table, so "jv" becomes "ju" and
// "lue" becomes "lve"; anything else comes back unchanged, which makes lookups and keysOf_ use a
// single form.
std::string normalized(std::string syllable) {
    static const std::map<std::string, std::string> kCanonical = {
        {"jv", "ju"},   {"qv", "qu"},   {"xv", "xu"},   {"jve", "jue"},
        {"qve", "que"}, {"xve", "xue"}, {"lue", "lve"}, {"nue", "nve"},
    };
    auto it = kCanonical.find(syllable);
    return it != kCanonical.end() ? it->second : syllable;
}

// binary_search needs kStandardSyllables in ascending order; an entry out of place would make
// syllables go missing without any error.
bool isStandard(const std::string& syllable) {
    return std::binary_search(kStandardSyllables.begin(), kStandardSyllables.end(), syllable);
}

// Letters that type themselves as an initial; vowels and v are absent, so they become initial keys
// only when a layout puts zh, ch or sh on them.
constexpr std::string_view kPlainInitials = "bcdfghjklmnpqrstwxyz";
// Vowel keys also type their own letter as a final, in addition to whatever the chart puts on
// them.
constexpr std::string_view kOwnFinals = "aeiou";
// The syllables placed by the ZeroInitial rule rather than by an initial key.
const std::vector<std::string> kZeroInitialSyllables = {"a",  "ai", "an",  "ang", "ao", "e",
                                                        "ei", "en", "eng", "er",  "o",  "ou"};

// The finals a key types: the chart's, then the key's own letter when that is a final.
std::vector<std::string> finalsOn(const std::map<char, std::vector<std::string>>& finals,
                                  char key) {
    std::vector<std::string> out;
    if (auto it = finals.find(key); it != finals.end()) out = it->second;
    // The key's own letter is appended last and only when the chart does not already list it, so
    // chart finals come first; on key 'o' a chart giving "uo" yields "uo" then "o".
    if (kOwnFinals.find(key) != std::string_view::npos &&
        std::find(out.begin(), out.end(), std::string(1, key)) == out.end()) {
        out.emplace_back(1, key);
    }
    return out;
}

std::string keyName(char key) {
    return std::string(1, key);
}

}  // namespace

const std::vector<std::string>& standardSyllables() {
    return kStandardSyllables;
}

ShuangpinLayout::ShuangpinLayout(std::string name, std::string title,
                                 std::map<char, std::string> initials,
                                 std::map<char, std::vector<std::string>> finals, ZeroInitial zero)
    : name_(std::move(name)), title_(std::move(title)), finals_(std::move(finals)), zero_(zero) {
    // Defaults first, then the layout's own initials, so a layout entry on a key replaces that
    // key's default.
    for (char c : kPlainInitials) initialKeys_[c] = std::string(1, c);
    for (auto& [key, initial] : initials) initialKeys_[key] = initial;

    std::map<std::string, char> keyOfFinal;
    // Keys are scanned in ASCII order and emplace never overwrites, so each final maps to the
    // lowest key that types it; ';' (below every letter) wins over a letter carrying the same
    // final.
    for (char key = 0x20; key < 0x7f; ++key) {
        for (const std::string& f : finalsOn(finals_, key)) keyOfFinal.emplace(f, key);
    }
    // Keeps a pair only when the normalized spelling is a standard syllable. The first syllable to
    // claim a pair keeps it, and the first pair found for a syllable becomes its keys. A different
    // syllable arriving at a taken pair is noted in shadowed_ only if it has no keys yet.
    auto add = [this](const std::string& pair, const std::string& syllable) {
        const std::string s = normalized(syllable);
        if (!isStandard(s)) return;
        auto [it, fresh] = pairs_.emplace(pair, s);
        if (fresh) {
            keysOf_.emplace(s, pair);
        } else if (it->second != s && !keysOf_.contains(s)) {
            shadowed_.push_back(s);
        }
    };

    // Syllables without an initial first: their first key is never an initial key in a layout
    // that works.
    for (const std::string& f : kZeroInitialSyllables) {
        auto finalKey = keyOfFinal.find(f);
        std::string pair;
        // Worked pairs: under natural, "a" gives "aa", "ai" gives "ai", and "ang" takes 'a' plus
        // the key for "ang" ('h' in the first built-in layout, so "ah"). Under oKey, "a" gives
        // "oa", since 'a' types its own final. Under firstLetter, "ai" on 's' gives "as".
        switch (zero_) {
            case ZeroInitial::oKey:
                if (finalKey != keyOfFinal.end()) pair = {'o', finalKey->second};
                break;
            case ZeroInitial::natural:
                if (f.size() == 1) {
                    pair = f + f;
                } else if (f.size() == 2) {
                    pair = f;
                } else if (finalKey != keyOfFinal.end()) {
                    pair = {f[0], finalKey->second};
                }
                break;
            case ZeroInitial::firstLetter:
                if (finalKey != keyOfFinal.end()) pair = {f[0], finalKey->second};
                break;
        }
        // A final that no key types leaves the pair empty, and that syllable then has no keys
        // here.
        if (!pair.empty()) add(pair, f);
    }
    // Every initial key is tried with every printable key's finals, and add() drops spellings that
    // are not syllables. Keys run in ascending order, which decides which pair a syllable keeps:
    // 'j' with 'u' spells "ju" before 'j' with 'v' spells "jv", which normalizes to "ju", so "ju"
    // keeps the pair "ju".
    for (const auto& [initialKey, initial] : initialKeys_) {
        for (char finalKey = 0x20; finalKey < 0x7f; ++finalKey) {
            for (const std::string& f : finalsOn(finals_, finalKey)) {
                add(std::string{initialKey, finalKey}, initial + f);
            }
        }
    }
    // A syllable that lost one pair may have won another.
    std::erase_if(shadowed_, [this](const std::string& s) { return keysOf_.contains(s); });
    // Sorted and deduplicated, because one syllable can lose several pairs and be pushed once for
    // each.
    std::sort(shadowed_.begin(), shadowed_.end());
    shadowed_.erase(std::unique(shadowed_.begin(), shadowed_.end()), shadowed_.end());
}

// Lists only the two-letter initials with their keys, then each sample final's key, taken as the
// second key of its sample syllable's pair. If "zhang" is typed "vh", the hint shows "ang=h"; a
// sample syllable without a pair leaves its final out.
std::string ShuangpinLayout::hint() const {
    std::string out = title_ + ":";
    for (const auto& [key, initial] : initialKeys_) {
        if (initial.size() == 2) out += " " + initial + "=" + keyName(key);
    }
    // The finals whose keys differ most between layouts, each shown by a syllable that has it.
    static constexpr std::pair<const char*, const char*> kShown[] = {
        {"ang", "zhang"}, {"eng", "zheng"}, {"ing", "ying"}, {"ong", "zhong"}, {"iang", "liang"}};
    for (const auto& [f, syllable] : kShown) {
        if (auto k = keys(syllable)) out += std::string(" ") + f + "=" + keyName((*k)[1]);
    }
    switch (zero_) {
        case ZeroInitial::oKey:
            out += ", 零声母 o+韵母";
            break;
        case ZeroInitial::natural:
            out += ", 零声母 aa ai ah";
            break;
        case ZeroInitial::firstLetter:
            out += ", 零声母 首字母+韵母";
            break;
    }
    return out;
}

// The pair is matched exactly as typed, with no normalization, so uppercase keys find nothing.
std::optional<std::string> ShuangpinLayout::syllable(std::string_view pair) const {
    auto it = pairs_.find(std::string(pair));
    if (it == pairs_.end()) return std::nullopt;
    return it->second;
}

std::optional<std::string> ShuangpinLayout::initial(char key) const {
    auto it = initialKeys_.find(key);
    if (it == initialKeys_.end()) return std::nullopt;
    return it->second;
}

// The syllable is normalized first, so "lue" and "lve" find the same pair.
std::optional<std::string> ShuangpinLayout::keys(std::string_view syllable) const {
    auto it = keysOf_.find(normalized(std::string(syllable)));
    if (it == keysOf_.end()) return std::nullopt;
    return it->second;
}

// A key counts if the chart or its own vowel gives it a final, or if it is the second key of any
// pair, which covers zero-initial pairs such as "aa"; the pair scan is linear over the whole map.
bool ShuangpinLayout::isFinalKey(char key) const {
    return !finalsOn(finals_, key).empty() ||
           std::any_of(pairs_.begin(), pairs_.end(),
                       [key](const auto& entry) { return entry.first[1] == key; });
}

// ---- The shipped layouts, from their published key charts ----
// One table, long because it is data: a layout a screen, read against its chart.

const std::vector<std::shared_ptr<const ShuangpinLayout>>& builtinShuangpinLayouts() {
    using F = std::map<char, std::vector<std::string>>;
    // Built once, on the first call, as a function-local static; the list order is the order of
    // the names in the unknown-layout message and the order findShuangpinLayout() searches.
    static const std::vector<std::shared_ptr<const ShuangpinLayout>> kLayouts = {
        std::make_shared<const ShuangpinLayout>(
            "ziranma", "自然码", std::map<char, std::string>{{'v', "zh"}, {'i', "ch"}, {'u', "sh"}},
            F{{'q', {"iu"}},      {'w', {"ua", "ia"}},    {'r', {"uan"}},
              {'t', {"ue"}},      {'y', {"uai", "ing"}},  {'o', {"uo"}},
              {'p', {"un"}},      {'s', {"ong", "iong"}}, {'d', {"uang", "iang"}},
              {'f', {"en"}},      {'g', {"eng"}},         {'h', {"ang"}},
              {'j', {"an"}},      {'k', {"ao"}},          {'l', {"ai"}},
              {'z', {"ei"}},      {'x', {"ie"}},          {'c', {"iao"}},
              {'v', {"ui", "v"}}, {'b', {"ou"}},          {'n', {"in"}},
              {'m', {"ian"}}},
            ZeroInitial::natural),
        std::make_shared<const ShuangpinLayout>(
            "microsoft", "微软双拼",
            std::map<char, std::string>{{'v', "zh"}, {'i', "ch"}, {'u', "sh"}},
            F{{'q', {"iu"}},  {'w', {"ia", "ua"}},    {'r', {"uan", "er"}},
              {'t', {"ue"}},  {'y', {"uai", "v"}},    {'o', {"uo"}},
              {'p', {"un"}},  {'s', {"ong", "iong"}}, {'d', {"uang", "iang"}},
              {'f', {"en"}},  {'g', {"eng"}},         {'h', {"ang"}},
              {'j', {"an"}},  {'k', {"ao"}},          {'l', {"ai"}},
              {';', {"ing"}}, {'z', {"ei"}},          {'x', {"ie"}},
              {'c', {"iao"}}, {'v', {"ui", "ve"}},    {'b', {"ou"}},
              {'n', {"in"}},  {'m', {"ian"}}},
            ZeroInitial::oKey),
        std::make_shared<const ShuangpinLayout>(
            "xiaohe", "小鹤双拼",
            std::map<char, std::string>{{'v', "zh"}, {'i', "ch"}, {'u', "sh"}},
            F{{'q', {"iu"}},       {'w', {"ei"}},          {'r', {"uan"}},
              {'t', {"ue", "ve"}}, {'y', {"un"}},          {'o', {"uo"}},
              {'p', {"ie"}},       {'s', {"ong", "iong"}}, {'d', {"ai"}},
              {'f', {"en"}},       {'g', {"eng"}},         {'h', {"ang"}},
              {'j', {"an"}},       {'k', {"uai", "ing"}},  {'l', {"uang", "iang"}},
              {'z', {"ou"}},       {'x', {"ua", "ia"}},    {'c', {"ao"}},
              {'v', {"ui", "v"}},  {'b', {"in"}},          {'n', {"iao"}},
              {'m', {"ian"}}},
            ZeroInitial::natural),
        std::make_shared<const ShuangpinLayout>(
            "sogou", "搜狗双拼", std::map<char, std::string>{{'v', "zh"}, {'i', "ch"}, {'u', "sh"}},
            F{{'q', {"iu"}},  {'w', {"ia", "ua"}},    {'r', {"uan", "er"}},
              {'t', {"ue"}},  {'y', {"uai", "v"}},    {'o', {"uo"}},
              {'p', {"un"}},  {'s', {"ong", "iong"}}, {'d', {"uang", "iang"}},
              {'f', {"en"}},  {'g', {"eng"}},         {'h', {"ang"}},
              {'j', {"an"}},  {'k', {"ao"}},          {'l', {"ai"}},
              {';', {"ing"}}, {'z', {"ei"}},          {'x', {"ie"}},
              {'c', {"iao"}}, {'v', {"ui"}},          {'b', {"ou"}},
              {'n', {"in"}},  {'m', {"ian"}}},
            ZeroInitial::oKey),
        std::make_shared<const ShuangpinLayout>(
            "ziguang", "紫光双拼",
            std::map<char, std::string>{{'u', "zh"}, {'a', "ch"}, {'i', "sh"}},
            F{{'q', {"ao"}},       {'w', {"en"}},           {'r', {"an"}},
              {'t', {"eng"}},      {'y', {"in", "uai"}},    {'o', {"uo"}},
              {'p', {"ai"}},       {'s', {"ang"}},          {'d', {"ie"}},
              {'f', {"ian"}},      {'g', {"iang", "uang"}}, {'h', {"ong", "iong"}},
              {'j', {"iu", "er"}}, {'k', {"ei"}},           {'l', {"uan"}},
              {';', {"ing"}},      {'z', {"ou"}},           {'x', {"ia", "ua"}},
              {'b', {"iao"}},      {'n', {"ui", "ue"}},     {'m', {"un"}},
              {'v', {"v"}}},
            ZeroInitial::oKey),
        std::make_shared<const ShuangpinLayout>(
            "abc", "智能ABC", std::map<char, std::string>{{'a', "zh"}, {'e', "ch"}, {'v', "sh"}},
            F{{'q', {"ei"}},       {'w', {"ian"}},
              {'r', {"iu", "er"}}, {'t', {"iang", "uang"}},
              {'y', {"ing"}},      {'o', {"uo"}},
              {'p', {"uan"}},      {'s', {"ong", "iong"}},
              {'d', {"ia", "ua"}}, {'f', {"en"}},
              {'g', {"eng"}},      {'h', {"ang"}},
              {'j', {"an"}},       {'k', {"ao"}},
              {'l', {"ai"}},       {'z', {"iao"}},
              {'x', {"ie"}},       {'c', {"in", "uai"}},
              {'v', {"v"}},        {'b', {"ou"}},
              {'n', {"un"}},       {'m', {"ue", "ui"}}},
            ZeroInitial::oKey),
        std::make_shared<const ShuangpinLayout>(
            "pinyinjiajia", "拼音加加",
            std::map<char, std::string>{{'v', "zh"}, {'u', "ch"}, {'i', "sh"}},
            F{{'q', {"er", "ing"}},   {'w', {"ei"}},  {'r', {"en"}},      {'t', {"eng"}},
              {'y', {"iong", "ong"}}, {'o', {"uo"}},  {'p', {"ou"}},      {'s', {"ai"}},
              {'d', {"ao"}},          {'f', {"an"}},  {'g', {"ang"}},     {'h', {"iang", "uang"}},
              {'j', {"ian"}},         {'k', {"iao"}}, {'l', {"in"}},      {'z', {"un"}},
              {'x', {"uai", "ue"}},   {'c', {"uan"}}, {'v', {"ui", "v"}}, {'b', {"ia", "ua"}},
              {'n', {"iu"}},          {'m', {"ie"}}},
            ZeroInitial::firstLetter),
    };
    return kLayouts;
}

// Linear search by exact name; nullptr when none matches, which lets resolveShuangpinLayout() fall
// through to the user and path forms.
std::shared_ptr<const ShuangpinLayout> findShuangpinLayout(std::string_view name) {
    for (const auto& layout : builtinShuangpinLayouts()) {
        if (layout->name() == name) return layout;
    }
    return nullptr;
}

// ---- User layouts ----

namespace {

// A single lowercase letter or ';'; uppercase letters, digits and longer words are refused.
bool isLayoutKey(const std::string& word) {
    return word.size() == 1 && ((word[0] >= 'a' && word[0] <= 'z') || word[0] == ';');
}

// Whether `f` ends some standard syllable (or is one of ü's spellings): a final a key may type.
bool isFinal(const std::string& f) {
    // Only lowercase letters are accepted; beyond "v" and "ve", any ending of a standard syllable
    // counts, so "ang", "ng" and even the single letter "n" pass.
    if (f.find_first_not_of("abcdefghijklmnopqrstuvwxyz") != std::string::npos) return false;
    return f == "v" || f == "ve" ||
           std::any_of(
               kStandardSyllables.begin(), kStandardSyllables.end(), [&](const std::string& s) {
                   return s.size() >= f.size() && s.compare(s.size() - f.size(), f.size(), f) == 0;
               });
}

// A user layout file read statement by statement; each statement's errors name its line.
struct LayoutReader {
    // Used when the file has no name line.
    std::string title = "自定义双拼";
    std::map<char, std::string> initials;
    std::map<char, std::vector<std::string>> finals;
    std::optional<ZeroInitial> zero;
    std::vector<std::string> errors;
    // Number of the line being read, counting from 1; statement() raises it before anything else,
    // so blank and comment lines are counted too.
    int number = 0;

    // bad() returns void, so callers write return bad(...) to record the error and stop in one
    // step.
    void bad(const std::string& why) {
        errors.push_back("line " + std::to_string(number) + ": " + why);
    }

    void name(const std::string& line, const std::vector<std::string>& w) {
        if (w.size() < 2) return bad("name needs a title");
        // The line has already lost any # comment; the title runs from its first word to the end
        // of the line, so inner spaces stay, and trailing spaces and a CR from CRLF files are
        // trimmed.
        title = line.substr(line.find(w[1]));
        while (!title.empty() && (title.back() == ' ' || title.back() == '\r')) title.pop_back();
    }

    void initial(const std::vector<std::string>& w) {
        if (w.size() != 3 || (w[1] != "zh" && w[1] != "ch" && w[1] != "sh") || !isLayoutKey(w[2])) {
            return bad("expected \"initial zh|ch|sh <key>\"");
        }
        // zh, ch or sh on a key that already types its own consonant is refused; vowel keys, v and
        // ';' are allowed.
        if (kPlainInitials.find(w[2][0]) != std::string_view::npos) {
            return bad("key " + w[2] + " is already the initial " + w[2]);
        }
        // Each key may carry only one of the three; the same initial on two different keys passes
        // here and in complete().
        if (initials.contains(w[2][0])) {
            return bad("key " + w[2] + " already types " + initials[w[2][0]]);
        }
        initials[w[2][0]] = w[1];
    }

    void final(const std::vector<std::string>& w) {
        if (w.size() < 3 || !isLayoutKey(w[1])) return bad("expected \"final <key> <final>…\"");
        // Each word is checked on its own, so the valid finals on a line are kept even when others
        // are reported; repeated lines for a key add to its list.
        for (std::size_t i = 2; i < w.size(); ++i) {
            if (isFinal(w[i])) {
                finals[w[1][0]].push_back(w[i]);
            } else {
                bad("\"" + w[i] + "\" is no final");
            }
        }
    }

    void zeroInitial(const std::vector<std::string>& w) {
        static const std::map<std::string, ZeroInitial> kRules = {
            {"o", ZeroInitial::oKey},
            {"natural", ZeroInitial::natural},
            {"first-letter", ZeroInitial::firstLetter}};
        // Exactly one word must follow "zero"; anything else reports the expected form.
        const auto rule = w.size() == 2 ? kRules.find(w[1]) : kRules.end();
        if (rule == kRules.end()) return bad("expected \"zero o|natural|first-letter\"");
        zero = rule->second;
    }

    void statement(std::string line) {
        ++number;
        // Everything from # onward is dropped, so a title cannot contain #.
        if (auto hash = line.find('#'); hash != std::string::npos) line.erase(hash);
        std::istringstream words(line);
        std::vector<std::string> w;
        // Words split on any whitespace, including a trailing CR.
        for (std::string word; words >> word;) w.push_back(word);
        if (w.empty()) return;
        if (w[0] == "name") return name(line, w);
        if (w[0] == "initial") return initial(w);
        if (w[0] == "final") return final(w);
        if (w[0] == "zero") return zeroInitial(w);
        bad("unknown statement \"" + w[0] + "\" (name, initial, final or zero)");
    }

    // What the whole file lacks, after its lines.
    void complete() {
        // Each of zh, ch and sh must be on some key, and a zero rule must be given; these are
        // checked once after all lines.
        for (const char* needed : {"zh", "ch", "sh"}) {
            if (std::none_of(initials.begin(), initials.end(),
                             [&](const auto& e) { return e.second == needed; })) {
                errors.push_back(std::string("no key for the initial ") + needed);
            }
        }
        if (!zero) errors.push_back("no \"zero\" line: how syllables without an initial are typed");
    }
};

}  // namespace

// Reads every line and collects all errors before building anything; a layout is made only when
// there are none, so a returned layout always has the three initials and a zero rule. `name`
// becomes the layout's name.
ShuangpinLayoutFile parseShuangpinLayout(std::string_view text, std::string name) {
    LayoutReader reader;
    std::istringstream lines{std::string(text)};
    // getline splits on line feeds only; a CR left at a line's end is dealt with by the word split
    // and the title trim.
    for (std::string line; std::getline(lines, line);) reader.statement(line);
    reader.complete();
    ShuangpinLayoutFile out;
    out.errors = std::move(reader.errors);
    if (!out.errors.empty()) return out;
    out.layout = std::make_shared<const ShuangpinLayout>(std::move(name), std::move(reader.title),
                                                         std::move(reader.initials),
                                                         std::move(reader.finals), *reader.zero);
    return out;
}

ShuangpinLayoutFile loadShuangpinLayout(const std::filesystem::path& path) {
    // Binary mode keeps the bytes as they are; CRLF endings are handled by the reader.
    std::ifstream in(path, std::ios::binary);
    if (!in) return {nullptr, {"cannot read " + path.string()}};
    std::ostringstream text;
    text << in.rdbuf();
    ShuangpinLayoutFile file = parseShuangpinLayout(text.str(), path.string());
    // Each error is prefixed with the path, ahead of its line number.
    for (std::string& e : file.errors) e = path.string() + ": " + e;
    return file;
}

ShuangpinLayoutFile resolveShuangpinLayout(
    std::string_view nameOrPath, const std::optional<std::filesystem::path>& configFolder) {
    // Built-in names are tried first, so a layout file whose name matches a built-in one must be
    // given as a path containing '/'.
    if (auto builtin = findShuangpinLayout(nameOrPath)) return {builtin, {}};
    if (nameOrPath == "user") {
        if (!configFolder) return {nullptr, {"no per-user folder for the user layout"}};
        return loadShuangpinLayout(*configFolder / kUserShuangpinLayoutFile);
    }
    // Any text containing '/' is taken as a path, relative ones included.
    if (nameOrPath.find('/') != std::string_view::npos) {
        return loadShuangpinLayout(std::filesystem::path(nameOrPath));
    }
    std::string known;
    // The message lists every built-in name, each after a space.
    for (const auto& layout : builtinShuangpinLayouts()) known += " " + layout->name();
    return {nullptr,
            {"unknown shuangpin layout \"" + std::string(nameOrPath) + "\"; known:" + known +
             ", user, or a path to a layout file"}};
}

// ---- Reading keys ----

ShuangpinReading readShuangpin(const ShuangpinLayout& layout, std::string_view keys) {
    // Splits keys into pairs from the start; an odd last key is read alone as an initial. Pinyin
    // joins the piece texts with apostrophes, while validPinyin and validKeys stop growing at the
    // first invalid piece. Example with zh on 'v', "ang" on 'h' and "uo" on 'o': "vhgo" reads as
    // zhang and guo, pinyin "zhang'guo" with 4 valid keys; "vhgox" adds the initial x.
    ShuangpinReading out;
    for (std::size_t i = 0; i < keys.size(); i += 2) {
        ShuangpinPiece piece;
        piece.keys = std::string(keys.substr(i, 2));
        std::optional<std::string> text =
            piece.keys.size() == 2 ? layout.syllable(piece.keys) : layout.initial(piece.keys[0]);
        if (text) {
            piece.kind = piece.keys.size() == 2 ? ShuangpinPiece::Kind::syllable
                                                : ShuangpinPiece::Kind::initial;
            piece.text = *text;
        } else {
            piece.kind = ShuangpinPiece::Kind::invalid;
            // An invalid piece carries its raw keys as text, so the pinyin still shows what was
            // typed.
            piece.text = piece.keys;
            out.hasInvalid = true;
        }
        if (!out.pinyin.empty()) out.pinyin += '\'';
        out.pinyin += piece.text;
        if (!out.hasInvalid) {
            out.validPinyin = out.pinyin;
            out.validKeys += piece.keys.size();
        }
        out.pieces.push_back(std::move(piece));
    }
    return out;
}

// Example for pieces "zhang" and "guo", two keys each: 5 or 6 bytes give 2 keys, 9 gives 4, and 3
// gives nothing because the prefix ends inside a piece.
std::optional<std::size_t> ShuangpinReading::keysForPinyinPrefix(std::size_t bytes) const {
    if (bytes == 0) return 0;
    std::size_t end = 0;
    std::size_t keys = 0;
    for (const ShuangpinPiece& piece : pieces) {
        if (end > 0) ++end;  // the apostrophe before the piece
        end += piece.text.size();
        keys += piece.keys.size();
        // The prefix may or may not take the apostrophe after the piece.
        if (end == bytes || end + 1 == bytes) return keys;
        if (end > bytes) break;
    }
    return std::nullopt;
}

}  // namespace tavo::fe
