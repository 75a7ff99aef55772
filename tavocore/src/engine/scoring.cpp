/*
 * Scores candidates and segmentation cuts, and sorts candidate lists by those scores. A
 * CandidateScorer adds up the parts that `breakdown` builds: base frequency scaled by learned use
 * and novelty, a bonus per use, recency, input mappings, context pairs, a long-word bonus and an
 * embedding bonus, optionally weighted by `ranker_weights`. The pairs for the newest context texts
 * are cached on the engine by `context_pairs`, and each text's pair and long-word bonuses are kept
 * by ContextBonuses until the lexicon, pairs, cap or context change. The three orderings compute a
 * key per candidate and hand it to a stable keyed sort. CutScoring places each cut in a score band
 * by exact words, coverage and ambiguity, and `best_segmentation` keeps the cut with the highest
 * score.
 */
#include "engine/scoring.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <mutex>

#include "engine/keyed_sort.h"
#include "lexicon/char_freq.h"
#include "lexicon/pinyin.h"
#include "text/text_util.h"
#include "text/utf8.h"

namespace tavo::core {
namespace {

// Per-mille multipliers on the base score: freq 1000 with no uses gives a base of 1000 plain, or
// 600 for a text never chosen once the model has learned anything.
constexpr std::uint64_t kNoveltyFactor = 600;
constexpr std::uint64_t kPlainFactor = 1000;
constexpr std::uint64_t kTotalBonusPerUse = 500;
// The use bonus stops growing after 15 uses, at 7500.
constexpr std::uint32_t kTotalBonusMaxUses = 15;
constexpr std::uint64_t kRecentFactor = 5;
// Mapping counts above 20 add nothing more, so the prefix part peaks at 12000 and the initials
// part at 20000.
constexpr std::uint32_t kMappingMaxCount = 20;
constexpr std::uint64_t kPrefixMappingBonus = 600;
constexpr std::uint64_t kInitialsMappingBonus = 1000;
// Multiplies the weighted sum of per-context log gains into the bigram bonus.
constexpr double kBigramBonus = 3000.0;
constexpr std::uint64_t kPrimaryReadingPerUse = 1666;
constexpr std::uint64_t kPrimaryReadingBonus = 5000;
constexpr std::uint64_t kAbbreviationBonus = 30000;

// floor(log2(v + 1)), exactly, for any 32-bit v.
std::uint64_t log2_floor_plus_one(std::uint32_t v) {
    // Widening to 64 bits keeps v + 1 from wrapping at the 32-bit maximum. For example, v = 0
    // gives bit_width(1) - 1 = 0, and v = 7 gives bit_width(8) - 1 = 3.
    return static_cast<std::uint64_t>(std::bit_width(std::uint64_t{v} + 1) - 1);
}

// True when the first byte's UTF-8 sequence length covers the whole text, as for the three bytes
// of 行.
bool is_single_char(std::string_view text) {
    return !text.empty() &&
           utf8::sequence_length(static_cast<unsigned char>(text[0])) == text.size();
}

// The first space-separated syllable of a reading, or the whole reading if it has none.
std::string_view first_syllable(std::string_view reading) {
    // Byte loops: readings are a few letters, too short to pay for a library search's call.
    std::size_t start = 0;
    while (start < reading.size() && reading[start] == ' ') ++start;
    // An empty or all-space reading is returned as it is.
    if (start == reading.size()) return reading;
    std::size_t end = start;
    while (end < reading.size() && reading[end] != ' ') ++end;
    return reading.substr(start, end - start);
}

bool has_direct_mapping(const Engine& engine, std::string_view input, std::string_view text) {
    // True only for the exact (input, text) pair, not for longer inputs that start with the input.
    return engine.input_mappings.count(input, text) != 0;
}

std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
    // Clamps at the 64-bit maximum instead of wrapping.
    return a > std::numeric_limits<std::uint64_t>::max() - b
               ? std::numeric_limits<std::uint64_t>::max()
               : a + b;
}

// Whether the user marked the boundary after piece number `piece` with an apostrophe.
bool apostrophe_after(std::string_view input, const std::vector<Span>& spans, std::size_t piece) {
    // Empty spans mean the input holds no apostrophe, or the pieces could not be located, so no
    // boundary counts as marked.
    if (spans.empty()) return false;
    // A span's end is the byte just past the piece, where an apostrophe would sit.
    const std::size_t end = spans[piece].end;
    return end < input.size() && input[end] == '\'';
}

// Whether two pieces written together are one syllable. Neighbours in the input are already
// written together; no syllable is longer than the buffer, so longer pairs need no copy.
bool joins_into_syllable(std::string_view a, std::string_view b) {
    // Pieces that lie next to each other in one buffer are viewed together without copying.
    if (a.data() + a.size() == b.data()) {
        return is_valid_syllable(std::string_view(a.data(), a.size() + b.size()));
    }
    std::array<char, 8> buffer;
    if (a.size() + b.size() > buffer.size()) return false;
    std::copy(a.begin(), a.end(), buffer.begin());
    std::copy(b.begin(), b.end(), buffer.begin() + static_cast<std::ptrdiff_t>(a.size()));
    return is_valid_syllable(std::string_view(buffer.data(), a.size() + b.size()));
}

// Whether the syllables of `reading` are exactly `pieces`.
bool reading_is(std::string_view reading, Pieces pieces) {
    // Walks the reading's space-separated syllables in step with the pieces. "ni hao" matches {ni,
    // hao} but not {ni}, because the reading must run out exactly when the pieces do.
    std::size_t pos = 0;
    for (std::string_view piece : pieces) {
        // An empty piece is rejected outright, because it would otherwise match the empty result
        // at the end of the reading.
        if (piece.empty() || next_unicode_space_piece(reading, pos) != piece) return false;
    }
    return next_unicode_space_piece(reading, pos).empty();
}

// Whether a word has one character per piece and the pieces for its reading: what lifts a cut's
// score above 1999.
bool is_exact(const LexiconWord& word, Pieces pieces) {
    return word.char_count() == pieces.size() && reading_is(word.pinyin, pieces);
}

bool has_syllable(Pieces pieces) {
    // A cut made only of letters has no syllable, so both `CutScoring::score` and `bound` give it
    // 0.
    return std::any_of(pieces.begin(), pieces.end(),
                       [](std::string_view p) { return is_valid_syllable(p); });
}

// The bonus for `uses` learned uses of the candidate's exact reading.
std::uint64_t primary_reading_bonus(const Candidate& candidate, std::uint32_t uses) {
    // For example, 3 uses of a primary reading give 3 × 1666 + 5000 = 9998.
    return std::uint64_t{uses} * kPrimaryReadingPerUse +
           (candidate.is_primary ? kPrimaryReadingBonus : 0);
}

template <class Ordering>
void sort_with(const Ordering& ordering, std::vector<Candidate>& list) {
    // The key is computed once per candidate, and `less` breaks ties, so the sort never rescores a
    // candidate while comparing.
    stable_sort_by_key(
        list, [&](const Candidate& c) { return ordering.key(c); },
        [&](const auto& ka, const Candidate& a, const auto& kb, const Candidate& b) {
            return ordering.less(ka, a, kb, b);
        });
}

}  // namespace

