#include "lexicon/pinyin.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <limits>

#include "text/utf8.h"

namespace tavo::core {
namespace {

constexpr std::array<std::string_view, 419> kTable = {
    "a",      "ai",    "an",    "ang",   "ao",     "ba",    "bai",   "ban",    "bang",  "bao",
    "bei",    "ben",   "beng",  "bi",    "bian",   "biao",  "bie",   "bin",    "bing",  "bo",
    "bu",     "ca",    "cai",   "can",   "cang",   "cao",   "ce",    "cen",    "ceng",  "cha",
    "chai",   "chan",  "chang", "chao",  "che",    "chen",  "cheng", "chi",    "chong", "chou",
    "chu",    "chua",  "chuai", "chuan", "chuang", "chui",  "chun",  "chuo",   "ci",    "cong",
    "cou",    "cu",    "cuan",  "cui",   "cun",    "cuo",   "da",    "dai",    "dan",   "dang",
    "dao",    "de",    "dei",   "den",   "deng",   "di",    "dian",  "diao",   "die",   "ding",
    "diu",    "dong",  "dou",   "du",    "duan",   "dui",   "dun",   "duo",    "e",     "ei",
    "en",     "eng",   "er",    "fa",    "fan",    "fang",  "fei",   "fen",    "feng",  "fo",
    "fou",    "fu",    "ga",    "gai",   "gan",    "gang",  "gao",   "ge",     "gei",   "gen",
    "geng",   "gong",  "gou",   "gu",    "gua",    "guai",  "guan",  "guang",  "gui",   "gun",
    "guo",    "ha",    "hai",   "han",   "hang",   "hao",   "he",    "hei",    "hen",   "heng",
    "hong",   "hou",   "hu",    "hua",   "huai",   "huan",  "huang", "hui",    "hun",   "huo",
    "ji",     "jia",   "jian",  "jiang", "jiao",   "jie",   "jin",   "jing",   "jiong", "jiu",
    "ju",     "juan",  "jue",   "jun",   "jv",     "jve",   "ka",    "kai",    "kan",   "kang",
    "kao",    "ke",    "kei",   "ken",   "keng",   "kong",  "kou",   "ku",     "kua",   "kuai",
    "kuan",   "kuang", "kui",   "kun",   "kuo",    "la",    "lai",   "lan",    "lang",  "lao",
    "le",     "lei",   "leng",  "li",    "lia",    "lian",  "liang", "liao",   "lie",   "lin",
    "ling",   "liu",   "lo",    "long",  "lou",    "lu",    "luan",  "lue",    "lun",   "luo",
    "lv",     "lve",   "m",     "ma",    "mai",    "man",   "mang",  "mao",    "me",    "mei",
    "men",    "meng",  "mi",    "mian",  "miao",   "mie",   "min",   "ming",   "miu",   "mo",
    "mou",    "mu",    "na",    "nai",   "nan",    "nang",  "nao",   "ne",     "nei",   "nen",
    "neng",   "ni",    "nian",  "niang", "niao",   "nie",   "nin",   "ning",   "niu",   "nong",
    "nou",    "nu",    "nuan",  "nue",   "nuo",    "nv",    "nve",   "o",      "ou",    "pa",
    "pai",    "pan",   "pang",  "pao",   "pei",    "pen",   "peng",  "pi",     "pian",  "piao",
    "pie",    "pin",   "ping",  "po",    "pou",    "pu",    "qi",    "qia",    "qian",  "qiang",
    "qiao",   "qie",   "qin",   "qing",  "qiong",  "qiu",   "qu",    "quan",   "que",   "qun",
    "qv",     "qve",   "ran",   "rang",  "rao",    "re",    "ren",   "reng",   "ri",    "rong",
    "rou",    "ru",    "rua",   "ruan",  "rui",    "run",   "ruo",   "sa",     "sai",   "san",
    "sang",   "sao",   "se",    "sen",   "seng",   "sha",   "shai",  "shan",   "shang", "shao",
    "she",    "shei",  "shen",  "sheng", "shi",    "shou",  "shu",   "shua",   "shuai", "shuan",
    "shuang", "shui",  "shun",  "shuo",  "si",     "song",  "sou",   "su",     "suan",  "sui",
    "sun",    "suo",   "ta",    "tai",   "tan",    "tang",  "tao",   "te",     "tei",   "teng",
    "ti",     "tian",  "tiao",  "tie",   "ting",   "tong",  "tou",   "tu",     "tuan",  "tui",
    "tun",    "tuo",   "wa",    "wai",   "wan",    "wang",  "wei",   "wen",    "weng",  "wo",
    "wu",     "xi",    "xia",   "xian",  "xiang",  "xiao",  "xie",   "xin",    "xing",  "xiong",
    "xiu",    "xu",    "xuan",  "xue",   "xun",    "xv",    "xve",   "ya",     "yan",   "yang",
    "yao",    "ye",    "yi",    "yin",   "ying",   "yo",    "yong",  "you",    "yu",    "yuan",
    "yue",    "yun",   "za",    "zai",   "zan",    "zang",  "zao",   "ze",     "zei",   "zen",
    "zeng",   "zha",   "zhai",  "zhan",  "zhang",  "zhao",  "zhe",   "zhei",   "zhen",  "zheng",
    "zhi",    "zhong", "zhou",  "zhu",   "zhua",   "zhuai", "zhuan", "zhuang", "zhui",  "zhun",
    "zhuo",   "zi",    "zong",  "zou",   "zu",     "zuan",  "zui",   "zun",    "zuo",
};
static_assert(std::ranges::is_sorted(kTable), "prefixes are counted between neighbours");
static_assert(std::ranges::adjacent_find(kTable) == kTable.end());

constexpr std::size_t kSearchCap = 16;

// The table as a letter automaton: walking a text from a position visits every syllable that
// starts there in one pass, so cutting costs a few array reads per position instead of a search
// per candidate length.
struct AutomatonState {
    std::array<std::uint16_t, 26> next{};  // 0: no syllable continues with that letter
    bool accepts = false;                  // the letters so far spell a syllable
};

constexpr std::size_t count_prefixes() {
    // Sorted, so a prefix is new exactly where it differs from the previous entry.
    std::size_t states = 1;
    std::string_view previous;
    for (std::string_view syllable : kTable) {
        std::size_t shared = 0;
        while (shared < previous.size() && shared < syllable.size() &&
               previous[shared] == syllable[shared]) {
            ++shared;
        }
        states += syllable.size() - shared;
        previous = syllable;
    }
    return states;
}

constexpr auto kAutomaton = [] {
    std::array<AutomatonState, count_prefixes()> states{};
    std::size_t used = 1;
    for (std::string_view syllable : kTable) {
        std::size_t state = 0;
        for (char c : syllable) {
            auto& next = states[state].next[static_cast<std::size_t>(c - 'a')];
            if (next == 0) next = static_cast<std::uint16_t>(used++);
            state = next;
        }
        states[state].accepts = true;
    }
    return states;
}();
static_assert(kAutomaton.size() < std::numeric_limits<std::uint16_t>::max());

// The next state after `c`, or 0 when no syllable goes on with it.
constexpr std::size_t step(std::size_t state, char c) {
    const auto letter = static_cast<unsigned char>(c) - static_cast<unsigned>('a');
    return letter < 26 ? kAutomaton[state].next[letter] : 0;
}

// A text of one to eight bytes as one number: its bytes, little-endian, under its length. Two
// overlapping loads cover lengths that are not a power of two without reading past the text.
constexpr std::uint64_t pack(std::string_view text) {
    const auto byte = [&](std::size_t i) {
        return std::uint64_t{static_cast<unsigned char>(text[i])} << (8 * i);
    };
    std::uint64_t packed = 0;
    const std::size_t n = text.size();
    if (std::is_constant_evaluated() || n < 4) {
        for (std::size_t i = 0; i < n; ++i) packed |= byte(i);
    } else {
        std::uint32_t low = 0, high = 0;
        std::memcpy(&low, text.data(), 4);
        std::memcpy(&high, text.data() + n - 4, 4);
        packed = std::uint64_t{low} | (std::uint64_t{high} << (8 * (n - 4)));
    }
    return packed | (std::uint64_t{n} << 56);
}

// The syllables by their packed spelling, open addressing: the membership test every cut,
// coverage run and lattice segment asks is one multiply and, nearly always, one probe.
constexpr unsigned kSlotBits = 11;
constexpr std::size_t kSyllableSlots = std::size_t{1} << kSlotBits;
static_assert(kSyllableSlots >= 4 * kTable.size());

constexpr std::size_t slot_of(std::uint64_t packed) {
    return static_cast<std::size_t>((packed * 0x9E3779B97F4A7C15ull) >> (64 - kSlotBits));
}

constexpr auto kSyllableSet = [] {
    std::array<std::uint64_t, kSyllableSlots> slots{};
    for (std::string_view syllable : kTable) {
        std::size_t slot = slot_of(pack(syllable));
        while (slots[slot] != 0) slot = (slot + 1) % kSyllableSlots;
        slots[slot] = pack(syllable);
    }
    return slots;
}();

bool is_ascii_letter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Calls take(syllable, length) for every syllable at `pos`, longest first and no shorter than
// `min_bytes`, until take returns true. Every table entry is ASCII, so a match never splits a
// multi-byte character.
template <typename Take>
bool each_syllable_at(std::string_view text, std::size_t pos, std::size_t min_bytes, Take&& take) {
    std::array<std::size_t, kMaxSyllableBytes> lengths;
    std::size_t found = 0;
    const std::size_t longest = std::min(kMaxSyllableBytes, text.size() - pos);
    for (std::size_t len = 1, state = 0; len <= longest; ++len) {
        state = step(state, text[pos + len - 1]);
        if (state == 0) break;
        if (kAutomaton[state].accepts) lengths[found++] = len;
    }
    while (found > 0) {
        const std::size_t len = lengths[--found];
        if (len < min_bytes) break;
        if (take(text.substr(pos, len), len)) return true;
    }
    return false;
}

// The cuts of the input from every byte position on, each list capped and kept once per call, so
// the result is the first cuts in search order. Positions are solved from the end backwards: each
// one then finds the positions after it solved, which gives exactly what a memoised depth-first
// search from the front gives, without recursion as deep as the input is long. A cut is a chain
// of nodes shared between positions: putting an element in front of every cut of the rest costs
// one node per cut instead of a copy of it, and a position's cuts are one range of nodes.
template <typename Elem, typename Alternatives>
class CutSearch {
  public:
    CutSearch(std::string_view text, std::size_t cap, Alternatives alternatives)
        : text_(text), cap_(cap), alternatives_(alternatives), memo_(text.size() + 1) {
        nodes_.reserve(text.size() * 4);
    }

