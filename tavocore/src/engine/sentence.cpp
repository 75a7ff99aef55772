#include "engine/sentence.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string>

#include "engine/scoring.h"
#include "lexicon/pinyin.h"
#include "text/utf8.h"

namespace tavo::core {
namespace {

constexpr std::size_t kMinSyllables = 3;
constexpr std::size_t kLongestWord = 4;
constexpr std::size_t kTokenCandidatesKept = 50;
constexpr std::size_t kBeam = 3;
// Learned preference may reorder two words only while their lexicon frequencies differ by less
// than this factor; beyond it the lexicon is trusted.
constexpr std::uint32_t kFreqRatioGuard = 6;
constexpr std::uint32_t kFreqCap = 30000;
constexpr double kFreqFactor = 0.5;
constexpr double kUsageDivisor = 160.0;
constexpr double kLinkFactor = 2.5;
constexpr std::size_t kOverrideContextTexts = 3;
constexpr std::uint32_t kNoWord = std::numeric_limits<std::uint32_t>::max();

struct DPNode {
    std::uint32_t word = kNoWord;  // index into the decoder's word store
    std::uint32_t span = 0;
    std::uint32_t start = 0;
    std::uint32_t prev = 0;
    std::int32_t score = 0;
    std::uint32_t freq = 0;
    std::uint32_t chars = 0;  // characters of the word, kept for the path checks
};

// A word a segment may take: a lexicon word, or a phrase learned for the input. Its text is the
// lexicon's or the learned phrase's, both unchanged while the decoder runs.
struct Choice {
    std::string_view text;
    std::uint32_t freq = 0;
    bool is_primary = false;
    std::size_t chars = 0;
};

std::size_t chars_of(const Choice& c) {
    return c.chars;
}
std::size_t chars_of(const LexiconWord& w) {
    return w.char_count();
}
Choice to_choice(const Choice& c) {
    return c;
}
Choice to_choice(const LexiconWord& w) {
    return {w.text, w.freq, w.is_primary, w.char_count()};
}

// A candidate as the choice of a segment's word sees it. What was learned about its text is looked
// up only when the frequency guard lets it count: segment lists run into the hundreds, and most
// pairs of them differ in frequency by far more than the guard's factor.
class Rated {
  public:
    Rated() = default;
    template <class Word>
    Rated(const FreqModel& model, const Word& candidate, std::size_t index, bool user)
        : model_(&model),
          text_(candidate.text),
          index_(index),
          freq_(candidate.freq),
          user_(user) {}

    std::size_t index() const { return index_; }

    // Whether this, the running best, stays ahead of the later candidate `b`.
    bool outranks(const Rated& b) const {
        if (user_ != b.user_) return user_;
        const bool comparable =
            freq_ == 0 || b.freq_ == 0 ||
            std::max(freq_, b.freq_) / std::min(freq_, b.freq_) < kFreqRatioGuard;
        if (comparable && decayed() != b.decayed()) return decayed() > b.decayed();
        if (comparable && count() != b.count()) return count() > b.count();
        return freq_ > b.freq_;
    }

  private:
    std::uint32_t decayed() const {
        if (!decayed_) decayed_ = model_->recent_score(text_);
        return *decayed_;
    }
    std::uint32_t count() const {
        if (!count_) count_ = model_->count(text_);
        return *count_;
    }

    const FreqModel* model_ = nullptr;
    std::string_view text_;
    std::size_t index_ = 0;
    std::uint32_t freq_ = 0;
    bool user_ = false;
    mutable std::optional<std::uint32_t> decayed_;
    mutable std::optional<std::uint32_t> count_;
};

// Rounds halves away from zero.
long nearest(double x) {
    return std::lround(x);
}

std::int32_t clamped(long value, long lo, long hi) {
    return static_cast<std::int32_t>(std::clamp(value, lo, hi));
}

std::int32_t link_score(double affinity) {
    return affinity > 0 ? clamped(nearest(std::log2(affinity) * kLinkFactor), 0, 16) : 0;
}

Token to_token(std::string_view element) {
    if (is_compound_initial(element)) {
        return {Token::Kind::CompoundInitial, element};
    }
    if (element.size() == 1) return {Token::Kind::Initial, element};
    return {Token::Kind::Syllable, element};
}

std::string join_spaced(std::span<const std::string_view> parts) {
    std::string out;
    for (const std::string_view part : parts) {
        if (!out.empty()) out += ' ';
        out += part;
    }
    return out;
}

// Whether the parts written one after another are exactly `text`.
bool spells(std::string_view text, std::span<const std::string_view> parts) {
    std::size_t pos = 0;
    for (const std::string_view part : parts) {
        if (text.size() - pos < part.size() || text.compare(pos, part.size(), part) != 0) {
            return false;
        }
        pos += part.size();
    }
    return pos == text.size();
}

class Decoder {
  public:
    Decoder(const Engine& engine, std::string_view raw,
            const std::vector<std::string_view>& syllables, bool allow_initials)
        : engine_(engine),
          freq_(engine.freq_model),
          raw_(raw),
          syllables_(syllables),
          allow_initials_(allow_initials) {}