std::shared_ptr<const ContextPairs> context_pairs(const Engine& engine) {
    const auto& context = engine.context;
    const FreqModel& model = engine.freq_model;
    // Only as many of the newest context texts count as there are context weights.
    const std::size_t counted = std::min(context.size(), context_weights().size());
    const auto newest = [&](std::size_t k) -> const std::string& {
        // k = 0 is the newest text.
        return context[context.size() - 1 - k];
    };
    // Versions are unique to a model and its state, so one names both.
    if (const auto& known = engine.context_pairs_cache;
        known && known->version == model.bigrams_version() && known->texts.size() == counted) {
        // The cached pairs are reused only when the same counted texts stand in the same order.
        std::size_t k = 0;
        while (k < counted && known->texts[k] == newest(k)) ++k;
        if (k == counted) return known;
    }

    auto found = std::make_shared<ContextPairs>();
    found->version = model.bigrams_version();
    std::vector<BigramsAfter> columns;
    for (std::size_t k = 0; k < counted; ++k) {
        const std::string& text = found->texts.emplace_back(newest(k));
        // A text met again has the pairs already found for it: no second walk down the map.
        std::size_t seen = 0;
        while (seen < k && found->texts[seen] != text) ++seen;
        // Each entry either reuses the pairs found earlier for an equal text or looks them up in
        // the model.
        const BigramsAfter pairs =
            seen < k ? found->entries[seen].pairs : model.bigrams_after(text);
        // `same_as` is the first earlier entry with equal pairs, or k itself when there is none.
        std::size_t same_as = 0;
        while (same_as < k && found->entries[same_as].pairs != pairs) ++same_as;
        std::size_t column = ContextPairs::kNoColumn;
        // Only the first entry with given pairs gets a table column, and only if it has exact or
        // pooled pairs. Later duplicates copy its gain in `bigram_bonus`.
        if (same_as == k && (pairs.exact != nullptr || pairs.pooled != nullptr)) {
            column = columns.size();
            columns.push_back(pairs);
        }
        found->entries.push_back({pairs, same_as, column});
    }
    // The table is built from the distinct columns only, then the result replaces the engine's
    // cache.
    found->table = PairTable(columns);
    engine.context_pairs_cache = found;
    return found;
}