    std::vector<std::vector<Elem>> run() {
        memo_[text_.size()] = kOnlyEmptyCut;
        for (std::size_t pos = text_.size(); pos-- > 0;) {
            // An apostrophe only marks a boundary: the cuts after it are the cuts at it.
            memo_[pos] = text_[pos] == '\'' ? memo_[pos + 1] : solve(pos);
        }
        const Cuts& cuts = memo_[0];
        std::vector<std::vector<Elem>> out;
        out.reserve(cuts.count);
        for (std::size_t i = 0; i < cuts.count; ++i) {
            std::size_t length = 0;
            for (Link l = cuts.at(i); l != kEnd; l = nodes_[l].rest) ++length;
            auto& cut = out.emplace_back();
            cut.reserve(length);
            for (Link l = cuts.at(i); l != kEnd; l = nodes_[l].rest) cut.push_back(nodes_[l].head);
        }
        return out;
    }

  private:
    using Link = std::size_t;  // index into nodes_; kEnd is the empty cut
    static constexpr Link kEnd = std::numeric_limits<Link>::max();

    struct Node {
        Elem head;
        Link rest;
    };

    // The cuts of the input from one position on: chains starting at nodes_[first + i].
    struct Cuts {
        Link first = 0;
        std::size_t count = 0;
        Link at(std::size_t i) const { return first == kEnd ? kEnd : first + i; }
    };
    static constexpr Cuts kOnlyEmptyCut = {kEnd, 1};

