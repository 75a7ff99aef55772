#include "engine/sentence_model.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>

#include "engine/sentence.h"
#include "lexicon/pinyin.h"
#include "lexicon/word_classes.h"
#include "text/utf8.h"

namespace tavo::core {
namespace {

constexpr std::uint32_t kNone = std::numeric_limits<std::uint32_t>::max();
constexpr std::size_t kLongestAbbreviatedWord = 4;
constexpr std::uint64_t kHashBase = 1099511628211ULL;
// A position's hypotheses are pruned once this many times the beam have gathered; a prune sorts
// at most this many times the beam (room for duplicates of one text).
constexpr std::size_t kCompactAt = 8;
constexpr std::size_t kSortedPerKept = 4;

// One word over a span of syllables.
struct Arc {
    const LexiconWord* word;
    std::uint32_t start;  // positions: syllables, or bytes of the letters
    std::uint32_t end;
    double base;  // log P(word), before links
    double user;  // the user's count share of the word: (count + recency) / commits
    WordClasses::Class cls;
    std::uint64_t hash;      // of the text's bytes, polynomial
    std::uint64_t hash_mul;  // kHashBase to the power of the text's length in bytes
};

// A partial sentence ending at a position.
struct Hyp {
    double score;
    std::uint32_t arc;   // its last word, kNone for the start
    std::uint32_t from;  // the hypothesis it extends, kNone for the start
    std::uint64_t hash;  // of the text so far: equal texts hash equal however they were cut
    WordClasses::Class cls;
};

Token to_token(std::string_view element) {
    if (is_compound_initial(element)) {
        return {Token::Kind::CompoundInitial, element};
    }
    if (element.size() == 1) return {Token::Kind::Initial, element};
    return {Token::Kind::Syllable, element};
}

std::string join_spaced(const std::vector<std::string_view>& parts) {
    std::string out;
    for (const std::string_view part : parts) {
        if (!out.empty()) out += ' ';
        out += part;
    }
    return out;
}

// How much of `text` the `parts` written one after another spell, apostrophes skipped; nullopt
// when they are not its start.
std::optional<std::size_t> spelled_prefix(std::string_view text,
                                          const std::vector<std::string_view>& parts) {
    std::size_t pos = 0;
    for (const std::string_view part : parts) {
        for (const char c : part) {
            while (pos < text.size() && text[pos] == '\'') ++pos;
            if (pos == text.size() || text[pos] != c) return std::nullopt;
            ++pos;
        }
    }
    return pos;
}

class Search {
  public:
    // Over `syllables`, or, when `letters` is not empty, over every reading of those letters.
    Search(const Engine& engine, const std::vector<std::string_view>& syllables,
           std::string_view letters, bool allow_initials, const SentenceModelParams& params)
        : engine_(engine),
          freq_(engine.freq_model),
          classes_(WordClasses::builtin()),
          syllables_(syllables),
          letters_(letters),
          allow_initials_(allow_initials),
          p_(params),
          learned_(engine.freq_model.tick > 0) {}

    std::vector<Candidate> run();

  private:
    void add_arcs(std::size_t start);
    void add_letter_arcs(std::size_t start);
    std::size_t skip_apostrophes(std::size_t pos) const;
    void add_words(const TrieNode& node, std::size_t start, std::size_t end);
    bool add_arc(const LexiconWord& c, std::size_t start, std::size_t end);
    void expand(std::uint32_t hyp_index);
    void prune(std::vector<std::uint32_t>& beam);
    double user_prob(const BigramsAfter& pairs, double prev_count, const Arc& arc) const;
    Candidate sentence(std::uint32_t hyp_index) const;

    const Engine& engine_;
    const FreqModel& freq_;
    const WordClasses& classes_;
    const std::vector<std::string_view>& syllables_;
    std::string_view letters_;
    bool allow_initials_;
    const SentenceModelParams& p_;
    bool learned_;