    std::vector<Candidate> run();

  private:
    // The segment's choices: its lexicon words in `segment_words_` when they are all, else
    // `choices_`. The lists run into the hundreds and are read once, so they are not copied.
    void segment_candidates(std::size_t i, std::size_t len);
    void exact_candidates(std::size_t i, std::size_t len);
    void token_candidates(std::size_t i, std::size_t len);
    // The word the segment takes from `list`.
    template <class List>
    Choice pick(const List& list, std::size_t i);
    template <class List>
    std::size_t choose(const List& list);
    template <class List>
    std::size_t override_by_context(const List& list, std::size_t best, std::size_t i);
    std::int32_t word_score(const Choice& word, std::uint32_t chars, std::size_t len) const;
    double context_affinity(std::string_view text) const;
    static void prune(std::vector<DPNode>& nodes);
    std::vector<Candidate> best_path() const;

    const Engine& engine_;
    const FreqModel& freq_;
    std::string_view raw_;
    const std::vector<std::string_view>& syllables_;
    bool allow_initials_;

    std::vector<std::vector<DPNode>> lattice_;
    std::vector<std::string> words_;  // the chosen words, moved out of their segment lists
    // The word pairs after each chosen word, found once when a later word first links from it:
    // the words of nodes the beam drops, or that end the input, are never asked for.
    const BigramsAfter& pairs_after(std::uint32_t word);
    std::vector<std::optional<BigramsAfter>> pairs_after_;
    std::vector<Token> tokens_;  // all elements as tokens (abbreviation mode)
    // Scratch reused across segments.
    std::vector<Choice> choices_;
    std::span<const LexiconWord> segment_words_;
    std::vector<std::string_view> segment_;
    std::vector<Token> segment_tokens_;
    std::vector<std::size_t> passing_;
    // The distinct pairs supporting the next word, and how many lattice nodes end in each: many
    // paths end in the same word.
    std::vector<std::pair<BigramsAfter, std::uint64_t>> context_pairs_;
    std::vector<BigramsAfter> recent_pairs_;
};

std::vector<Candidate> Decoder::run() {
    const std::size_t n = syllables_.size();
    if (n < kMinSyllables) return {};
    if (!allow_initials_ && !engine_.dict.words_at(syllables_).empty()) return {};
    // The pairs after each context text that can count, newest first, found once: every word at
    // the first position is linked to them.
    for (const ContextPairs::Entry& entry : context_pairs(engine_)->entries) {
        recent_pairs_.push_back(entry.pairs);
    }
    if (allow_initials_) {
        tokens_.reserve(n);
        for (const std::string_view element : syllables_) tokens_.push_back(to_token(element));
    }

    lattice_.assign(n + 1, {});
    lattice_[0].push_back(DPNode{});
    for (std::size_t i = 0; i < n; ++i) {
        // Nodes only ever go to later positions, so this list stays as it is while we read it.
        const std::vector<DPNode>& from = lattice_[i];
        if (from.empty()) continue;
        for (std::size_t len = std::min(n - i, kLongestWord); len >= 1; --len) {
            segment_candidates(i, len);
            if (segment_words_.empty() && choices_.empty()) continue;
            const Choice chosen =
                segment_words_.empty() ? pick(choices_, i) : pick(segment_words_, i);
            const auto chars = static_cast<std::uint32_t>(chosen.chars);
            const std::int32_t score = word_score(chosen, chars, len);

            const auto word = static_cast<std::uint32_t>(words_.size());
            words_.emplace_back(chosen.text);
            const std::string& text = words_.back();
            pairs_after_.emplace_back();
            const bool follows = freq_.may_follow(text);
            std::vector<DPNode>& to = lattice_[i + len];
            for (std::size_t p = 0; p < from.size(); ++p) {
                const DPNode& s = from[p];
                std::int32_t link = 0;
                if (follows) {
                    link = s.word == kNoWord ? link_score(context_affinity(text))
                                             : link_score(pairs_after(s.word).count(text));
                }
                to.push_back({word, static_cast<std::uint32_t>(len), static_cast<std::uint32_t>(i),
                              static_cast<std::uint32_t>(p), link + score + s.score, chosen.freq,
                              chars});
            }
            prune(to);
        }
    }
    return best_path();
}

const BigramsAfter& Decoder::pairs_after(std::uint32_t word) {
    std::optional<BigramsAfter>& pairs = pairs_after_[word];
    if (!pairs) pairs = freq_.bigrams_after(words_[word]);
    return *pairs;
}

void Decoder::segment_candidates(std::size_t i, std::size_t len) {
    choices_.clear();
    segment_words_ = {};
    if (allow_initials_) {
        token_candidates(i, len);
    } else {
        exact_candidates(i, len);
    }
}

void Decoder::exact_candidates(std::size_t i, std::size_t len) {
    const auto first = syllables_.begin() + static_cast<std::ptrdiff_t>(i);
    const auto last = first + static_cast<std::ptrdiff_t>(len);
    if (!std::all_of(first, last, is_valid_syllable)) return;
    segment_.assign(first, last);
    const auto words = engine_.dict.words_at(segment_);
    // Phrases the user committed for exactly this input.
    auto entry = engine_.phrase_mappings.end();
    if (spells(raw_, segment_)) {
        entry = engine_.phrase_mappings.find(raw_);
        if (entry == engine_.phrase_mappings.end())
            entry = engine_.phrase_mappings.find(join_spaced(segment_));
    }
    if (entry == engine_.phrase_mappings.end()) {
        segment_words_ = words;
        return;
    }
    for (const LexiconWord& w : words) choices_.push_back(to_choice(w));
    for (const auto& [text, weight] : entry->second) {
        // Captured by name: clang 14 refuses a lambda that captures a structured binding.
        const bool listed = std::any_of(choices_.begin(), choices_.end(),
                                        [&text = text](const Choice& c) { return c.text == text; });
        if (!listed) choices_.push_back({text, weight, true, utf8::char_count(text)});
    }
}

void Decoder::token_candidates(std::size_t i, std::size_t len) {
    const auto first = tokens_.begin() + static_cast<std::ptrdiff_t>(i);
    segment_tokens_.assign(first, first + static_cast<std::ptrdiff_t>(len));
    // Abbreviations reach longer words below their node; a word may not outgrow its segment,
    // which also keeps a sentence within one character per typed element.
    std::vector<const LexiconWord*> words = engine_.dict.match_tokens(segment_tokens_, len);
    sort_learned_count(freq_, words);
    if (words.size() > kTokenCandidatesKept) words.resize(kTokenCandidatesKept);
    for (const LexiconWord* c : words) choices_.push_back(to_choice(*c));
}

template <class List>
Choice Decoder::pick(const List& list, std::size_t i) {
    return to_choice(list[override_by_context(list, choose(list), i)]);
}

template <class List>
std::size_t Decoder::choose(const List& list) {
    passing_.clear();
    Rated best{};
    for (std::size_t k = 0; k < list.size(); ++k) {
        const auto& c = list[k];
        if (!c.is_primary && chars_of(c) <= 1) continue;
        if (engine_.blacklist.contains(c.text)) continue;
        const Rated rated(freq_, c, k, engine_.user_words.contains(c.text));
        if (passing_.empty() || !best.outranks(rated)) best = rated;
        passing_.push_back(k);
    }
    if (!passing_.empty()) return best.index();

    // Nothing passes the filter: rather a removed word than no sentence.
    std::size_t fallback = 0;
    std::pair<std::uint32_t, std::uint32_t> fallback_key{};
    for (std::size_t k = 0; k < list.size(); ++k) {
        const std::pair key{freq_.recent_score(list[k].text), list[k].freq};
        if (k == 0 || key >= fallback_key) {
            fallback = k;
            fallback_key = key;
        }
    }
    return fallback;
}

template <class List>
std::size_t Decoder::override_by_context(const List& list, std::size_t best, std::size_t i) {
    context_pairs_.clear();
    const auto add = [&](const BigramsAfter& pairs) {
        // Words without pairs support nothing.
        if (pairs.exact == nullptr && pairs.pooled == nullptr) return;
        const auto same = std::find_if(context_pairs_.begin(), context_pairs_.end(),
                                       [&](const auto& known) { return known.first == pairs; });
        if (same != context_pairs_.end()) {
            ++same->second;
        } else {
            context_pairs_.emplace_back(pairs, 1);
        }
    };
    if (i > 0) {
        for (const DPNode& node : lattice_[i]) add(pairs_after(node.word));
    } else if (!allow_initials_) {
        const std::size_t take = std::min(recent_pairs_.size(), kOverrideContextTexts);
        for (std::size_t k = 0; k < take; ++k) add(recent_pairs_[k]);
    }
    // Without pairs every support is 0, and only support above 0 overrides.
    if (context_pairs_.empty()) return best;

    const auto support = [&](std::string_view text) {
        std::uint64_t sum = 0;
        if (!freq_.may_follow(text)) return sum;
        for (const auto& [pairs, nodes] : context_pairs_) sum += nodes * pairs.count(text);
        return sum;
    };
    const std::uint64_t best_support = support(list[best].text);
    std::uint64_t max_support = 0;
    std::size_t chosen = best;
    for (const std::size_t k : passing_) {
        const std::uint64_t s = support(list[k].text);
        if (s > max_support && s > best_support) {
            chosen = k;
            max_support = s;
        }
    }
    return chosen;
}

std::int32_t Decoder::word_score(const Choice& word, std::uint32_t chars, std::size_t len) const {
    long frequency = 0;
    if (word.freq > 0) {
        const long r =
            nearest(std::log2(static_cast<double>(std::min(word.freq, kFreqCap))) * kFreqFactor);
        frequency = chars < 2 ? std::clamp(r - 2, 0L, 6L) : std::clamp(r + 6, 0L, 16L);
    }
    const long usage = std::clamp(nearest(freq_.recent_score(word.text) / kUsageDivisor), 0L, 6L);
    long length = -7;
    if (chars >= 2) length = 2 * static_cast<long>(len) - 2 + (chars == len ? 3 : 0);
    return static_cast<std::int32_t>(frequency + usage + length);
}

// How strongly the recent commits lead to `text`, the newest weighing most.
double Decoder::context_affinity(std::string_view text) const {
    double affinity = 0;
    const auto weights = context_weights();
    for (std::size_t k = 0; k < recent_pairs_.size(); ++k) {
        affinity += weights[k] * recent_pairs_[k].count(text);
    }
    return affinity;
}

// Keeps the best node of each distinct last-word length first, so that the beam does not fill
// up with one segmentation's variants.
void Decoder::prune(std::vector<DPNode>& nodes) {
    if (nodes.size() <= kBeam) return;
    std::stable_sort(nodes.begin(), nodes.end(),
                     [](const DPNode& a, const DPNode& b) { return a.score > b.score; });
    std::array<DPNode, kBeam> kept;
    std::array<DPNode, kBeam> aside;  // already in score order: they come from the sorted list
    std::size_t n_kept = 0;
    std::size_t n_aside = 0;
    for (const DPNode& node : nodes) {
        if (n_kept == kBeam) break;
        const bool seen = std::any_of(kept.begin(), kept.begin() + n_kept,
                                      [&](const DPNode& k) { return k.span == node.span; });
        if (!seen) {
            kept[n_kept++] = node;
        } else if (n_aside < kBeam) {
            aside[n_aside++] = node;
        }
    }
    for (std::size_t k = 0; k < n_aside && n_kept < kBeam; ++k) kept[n_kept++] = aside[k];
    nodes.assign(kept.begin(), kept.begin() + n_kept);
}

std::vector<Candidate> Decoder::best_path() const {
    const std::size_t n = syllables_.size();
    const std::vector<DPNode>& ends = lattice_[n];
    const auto back = [&](const DPNode& node) -> const DPNode& {
        return lattice_[node.start][node.prev];
    };

    // The first of the best-scoring acceptable paths, as a stable sort by score would put it.
    const DPNode* top = nullptr;
    for (const DPNode& end : ends) {
        std::size_t words = 0, multi = 0, single = 0;
        bool has_text = false;
        for (const DPNode* node = &end; node->word != kNoWord; node = &back(*node)) {
            ++words;
            if (node->chars >= 2) ++multi;
            if (node->chars == 1) ++single;
            has_text = has_text || !words_[node->word].empty();
        }
        if (words < 2 || multi < single || !has_text) continue;
        if (top == nullptr || end.score > top->score) top = &end;
    }
    if (top == nullptr) return {};

    std::vector<const DPNode*> chain;
    for (const DPNode* node = top; node->word != kNoWord; node = &back(*node)) {
        chain.push_back(node);
    }
    std::string text;
    std::uint32_t freq = 0;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        text += words_[(*it)->word];
        freq = std::max(freq, (*it)->freq);
    }
    // The words cover the syllables in order, so their readings joined are all syllables joined.
    Candidate sentence{.text = std::move(text),
                       .pinyin = join_spaced(syllables_),
                       .freq = freq,
                       .is_primary = true,
                       .is_correction = false,
                       .is_sentence = true};
    return {std::move(sentence)};
}

}  // namespace

std::vector<Candidate> decode_sentence(const Engine& engine, std::string_view raw,
                                       const std::vector<std::string_view>& syllables,
                                       bool allow_initials) {
    return Decoder(engine, raw, syllables, allow_initials).run();
}

}  // namespace tavo::core