void ContextBonuses::use(const Engine& engine, std::shared_ptr<const ContextPairs> pairs) {
    // The kept bonuses stay valid only while the lexicon version, the pairs object, the bigram cap
    // and the newest context text are all unchanged. Empty slots mean the memo was never set up.
    // This reads `context.back()`, so the context must not be empty.
    if (lexicon_ == engine.dict.version() && !slots_.empty() && pairs == pairs_ &&
        cap_ == engine.bigram_cap && context_ == engine.context.back()) {
        return;
    }
    context_.assign(engine.context.back());
    // Whether the context text can lead a longer lexicon word. When it cannot, the scorer skips
    // the long-word lookup.
    context_leads_ = engine.dict.may_lead(context_);
    // Held, so that the pairs a bonus was found with are never mistaken for others at their place.
    pairs_ = std::move(pairs);
    lexicon_ = engine.dict.version();
    cap_ = engine.bigram_cap;
    clear();
}

void ContextBonuses::keep(std::uint64_t hash, std::string_view text, Bonus bonus) {
    // The empty text is never kept: its size marks a free slot.
    if (text.empty()) return;
    // At capacity the whole memo is dropped rather than evicting single texts.
    if (used_ == kMaxTexts) clear();
    // Keeps the table at most half full by doubling its size and re-placing every occupied slot.
    // Masked indexing needs a power-of-two size, and doubling preserves it.
    if (2 * (used_ + 1) > slots_.size()) {
        std::vector<Slot> old(2 * slots_.size());
        old.swap(slots_);
        for (const Slot& slot : old) {
            if (slot.size != 0) place(slot);
        }
    }
    // The slot stores where the text's bytes start in `texts_` and how long they are, not the text
    // itself.
    place({hash, static_cast<std::uint32_t>(texts_.size()), static_cast<std::uint32_t>(text.size()),
           bonus});
    texts_.append(text);
    ++used_;
}

void ContextBonuses::place(const Slot& slot) {
    const std::size_t mask = slots_.size() - 1;
    // Linear probing from the hash's low bits, wrapping at the table's end.
    std::size_t i = static_cast<std::size_t>(slot.hash) & mask;
    while (slots_[i].size != 0) i = (i + 1) & mask;
    slots_[i] = slot;
}

void ContextBonuses::clear() {
    slots_.assign(kFirstSlots, Slot{});
    used_ = 0;
    texts_.clear();
}

CandidateScorer::CandidateScorer(const Engine& engine, std::string_view input)
    : engine_(engine), input_(input), jianpin_(is_jianpin(input)) {
    const auto& weights = engine.ranker_weights;
    // NaN != 0 holds, so a NaN weight switches the weighted sum on.
    weighted_ =
        weights && std::any_of(weights->begin(), weights->end(), [](double w) { return w != 0.0; });
    {
        // Whether any embedding scores exist is read once, under the cache's lock, so `breakdown`
        // looks them up only if some were present when the scorer was built.
        EmbeddingCache& cache = *engine.embedding_cache;
        std::lock_guard lock(cache.mutex);
        embedding_scores_ = !cache.scores.empty();
    }
    context_ = context_pairs(engine);
    if (!engine.context.empty()) {
        // The bonus memo is created once and then shared by every later scorer on the engine, so
        // its kept bonuses carry over between scorers.
        if (!engine.context_bonuses) engine.context_bonuses = std::make_shared<ContextBonuses>();
        bonuses_ = engine.context_bonuses.get();
        bonuses_->use(engine, context_);
    }
}