    std::vector<Arc> arcs_;
    std::vector<std::vector<std::uint32_t>> arcs_at_;  // by start position
    std::vector<Hyp> hyps_;
    std::vector<std::vector<std::uint32_t>> beams_;  // by end position
    std::vector<std::uint32_t> kept_;
    // Per position, the score a new hypothesis must reach once the position's beam has been full.
    std::vector<double> floor_;
};

std::vector<Candidate> Search::run() {
    const std::size_t n = letters_.empty() ? syllables_.size() : letters_.size();
    if (n == 0) return {};
    arcs_at_.assign(n, {});
    beams_.assign(n + 1, {});
    floor_.assign(n + 1, -std::numeric_limits<double>::infinity());
    hyps_.push_back({0.0, kNone, kNone, 0, WordClasses::kStart});
    beams_[0].push_back(0);
    for (std::size_t pos = 0; pos < n; ++pos) {
        prune(beams_[pos]);
        if (beams_[pos].empty()) continue;
        add_arcs(pos);
        for (const std::uint32_t h : beams_[pos]) expand(h);
    }
    std::vector<std::uint32_t>& ends = beams_[n];
    prune(ends);
    std::vector<Candidate> out;
    for (const std::uint32_t h : ends) {
        if (out.size() >= p_.sentences) break;
        Candidate c = sentence(h);
        const bool seen = std::any_of(out.begin(), out.end(),
                                      [&](const Candidate& o) { return o.text == c.text; });
        if (!seen && !c.text.empty()) out.push_back(std::move(c));
    }
    // The alternatives follow the best sentence wherever the caller sorts by frequency.
    for (std::size_t k = 1; k < out.size(); ++k) out[k].freq = std::min(out[k].freq, out[0].freq);
    return out;
}

std::size_t Search::skip_apostrophes(std::size_t pos) const {
    while (pos < letters_.size() && letters_[pos] == '\'') ++pos;
    return pos;
}

// Words over the syllables the letters from `start` can be read as; an apostrophe only separates
// syllables.
void Search::add_letter_arcs(std::size_t start) {
    struct Step {
        const TrieNode* node;
        std::size_t pos;
        std::size_t depth;
    };
    std::vector<Step> stack{{&engine_.dict.root(), start, 0}};
    while (!stack.empty()) {
        const Step step = stack.back();
        stack.pop_back();
        if (step.depth == p_.longest_word) continue;
        const std::size_t from = skip_apostrophes(step.pos);
        for (std::size_t len = 1; len <= kMaxSyllableBytes && from + len <= letters_.size();
             ++len) {
            const std::string_view s = letters_.substr(from, len);
            if (s.back() == '\'') break;
            if (!is_valid_syllable(s)) continue;
            const auto next = child_exact(*step.node, normalize_syllable(s));
            if (next.empty()) continue;
            const std::size_t end = skip_apostrophes(from + len);
            add_words(next.front(), start, end);
            stack.push_back({next.data(), end, step.depth + 1});
        }
    }
}

void Search::add_arcs(std::size_t start) {
    if (!letters_.empty()) {
        add_letter_arcs(start);
        return;
    }
    const std::size_t n = syllables_.size();
    const std::size_t longest = std::min(p_.longest_word, n - start);
    const TrieNode& root = engine_.dict.root();
    if (!allow_initials_) {
        const TrieNode* node = &root;
        for (std::size_t len = 1; len <= longest; ++len) {
            const std::string_view s = syllables_[start + len - 1];
            if (!is_valid_syllable(s)) return;
            const auto next = child_exact(*node, normalize_syllable(s));
            if (next.empty()) return;
            node = next.data();
            add_words(*node, start, start + len);
        }
        return;
    }
    // Abbreviated words longer than this are rare and fan out over the whole trie.
    const std::size_t longest_abbreviated = std::min(longest, kLongestAbbreviatedWord);
    std::vector<Token> tokens;
    for (std::size_t len = 1; len <= longest_abbreviated; ++len) {
        tokens.push_back(to_token(syllables_[start + len - 1]));
        for (const LexiconWord* c :
             engine_.dict.abbreviation_heads(tokens, p_.token_words_per_span)) {
            add_arc(*c, start, start + len);
        }
    }
}

void Search::add_words(const TrieNode& node, std::size_t start, std::size_t end) {
    std::size_t taken = 0;
    for (const LexiconWord& c : node.words) {
        if (taken < p_.words_per_span) {
            taken += add_arc(c, start, end) ? 1 : 0;
        } else if (learned_ && freq_.count(c.text) > 0) {
            // A word the user committed stays in reach however rare the lexicon says it is.
            add_arc(c, start, end);
        }
    }
}

bool Search::add_arc(const LexiconWord& c, std::size_t start, std::size_t end) {
    if (engine_.blacklist.contains(c.text)) return false;
    Arc arc{};
    arc.word = &c;
    arc.start = static_cast<std::uint32_t>(start);
    arc.end = static_cast<std::uint32_t>(end);
    arc.base = p_.word_weight * std::log(static_cast<double>(std::max<std::uint32_t>(c.freq, 1))) +
               p_.word_penalty;
    if (learned_) {
        const double taught = freq_.count(c.text) + freq_.recent_score(c.text) / 1000.0;
        arc.user = taught / static_cast<double>(freq_.tick + 1);
    }
    const std::size_t chars = utf8::char_count(c.text);
    if (chars == 1) arc.base += p_.char_penalty;
    arc.cls = classes_.class_of(c.text, chars);
    arc.hash_mul = 1;
    for (const char ch : c.text) {
        arc.hash = arc.hash * kHashBase + static_cast<unsigned char>(ch);
        arc.hash_mul *= kHashBase;
    }
    arcs_at_[start].push_back(static_cast<std::uint32_t>(arcs_.size()));
    arcs_.push_back(arc);
    return true;
}

double Search::user_prob(const BigramsAfter& pairs, double prev_count, const Arc& arc) const {
    double pair = 0;
    if (pairs.exact != nullptr || pairs.pooled != nullptr) {
        pair = pairs.count(arc.word->text) / (prev_count + 1.0);
    }
    return p_.user_pair_share * pair + (1.0 - p_.user_pair_share) * arc.user;
}

void Search::expand(std::uint32_t hyp_index) {
    const Hyp hyp = hyps_[hyp_index];
    BigramsAfter pairs;
    double prev_count = 0;
    if (learned_) {
        std::string_view prev;
        if (hyp.arc != kNone) {
            prev = arcs_[hyp.arc].word->text;
        } else if (!engine_.context.empty()) {
            prev = engine_.context.back();
        }
        if (!prev.empty()) {
            pairs = freq_.bigrams_after(prev);
            prev_count = freq_.count(prev);
        }
    }
    const std::size_t start = hyp.arc == kNone ? 0 : arcs_[hyp.arc].end;
    for (const std::uint32_t a : arcs_at_[start]) {
        const Arc& arc = arcs_[a];
        double score =
            arc.base + p_.class_weight * classes_.link(hyp.cls, arc.cls, p_.class_unseen);
        if (learned_) {
            const double taught = user_prob(pairs, prev_count, arc);
            if (taught > 0) {
                score =
                    std::log((1.0 - p_.user_weight) * std::exp(score) + p_.user_weight * taught);
            }
        }
        const double total = hyp.score + score;
        if (total < floor_[arc.end]) continue;
        hyps_.push_back({total, a, hyp_index, hyp.hash * arc.hash_mul + arc.hash, arc.cls});
        std::vector<std::uint32_t>& beam = beams_[arc.end];
        beam.push_back(static_cast<std::uint32_t>(hyps_.size() - 1));
        if (beam.size() >= kCompactAt * p_.beam) {
            // Keeping the best so far loses nothing: a later prune of these and the rest keeps
            // what one prune of all would.
            prune(beam);
            if (beam.size() == p_.beam) floor_[arc.end] = hyps_[beam.back()].score;
        }
    }
}

// Keeps the best hypothesis of each distinct text, at most `beam` of them, none far below the best.
void Search::prune(std::vector<std::uint32_t>& beam) {
    const auto better = [&](std::uint32_t a, std::uint32_t b) {
        return hyps_[a].score > hyps_[b].score;
    };
    // Duplicates aside, only the best few can be kept: sort just those.
    const std::size_t sorted = std::min(beam.size(), kSortedPerKept * p_.beam);
    std::partial_sort(beam.begin(), beam.begin() + static_cast<std::ptrdiff_t>(sorted), beam.end(),
                      better);
    beam.resize(sorted);
    std::vector<std::uint32_t>& kept = kept_;
    kept.clear();
    for (const std::uint32_t h : beam) {
        if (kept.size() >= p_.beam) break;
        if (!kept.empty() && hyps_[h].score < hyps_[kept.front()].score - p_.beam_margin) break;
        const bool seen = std::any_of(kept.begin(), kept.end(), [&](std::uint32_t k) {
            return hyps_[k].hash == hyps_[h].hash;
        });
        if (!seen) kept.push_back(h);
    }
    beam.assign(kept.begin(), kept.end());
}

Candidate Search::sentence(std::uint32_t hyp_index) const {
    std::vector<const Arc*> chain;
    for (std::uint32_t h = hyp_index; hyps_[h].arc != kNone; h = hyps_[h].from) {
        chain.push_back(&arcs_[hyps_[h].arc]);
    }
    Candidate c;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        c.text += (*it)->word->text;
        c.freq = std::max(c.freq, (*it)->word->freq);
    }
    if (letters_.empty()) {
        c.pinyin = join_spaced(syllables_);
    } else {
        for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
            if (!c.pinyin.empty()) c.pinyin += ' ';
            c.pinyin += (*it)->word->pinyin;
        }
    }
    c.is_primary = true;
    c.is_sentence = true;
    return c;
}

}  // namespace