    // Tries the alternatives at `pos` in their order and stops as soon as the cap is reached.
    Cuts solve(std::size_t pos) {
        const Link first = nodes_.size();
        // Puts `head` in front of each cut of the input after it; true once the cap is reached.
        auto extend = [&](Elem head, std::size_t len, bool rest_must_be_nonempty) {
            const Cuts rest = memo_[pos + len];
            for (std::size_t i = 0; i < rest.count; ++i) {
                if (rest_must_be_nonempty && rest.at(i) == kEnd) continue;
                nodes_.push_back({head, rest.at(i)});
                if (nodes_.size() - first >= cap_) return true;
            }
            return false;
        };
        alternatives_(text_, pos, extend);
        return {first, nodes_.size() - first};
    }

    std::string_view text_;
    std::size_t cap_;
    Alternatives alternatives_;
    std::vector<Node> nodes_;
    std::vector<Cuts> memo_;  // by byte position; memo_[size] is the end of the input
};

template <typename Elem, typename Alternatives>
std::vector<std::vector<Elem>> search(std::string_view text, std::size_t cap,
                                      Alternatives alternatives) {
    return CutSearch<Elem, Alternatives>(text, cap, alternatives).run();
}

}  // namespace

constinit const std::span<const std::string_view> kSyllables{kTable};

bool is_valid_syllable(std::string_view text) {
    if (text.empty() || text.size() > kMaxSyllableBytes) return false;
    const std::uint64_t packed = pack(text);
    for (std::size_t slot = slot_of(packed);; slot = (slot + 1) % kSyllableSlots) {
        if (kSyllableSet[slot] == packed) return true;
        if (kSyllableSet[slot] == 0) return false;
    }
}

bool starts_a_syllable(std::string_view text) {
    std::size_t state = 0;
    for (const char c : text) {
        state = step(state, c);
        if (state == 0) return false;
    }
    return !text.empty();
}

std::string_view normalize_syllable(std::string_view text) {
    // After j, q and x ü is written u; after l and n it stays v, as lu and nu are other syllables.
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 8> kCanonical = {{
        {"jv", "ju"},
        {"qv", "qu"},
        {"xv", "xu"},
        {"jve", "jue"},
        {"qve", "que"},
        {"xve", "xue"},
        {"lue", "lve"},
        {"nue", "nve"},
    }};
    // Every lexicon lookup passes through here: most syllables leave at this test.
    if (text.size() < 2 || text.size() > 3 || (text[1] != 'v' && text[1] != 'u')) return text;
    for (const auto& [from, to] : kCanonical) {
        if (text == from) return to;
    }
    return text;
}

bool is_compound_initial(std::string_view text) {
    return text == "zh" || text == "ch" || text == "sh";
}

bool is_jianpin(std::string_view text) {
    if (text.size() < 2 || text.size() > kMaxSyllableBytes) return false;
    std::array<char, kMaxSyllableBytes> buffer{};
    std::size_t count = 0;
    for (char c : text) {
        if (c == '\'') continue;
        if (c < 'a' || c > 'z') return false;
        buffer[count++] = c;
    }
    if (count < 2) return true;
    std::string_view letters(buffer.data(), count);
    for (std::size_t i = 0; i + 1 < letters.size(); ++i) {
        if (is_valid_syllable(letters.substr(i, 2))) return false;
    }
    if (letters[0] == 'i' || letters[0] == 'u') return false;
    // v is deliberately missing: an abbreviation may contain it.
    return letters.find_first_of("aeiou", 1) == std::string_view::npos;
}

std::vector<Span> parse_pinyin(std::string_view text) {
    std::vector<Span> spans;
    std::size_t pos = 0;
    while (pos < text.size()) {
        if (text[pos] == ' ' || text[pos] == '\'') {
            ++pos;
            continue;
        }
        std::size_t len = 0;
        each_syllable_at(text, pos, 1, [&](std::string_view, std::size_t n) {
            len = n;
            return true;
        });
        if (len == 0) {
            // One character; a truncated sequence at the end must not reach past it.
            len = std::min(utf8::sequence_length(static_cast<unsigned char>(text[pos])),
                           text.size() - pos);
        }
        spans.push_back({pos, pos + len});
        pos += len;
    }
    return spans;
}

std::vector<Segmentation> segmentations(std::string_view text, std::size_t limit) {
    if (limit == 0) return {};
    return search<std::string_view>(
        text, limit, [](std::string_view t, std::size_t pos, auto& extend) {
            each_syllable_at(t, pos, 1, [&](std::string_view s, std::size_t len) {
                return extend(s, len, false);
            });
        });
}

// Calls `next` with each position a cut can go on from after `pos`: past an apostrophe, or past
// each syllable starting there.
template <typename Next>
void each_boundary_after(std::string_view text, std::size_t pos, Next&& next) {
    if (text[pos] == '\'') {
        next(pos + 1);
        return;
    }
    each_syllable_at(text, pos, 1, [&](std::string_view, std::size_t len) {
        next(pos + len);
        return false;
    });
}

// Which positions of `text` a cut reaches from its start, forwards, so that an input that fails
// early is rejected without looking at the rest; [size] says whether the whole text is cut.
std::vector<char> reach_from_start(std::string_view text) {
    std::vector<char> reached(text.size() + 1, false);
    reached[0] = true;
    for (std::size_t pos = 0; pos < text.size(); ++pos) {
        if (reached[pos]) each_boundary_after(text, pos, [&](std::size_t q) { reached[q] = true; });
    }
    return reached;
}

bool has_segmentation(std::string_view text) {
    return reach_from_start(text).back();
}

VariantSegmentations::VariantSegmentations(std::string_view text)
    : text_(text), from_start_(reach_from_start(text)), to_end_(text.size() + 1, false) {
    const std::size_t n = text.size();
    to_end_[n] = true;
    for (std::size_t pos = n; pos-- > 0;) {
        each_boundary_after(text, pos, [&](std::size_t q) {
            if (to_end_[q]) to_end_[pos] = true;
        });
    }
}

bool VariantSegmentations::has_segmentation(std::string_view variant) const {
    const std::size_t n = variant.size();
    const std::size_t n_text = text_.size();
    // The variant reads as the text up to `same_head` and from `tail` on.
    const auto mismatch = std::mismatch(variant.begin(), variant.end(), text_.begin(), text_.end());
    const auto same_head = static_cast<std::size_t>(mismatch.first - variant.begin());
    std::size_t same_tail = 0;
    const std::size_t tail_limit = std::min(n, n_text) - same_head;
    while (same_tail < tail_limit && variant[n - 1 - same_tail] == text_[n_text - 1 - same_tail]) {
        ++same_tail;
    }
    const std::size_t tail = n - same_tail;
    // A position up to `same_head` is reached exactly when the text's is; from a position at or
    // past `tail` the end is reached exactly when the text's matching position reaches it.
    const auto ends = [&](std::size_t q) { return to_end_[q + n_text - n]; };

    // The last boundary at or before `same_head` is at most one syllable (six bytes) before it.
    const std::size_t low = same_head >= kMaxSyllableBytes ? same_head - kMaxSyllableBytes : 0;
    for (std::size_t p = std::max(low, tail); p <= same_head; ++p) {
        if (from_start_[p] && ends(p)) return true;
    }
    reached_.assign(tail > low ? tail - low : 0, false);
    for (std::size_t p = low; p < tail; ++p) {
        if (!(p <= same_head ? from_start_[p] : reached_[p - low])) continue;
        bool found = false;
        each_boundary_after(variant, p, [&](std::size_t q) {
            if (q >= tail) {
                found = found || ends(q);
            } else {
                reached_[q - low] = true;
            }
        });
        if (found) return true;
    }
    return false;
}

std::vector<TokenSegmentation> segmentations_tokens(std::string_view text) {
    return search<Token>(text, kSearchCap, [](std::string_view t, std::size_t pos, auto& extend) {
        // One-letter syllables (a, e, o, m) are left to the Initial reading below.
        if (each_syllable_at(t, pos, 2, [&](std::string_view s, std::size_t len) {
                return extend(Token{Token::Kind::Syllable, s}, len, false);
            })) {
            return;
        }
        // A compound initial must be followed by something: a trailing zh stays two letters.
        std::string_view two = t.substr(pos, 2);
        if (is_compound_initial(two) && extend(Token{Token::Kind::CompoundInitial, two}, 2, true)) {
            return;
        }
        if (is_ascii_letter(t[pos]))
            extend(Token{Token::Kind::Initial, t.substr(pos, 1)}, 1, false);
    });
}

std::vector<TokenSegmentation> initial_readings(std::string_view text, std::size_t limit) {
    std::vector<std::size_t> pairs;  // where a zh, ch or sh starts
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\'') continue;
        if (c < 'a' || c > 'z') return {};
        if (i + 1 < text.size() && text[i + 1] == 'h' && (c == 'z' || c == 'c' || c == 's')) {
            pairs.push_back(i);
        }
    }
    // Bit k of a mask set: pair k stays two letters. Masks go by their count of set bits, so the
    // most merged readings come first, and within a count in increasing order (Gosper's step).
    const std::size_t n = std::min<std::size_t>(pairs.size(), 63);
    std::vector<TokenSegmentation> out;
    for (std::size_t split = 0; split <= n && out.size() < limit; ++split) {
        const std::uint64_t end = std::uint64_t{1} << n;
        for (std::uint64_t mask = (std::uint64_t{1} << split) - 1;
             mask < end && out.size() < limit;) {
            TokenSegmentation reading;
            std::size_t k = 0;
            for (std::size_t i = 0; i < text.size(); ++i) {
                if (text[i] == '\'') continue;
                while (k < pairs.size() && pairs[k] < i) ++k;
                if (k < pairs.size() && pairs[k] == i && (k >= n || (mask >> k & 1u) == 0)) {
                    reading.push_back({Token::Kind::CompoundInitial, text.substr(i, 2)});
                    ++i;
                } else {
                    reading.push_back({Token::Kind::Initial, text.substr(i, 1)});
                }
            }
            out.push_back(std::move(reading));
            if (mask == 0) break;
            const std::uint64_t low = mask & -mask;
            const std::uint64_t ripple = mask + low;
            mask = (((ripple ^ mask) >> 2) / low) | ripple;
        }
    }
    return out;
}

std::vector<Segmentation> segmentations_with_partial(std::string_view text) {
    return search<std::string_view>(
        text, kSearchCap, [](std::string_view t, std::size_t pos, auto& extend) {
            if (each_syllable_at(t, pos, 1, [&](std::string_view s, std::size_t len) {
                    return extend(s, len, false);
                })) {
                return;
            }
            if (is_ascii_letter(t[pos])) extend(t.substr(pos, 1), 1, false);
        });
}

}  // namespace tavo::core