std::uint64_t CandidateScorer::mapping_bonus(std::string_view text) const {
    // With mappings off or none stored, the bonus is 0.
    if (!engine_.input_mapping_enabled || engine_.input_mappings.empty()) return 0;
    const InputMappings::Inputs* entries = engine_.input_mappings.inputs_of(text);
    const bool has_entries = entries != nullptr;

    // Inputs that the user typed further before choosing this text.
    std::uint32_t longer = 0;
    // Counted only when this exact input was never mapped to the text. Typing "nih" with "nihao"
    // stored 3 times gives 3 × 600 = 1800.
    if (has_entries && !has_direct_mapping(engine_, input_, text)) {
        for (const auto& [stored, count] : *entries) {
            if (stored.size() > input_.size() && stored.starts_with(input_)) {
                longer = std::max(longer, count);
            }
        }
    }
    // Full readings typed before whose initials are this abbreviation.
    std::uint32_t by_initials = 0;
    if (has_entries && jianpin_) {
        for (const auto& [stored, count] : *entries) {
            // A stored full reading matches when it has one syllable per input letter and each
            // syllable starts with that letter: "beijing" splits into bei and jing, which fits
            // "bj".
            const auto spans = parse_pinyin(stored);
            bool match = spans.size() == input_.size();
            for (std::size_t i = 0; match && i < spans.size(); ++i) {
                match = stored[spans[i].start] == input_[i];
            }
            if (match) by_initials = std::max(by_initials, count);
        }
    }
    // Each count is capped at 20 before its per-count bonus is applied.
    return std::min(longer, kMappingMaxCount) * kPrefixMappingBonus +
           std::min(by_initials, kMappingMaxCount) * kInitialsMappingBonus;
}

std::uint64_t CandidateScorer::bigram_bonus(std::string_view text, bool multi_char) const {
    const auto& entries = context_->entries;
    if (entries.empty()) return 0;
    const PairTable& table = context_->table;
    const std::uint32_t* counts = table.counts(text);
    // For words of several characters, the first character's counts serve as a fallback when the
    // word itself has no count.
    const std::uint32_t* first_char_counts =
        multi_char ? table.counts(utf8::slice_chars(text, 0, 1)) : nullptr;
    // Every gain would be 0, and so would their weighted sum.
    if (counts == nullptr && first_char_counts == nullptr) return 0;
    // Counts are clamped to the cap before taking the log.
    const std::uint32_t cap = static_cast<std::uint32_t>(engine_.bigram_cap);
    const auto weights = context_weights();
    std::array<std::uint64_t, kContextCapacity> gains{};
    double sum = 0;
    for (std::size_t j = 0; j < entries.size(); ++j) {
        const ContextPairs::Entry& entry = entries[j];
        // A duplicate entry copies the gain of the entry it repeats. An entry with no column keeps
        // the zero the array started with.
        if (entry.same_as != j) {
            gains[j] = gains[entry.same_as];
        } else if (entry.column != ContextPairs::kNoColumn) {
            std::uint32_t k = counts != nullptr ? counts[entry.column] : 0;
            if (k == 0 && first_char_counts != nullptr) k = first_char_counts[entry.column];
            gains[j] = log2_floor_plus_one(std::min(cap, k));
        }
        // Adding in context order, zeros included, keeps the sum bit-for-bit what it would be.
        sum += weights[j] * static_cast<double>(gains[j]);
    }
    // Truncates toward zero. With weight 1.0 on the newest text and a count of 7 under a cap of at
    // least 7, the gain is 3 and the bonus 9000.
    return static_cast<std::uint64_t>(sum * kBigramBonus);
}

ScoreBreakdown CandidateScorer::breakdown(const Candidate& candidate,
                                          std::uint32_t* reading_uses) const {
    const FreqModel& model = engine_.freq_model;
    const std::string_view text = candidate.text;
    const bool single = is_single_char(text);

    // This lookup decides both the uses of a text of several characters and the novelty factor.
    const auto counted = model.counts.find(text);
    const bool has_count = counted != model.counts.end();
    std::uint32_t uses = 0;
    std::uint32_t recent = 0;
    if (single) {
        // A character's learned use is per reading: 行 typed as hang says nothing about xing.
        const std::string_view reading = first_syllable(candidate.pinyin);
        uses = model.pinyin_count(text, reading);
        recent = model.pinyin_recent_score(text, reading);
        if (reading_uses != nullptr) *reading_uses = uses;
    } else {
        uses = has_count ? counted->second : 0;
        recent = model.recent_score(text);
    }
    // 0 uses give 1000 and 7 uses give 1000 + 150 × 3 = 1450.
    const std::uint64_t learned_weight = 1000 + 150 * log2_floor_plus_one(uses);
    // Once the user has taught anything, what was never chosen yields to what was.
    const std::uint64_t novelty =
        !model.counts.empty() && !has_count ? kNoveltyFactor : kPlainFactor;

    ScoreBreakdown b;
    // Integer division truncates. Freq 2000 with 7 uses and the plain factor gives 1000 × 2000 ×
    // 1450 / 1,000,000 = 2900.
    b.base = novelty * candidate.freq * learned_weight / 1'000'000;
    b.total_bonus = std::min(uses, kTotalBonusMaxUses) * kTotalBonusPerUse;
    b.recent = std::uint64_t{recent} * kRecentFactor;
    b.mapping_bonus = mapping_bonus(text);
    const bool multi_char = !single && !text.empty();
    if (bonuses_ == nullptr) {
        // Without a context there are no pairs to count and no long word to find.
        b.bigram_bonus = bigram_bonus(text, multi_char);
    } else {
        // On a miss, the lambda computes the text's pair and long-word bonuses so that they can be
        // kept.
        const ContextBonuses::Bonus bonus = bonuses_->of(text, [&] {
            std::uint32_t long_word = 0;
            if (bonuses_->context_leads()) {
                // Reused, as the scorer runs once per candidate of a sort.
                long_word_.assign(engine_.context.back()).append(text);
                long_word = engine_.dict.long_word_freq(long_word_).value_or(0);
            }
            return ContextBonuses::Bonus{bigram_bonus(text, multi_char), long_word};
        });
        b.bigram_bonus = bonus.pairs;
        if (!candidate.is_correction) {
            // Half again the long word's frequency. Corrections get none.
            b.long_word_bonus = std::uint64_t{bonus.long_word} * 1500 / 1000;
        }
    }
    // Abbreviation inputs get no embedding bonus.
    if (!jianpin_ && embedding_scores_) {
        EmbeddingCache& cache = *engine_.embedding_cache;
        std::lock_guard lock(cache.mutex);
        if (const auto it = cache.scores.find(text); it != cache.scores.end()) {
            b.embedding_bonus = it->second;
        }
    }
    return b;
}