std::vector<Candidate> model_sentences(const Engine& engine,
                                       const std::vector<std::string_view>& syllables,
                                       bool allow_initials, const SentenceModelParams& params) {
    return Search(engine, syllables, {}, allow_initials, params).run();
}

std::vector<Candidate> model_sentences_for_letters(const Engine& engine, std::string_view letters,
                                                   const SentenceModelParams& params) {
    static const std::vector<std::string_view> none;
    return Search(engine, none, letters, false, params).run();
}

std::vector<Candidate> sentence_guesses(const Engine& engine, std::string_view raw,
                                        const std::vector<std::string_view>& syllables,
                                        bool allow_initials) {
    if (engine.sentence_model) {
        // Valid syllables that spell the whole input: let the model choose how to cut the letters
        // too, rather than trust the one cut the word list was built on. While the last syllable
        // is typed, the cut is trusted unless nothing reads it (zhe ken eng for zhe ke neng).
        const bool full = std::all_of(syllables.begin(), syllables.end(), is_valid_syllable);
        const auto spelled = full ? spelled_prefix(raw, syllables) : std::nullopt;
        const bool whole =
            spelled && raw.find_first_not_of('\'', *spelled) == std::string_view::npos;
        if (whole) {
            auto out = model_sentences_for_letters(engine, raw);
            if (!out.empty()) return out;
        }
        auto out = model_sentences(engine, syllables, allow_initials);
        if (out.empty() && spelled && !whole) {
            out = model_sentences_for_letters(engine, raw.substr(0, *spelled));
        }
        return out;
    }
    return decode_sentence(engine, raw, syllables, allow_initials);
}

}  // namespace tavo::core