std::uint64_t CandidateScorer::score(const Candidate& candidate,
                                     std::uint32_t* reading_uses) const {
    const auto components = breakdown(candidate, reading_uses).components();
    // Without weights, the score is the plain sum of the components.
    if (!weighted_) {
        std::uint64_t sum = 0;
        for (std::uint64_t c : components) sum += c;  // wraps, as unsigned addition does
        return sum;
    }
    double sum = 0;
    for (std::size_t i = 0; i < components.size(); ++i) {
        // Component i is weighted by `ranker_weights[i]`.
        sum += (*engine_.ranker_weights)[i] * static_cast<double>(components[i]);
    }
    if (!(sum > 0)) return 0;                          // negative, zero and NaN
    constexpr double kLimit = 18446744073709551616.0;  // 2^64
    // Sums at or above 2^64 saturate, since converting them to an integer would be undefined.
    if (sum >= kLimit) return std::numeric_limits<std::uint64_t>::max();
    return static_cast<std::uint64_t>(sum);
}

ScoreBreakdown score_breakdown(const Engine& engine, std::string_view input,
                               const Candidate& candidate) {
    // Each call builds a fresh scorer, and with it a fresh context-pair check.
    return CandidateScorer(engine, input).breakdown(candidate);
}

std::uint64_t candidate_score(const Engine& engine, std::string_view input,
                              const Candidate& candidate) {
    return CandidateScorer(engine, input).score(candidate);
}

bool set_ranker_weights(Engine& engine, std::string_view text) {
    // Succeeds only with exactly seven numbers that all parse. On failure the engine's weights are
    // left untouched.
    const auto pieces = read_number_list(text);
    std::array<double, 7> weights{};
    if (pieces.size() != weights.size()) return false;
    for (std::size_t i = 0; i < weights.size(); ++i) {
        if (!pieces[i]) return false;
        weights[i] = *pieces[i];
    }
    engine.ranker_weights = weights;
    return true;
}

std::uint64_t primary_reading_bonus(const Engine& engine, const Candidate& candidate) {
    // The uses counted here are of the candidate's full reading, not just its first syllable.
    return primary_reading_bonus(candidate,
                                 engine.freq_model.pinyin_count(candidate.text, candidate.pinyin));
}

bool is_pinyin_full_match(std::string_view pinyin, Pieces pieces) {
    // When any piece is an initial, the syllables need not spell the pieces, only match them in
    // number: "bei jing" fits {b, jing} but not {bei, jin}.
    const bool any_letter = std::any_of(pieces.begin(), pieces.end(), is_initial_piece);
    bool all_equal = true;
    std::size_t count = 0;
    std::size_t pos = 0;
    for (auto syllable = next_unicode_space_piece(pinyin, pos); !syllable.empty();
         syllable = next_unicode_space_piece(pinyin, pos)) {
        if (count < pieces.size() && syllable != pieces[count]) all_equal = false;
        ++count;
    }
    return count == pieces.size() && (any_letter || all_equal);
}

MainOrdering::MainOrdering(const Engine& engine, std::string_view input, Pieces pieces,
                           std::uint32_t best_score)
    : engine_(engine),
      scorer_(engine, input),
      pieces_(pieces),
      multi_(pieces.size() >= 2),
      by_position_(best_score == 0 && pieces.size() >= 2) {}

MainOrdering::Key MainOrdering::key(const Candidate& c) const {
    const bool single = is_single_char(c.text);
    const std::string_view first = first_syllable(c.pinyin);
    const bool first_matches = !pieces_.empty() && first == pieces_.front();
    // Several syllables typed: the user is after a word, and singles are a fallback; one typed:
    // singles first. Within each group one flag leads: a word reading all the pieces, a single
    // reading the first.
    const bool later_group = multi_ ? single : !single;
    // Words for several pieces lead when their reading fills all the pieces; otherwise a candidate
    // leads when its first syllable is the first piece.
    const bool leads = multi_ && !single ? is_pinyin_full_match(c.pinyin, pieces_) : first_matches;
    // Singles ordered by position follow the pieces they read.
    std::uint64_t position = 0;
    if (single && by_position_) {
        // The index of the first piece the single's first syllable reads, or the piece count when
        // it reads none, which puts it after all the others.
        position = static_cast<std::uint64_t>(std::find(pieces_.begin(), pieces_.end(), first) -
                                              pieces_.begin());
    }
    std::uint32_t reading_uses = 0;
    std::uint64_t score = scorer_.score(c, &reading_uses);
    if (single && first_matches) {
        // A one-syllable reading is the reading the score already looked up.
        const std::uint32_t uses = first.size() == c.pinyin.size()
                                       ? reading_uses
                                       : engine_.freq_model.pinyin_count(c.text, c.pinyin);
        // A single reading the first piece also gets the primary-reading bonus, added with
        // saturation.
        score = saturating_add(score, primary_reading_bonus(c, uses));
    }
    const std::uint64_t chars = utf8::char_count(c.text);

    Key k;
    // Bit 63 marks the later group and bit 62 a candidate that does not lead, and position fills
    // the low bits, so an ascending sort puts the first group, then leaders, then earlier
    // positions first.
    k.rank[0] = std::uint64_t{later_group} << 63 | std::uint64_t{!leads} << 62 | position;
    // Inverted so that a higher score sorts earlier under the ascending comparison.
    k.rank[1] = ~score;
    // Among singles, a higher character frequency comes first. Words all share 0 here.
    k.rank[2] = single ? ~std::uint64_t{char_freq(utf8::first_char(c.text)).value_or(0)} : 0;
    // More characters first among words for several pieces, fewer for one.
    k.rank[3] = multi_ ? ~chars : chars;
    return k;
}

bool MainOrdering::less(const Key& ka, const Candidate& a, const Key& kb,
                        const Candidate& b) const {
    // The ranks compare lexicographically. Pinyin and then text break any remaining tie, so the
    // order is total.
    if (ka.rank != kb.rank) return ka.rank < kb.rank;
    if (a.pinyin != b.pinyin) return a.pinyin < b.pinyin;
    return a.text < b.text;
}

LengthFirstOrdering::LengthFirstOrdering(const Engine& engine, std::string_view input,
                                         std::size_t target_chars)
    : scorer_(engine, input), target_chars_(target_chars) {}

LengthFirstOrdering::Key LengthFirstOrdering::key(const Candidate& c) const {
    // Whether the text has exactly the target number of characters, then its score.
    return {utf8::char_count(c.text) == target_chars_, scorer_.score(c)};
}

bool LengthFirstOrdering::less(const Key& ka, const Candidate& a, const Key& kb,
                               const Candidate& b) const {
    // On-target candidates come first, then the higher score.
    if (ka.on_target != kb.on_target) return ka.on_target;
    if (ka.score != kb.score) return ka.score > kb.score;
    if (a.pinyin != b.pinyin) return a.pinyin < b.pinyin;
    return a.text < b.text;
}

AbbreviationOrdering::AbbreviationOrdering(const Engine& engine, std::string_view input,
                                           std::size_t target_chars)
    : engine_(engine), input_(input), scorer_(engine, input), target_chars_(target_chars) {}

AbbreviationOrdering::Key AbbreviationOrdering::key(const Candidate& c) const {
    std::uint64_t bonus = 0;
    // Only candidates with exactly one character per initial get the bonus.
    if (utf8::char_count(c.text) == target_chars_) {
        // One character per initial: a word the user chose before wins outright, an unknown one
        // gains with its frequency.
        const bool learned = has_direct_mapping(engine_, input_, c.text) ||
                             engine_.freq_model.counts.contains(c.text);
        // An unknown word gains 8 × freq up to the cap: freq 1000 gives 8000, and freq 5000
        // reaches 30000.
        bonus = learned ? kAbbreviationBonus
                        : std::min<std::uint64_t>(8ull * c.freq, kAbbreviationBonus);
    }
    return saturating_add(scorer_.score(c), bonus);
}

bool AbbreviationOrdering::less(Key ka, const Candidate& a, Key kb, const Candidate& b) const {
    // A higher key comes first.
    if (ka != kb) return ka > kb;
    if (a.pinyin != b.pinyin) return a.pinyin < b.pinyin;
    return a.text < b.text;
}

void sort_main(const Engine& engine, std::string_view input, Pieces pieces,
               std::uint32_t best_score, std::vector<Candidate>& list) {
    sort_with(MainOrdering(engine, input, pieces, best_score), list);
}

void sort_length_first(const Engine& engine, std::string_view input, std::size_t target_chars,
                       std::vector<Candidate>& list) {
    sort_with(LengthFirstOrdering(engine, input, target_chars), list);
}

void sort_abbreviation(const Engine& engine, std::string_view input, std::size_t target_chars,
                       std::vector<Candidate>& list) {
    sort_with(AbbreviationOrdering(engine, input, target_chars), list);
}

void sort_learned_count(const FreqModel& model, std::vector<const LexiconWord*>& list) {
    const LearnedCountOrdering ordering(model);
    // Sorts word pointers stably by the learned-count ordering, comparing the words they point to.
    stable_sort_by_key(
        list, [&](const LexiconWord* c) { return ordering.key(*c); },
        [&](auto ka, const LexiconWord* a, auto kb, const LexiconWord* b) {
            return ordering.less(ka, *a, kb, *b);
        });
}

std::uint32_t CutScoring::score(Pieces pieces, std::optional<WordHits>* words_out) {
    // A cut without any syllable scores 0, and no lookup is made.
    if (!has_syllable(pieces)) return 0;
    std::optional<WordHits> scratch;
    // When the caller passes storage, the words found are left there for reuse.
    auto& found = words_out != nullptr ? *words_out : scratch;
    found = word_candidates_for_syllables(engine_, input_, pieces, &steps_);
    // The words run freq-descending: the first is the best of all, the first exact one the best
    // of those.
    const WordHits& words = *found;
    const auto exact = std::find_if(words.begin(), words.end(), [&](const WordHit& hit) {
        return is_exact(*hit.word, pieces);
    });
    const bool has_exact = exact != words.end();
    // The best exact word's frequency if there is one, else the best word's, else 0.
    const std::uint64_t m = has_exact       ? exact->word->freq
                            : words.empty() ? 0
                                            : words.front().word->freq;
    const std::uint64_t cover = coverage(pieces);
    const unsigned ambiguity = this->ambiguity(pieces);

    std::uint64_t divisor = 1;
    // Each ambiguity counts as a factor of 100, for at most 4.
    for (unsigned i = 0; i < std::min(ambiguity, 4u); ++i) divisor *= 100;
    // Coverage can stand in for a weak word frequency. The result lies in one of three bands:
    // 2000–2999 with an exact word, 1000–1999 with no ambiguity, and otherwise 0–999.
    std::uint64_t value = m == 0 ? 0 : m + 1;
    if (cover > 0) value = std::max(value, cover + 1);
    const auto scaled = static_cast<std::uint32_t>(std::min<std::uint64_t>(value / divisor, 999));
    // For example, an exact word of freq 50000 with one ambiguity gives 50001 / 100 = 500, so the
    // cut scores 2500.
    if (has_exact) return 2000 + scaled;
    if (ambiguity == 0) return 1000 + scaled;
    return scaled;
}

// An upper limit on what `score` can return, found without listing the words: the top of the band
// the cut can reach.
std::uint32_t CutScoring::bound(Pieces pieces) {
    if (!has_syllable(pieces)) return 0;
    // Every word lives under its own reading, so an exact word of the cut can only be here.
    const auto spelled = engine_.dict.words_spelled(pieces);
    if (std::any_of(spelled.begin(), spelled.end(),
                    [&](const LexiconWord& w) { return is_exact(w, pieces); })) {
        return 2999;
    }
    // Stopping at the first ambiguity is enough to rule out the 1000 band.
    return ambiguity(pieces, 1) == 0 ? 1999 : 999;
}

unsigned CutScoring::ambiguity(Pieces pieces, unsigned enough) const {
    // xi|an could be xian, xian|g could be xiang.
    const std::vector<Span> spans = locate_marked_pieces(input_, pieces);
    unsigned count = 0;
    for (std::size_t i = 0; i + 1 < pieces.size() && count < enough; ++i) {
        // A boundary the user marked with an apostrophe is taken as meant.
        if (apostrophe_after(input_, spans, i)) continue;
        const std::string_view left = pieces[i];
        const std::string_view right = pieces[i + 1];
        if (joins_into_syllable(left, right)) ++count;
        // A second reading shifts the left piece's last letter onto the right piece, as fan|an can
        // also be fa|nan.
        if (left.size() > 1 && is_valid_syllable(left.substr(0, left.size() - 1)) &&
            joins_into_syllable(left.substr(left.size() - 1), right)) {
            ++count;
        }
    }
    return count;
}

std::uint32_t CutScoring::coverage(Pieces pieces) {
    // A single piece has no run to cover.
    if (pieces.size() < 2) return 0;
    // Windows overlap: each piece is tested once, into a buffer the cuts share.
    valid_.clear();
    for (std::string_view p : pieces) valid_.push_back(is_valid_syllable(p) ? 1 : 0);
    std::uint32_t total = 0;
    std::size_t pos = 0;
    while (pos < pieces.size()) {
        bool matched = false;
        // Greedy from the left: a run of three valid syllables that forms a word is preferred over
        // two, and a match skips past its run.
        for (std::size_t width : {std::size_t{3}, std::size_t{2}}) {
            if (pos + width > pieces.size()) continue;
            bool all_valid = true;
            for (std::size_t k = pos; k < pos + width; ++k) all_valid = all_valid && valid_[k];
            if (!all_valid) continue;
            const std::optional<std::uint32_t> gain = run_gain(pieces.subspan(pos, width));
            if (!gain) continue;
            // Saturates at the 32-bit maximum.
            total = total > std::numeric_limits<std::uint32_t>::max() - *gain
                        ? std::numeric_limits<std::uint32_t>::max()
                        : total + *gain;
            pos += width;
            matched = true;
            break;
        }
        // With no word at this position, the next piece is tried.
        if (!matched) ++pos;
    }
    return total;
}

std::optional<std::uint32_t> CutScoring::run_gain(Pieces run) {
    // A place of 0 cannot be keyed, so such runs are neither looked up nor stored.
    const std::uint64_t place = place_in(input_, run);
    if (place != 0) {
        if (const std::int64_t* known = gains_.find(place, 0)) {
            // -1 stores a run already known to lead to no word.
            if (*known < 0) return std::nullopt;
            return static_cast<std::uint32_t>(*known);
        }
    }
    // A node's words run freq-descending: the first word of two characters or more is the best.
    std::optional<std::uint32_t> gain;
    for (const LexiconWord& w : steps_.words_at(run)) {
        if (w.char_count() >= 2) {
            // Rounded log2 of the frequency, never below 0. Freq 1000 gives round(9.97) = 10.
            const double rounded = std::round(std::log2(static_cast<double>(w.freq)));
            gain = rounded > 0 ? static_cast<std::uint32_t>(rounded) : 0;
            break;
        }
    }
    if (place != 0) gains_.put(place, 0, gain ? static_cast<std::int64_t>(*gain) : -1);
    return gain;
}

std::vector<std::string> best_segmentation(const Engine& engine, std::string_view input) {
    // An abbreviation is split into its single UTF-8 characters. At the end of the input, the
    // length is clamped to the bytes that remain.
    if (is_jianpin(input)) {
        std::vector<std::string> letters;
        for (std::size_t pos = 0; pos < input.size();) {
            const std::size_t len = std::min(
                utf8::sequence_length(static_cast<unsigned char>(input[pos])), input.size() - pos);
            letters.emplace_back(input.substr(pos, len));
            pos += len;
        }
        return letters;
    }
    const auto candidates = segmentations(input, 8);
    const Segmentation* best = nullptr;
    std::uint32_t best_score = 0;
    CutScoring scoring(engine, input);
    for (const auto& segmentation : candidates) {
        const std::uint32_t score = scoring.score(segmentation);
        // The highest score wins. A tie goes to the cut with fewer pieces, and among equal sizes
        // the first one listed is kept.
        if (best == nullptr || score > best_score ||
            (score == best_score && segmentation.size() < best->size())) {
            best = &segmentation;
            best_score = score;
        }
    }
    // Empty when the input yields no segmentation.
    if (best == nullptr) return {};
    return {best->begin(), best->end()};
}

}  // namespace tavo::core
