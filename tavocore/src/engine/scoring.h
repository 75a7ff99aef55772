#pragma once
// What the engine has learned about the user, turned into numbers: seven score components per
// candidate, their weighted or plain sum, the candidate orderings built on it, and the scores of
// whole segmentations.
#include <array>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/engine.h"
#include "engine/query.h"
#include "lexicon/candidate.h"
#include "lexicon/freq.h"
#include "lexicon/pair_table.h"

namespace tavo::core {

struct ScoreBreakdown {
    std::uint64_t base = 0;             // frequency under learned weight
    std::uint64_t total_bonus = 0;      // learned use
    std::uint64_t recent = 0;           // recent use
    std::uint64_t mapping_bonus = 0;    // learned input mappings
    std::uint64_t bigram_bonus = 0;     // context word pairs
    std::uint64_t long_word_bonus = 0;  // context long word
    std::uint64_t embedding_bonus = 0;  // semantic similarity

    // JSON keys, in component order (also the order of the ranker weights).
    static constexpr std::array<std::string_view, 7> kKeys{
        "base",         "total_bonus",     "recent",         "mapping_bonus",
        "bigram_bonus", "long_word_bonus", "embedding_bonus"};

    std::array<std::uint64_t, 7> components() const {
        return {base,         total_bonus,     recent,         mapping_bonus,
                bigram_bonus, long_word_bonus, embedding_bonus};
    }
    bool operator==(const ScoreBreakdown&) const = default;
};

// The word pairs after each context text `context_weights` lets count, newest first, and their
// counts gathered into one table by next text. Between two commits every keystroke reads the
// same, so they are found again only when the context or the pairs have changed.
struct ContextPairs {
    static constexpr std::size_t kNoColumn = kContextCapacity;
    struct Entry {
        BigramsAfter pairs;
        // The first entry with the same pairs (often the same word): its counts are reused.
        std::size_t same_as;
        // The entry's column in `table`; only first entries with any pairs have one.
        std::size_t column;
    };

    std::uint64_t version = 0;       // of the model's pairs when they were found
    std::vector<std::string> texts;  // the context texts they were found for
    std::vector<Entry> entries;      // one per text
    PairTable table;
};

// The engine's context pairs, found again if they are out of date.
std::shared_ptr<const ContextPairs> context_pairs(const Engine& engine);

// What the context adds to a candidate text's score, kept from one keystroke to the next: until
// the next commit the same candidates come back, and each would otherwise look up its pairs and
// probe the lexicon's largest table for the newest context text followed by it.
class ContextBonuses {
  public:
    struct Bonus {
        std::uint64_t pairs = 0;      // the bonus of the pairs after the context texts
        std::uint32_t long_word = 0;  // the lexicon's freq of the newest context text + the text
    };

    // Forgets every bonus unless all were found for this context, these pairs, this cap on their
    // counts and this lexicon, unchanged.
    void use(const Engine& engine, std::shared_ptr<const ContextPairs> pairs);
    // The text's bonus, found by `find` when it is not kept.
    template <class Find>
    Bonus of(std::string_view text, Find&& find);
    // Whether any lexicon text may begin with the context text and go on; when not, no candidate
    // makes a long word with it.
    bool context_leads() const { return context_leads_; }

  private:
    struct Slot {
        std::uint64_t hash = 0;
        std::uint32_t offset = 0;  // of the text in `texts_`
        std::uint32_t size = 0;
        Bonus bonus;
    };
    // Texts kept before starting over: the candidates of a few keystrokes.
    static constexpr std::size_t kMaxTexts = 2048;
    static constexpr std::size_t kFirstSlots = 64;

    void keep(std::uint64_t hash, std::string_view text, Bonus bonus);
    void place(const Slot& slot);
    void clear();

    std::string context_;
    bool context_leads_ = true;
    std::shared_ptr<const ContextPairs> pairs_;
    std::int32_t cap_ = 0;
    std::uint64_t lexicon_ = 0;  // the version of the lexicon the bonuses were found in
    std::vector<Slot> slots_;    // open addressing, at most half full; size 0 marks a free slot
    std::size_t used_ = 0;
    std::string texts_;
};

template <class Find>
ContextBonuses::Bonus ContextBonuses::of(std::string_view text, Find&& find) {
    const std::uint64_t hash = TextHash{}(text);
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = static_cast<std::size_t>(hash) & mask; slots_[i].size != 0;
         i = (i + 1) & mask) {
        const Slot& slot = slots_[i];
        if (slot.hash == hash && std::string_view(texts_).substr(slot.offset, slot.size) == text) {
            return slot.bonus;
        }
    }
    const Bonus bonus = find();
    keep(hash, text, bonus);
    return bonus;
}

// Scores candidates for one typed input. What does not depend on the candidate (the input's
// abbreviation test, the word pairs after each context entry, whether weights apply) is found
// once here or before, so that scoring a candidate is lookups and integer arithmetic only.
class CandidateScorer {
  public:
    CandidateScorer(const Engine& engine, std::string_view input);

    // `reading_uses`, when given, receives what a single character's score read of its learned
    // uses under the first syllable of its reading (0 for other candidates).
    ScoreBreakdown breakdown(const Candidate& candidate,
                             std::uint32_t* reading_uses = nullptr) const;
    std::uint64_t score(const Candidate& candidate, std::uint32_t* reading_uses = nullptr) const;

  private:
    std::uint64_t mapping_bonus(std::string_view text) const;
    std::uint64_t bigram_bonus(std::string_view text, bool multi_char) const;

    const Engine& engine_;
    std::string_view input_;
    bool jianpin_;
    bool weighted_;
    // Whether there were semantic scores when the scorer was made: without any, candidates need
    // not take the cache's lock one by one.
    bool embedding_scores_;
    std::shared_ptr<const ContextPairs> context_;
    ContextBonuses* bonuses_ = nullptr;  // the engine's, for this context; null without one
    mutable std::string long_word_;      // the newest context text followed by the candidate
};

// One-off forms of CandidateScorer; to score many candidates for one input, build one scorer.
ScoreBreakdown score_breakdown(const Engine& engine, std::string_view input,
                               const Candidate& candidate);
// The components folded by the ranker weights when any is non-zero, else their plain sum.
std::uint64_t candidate_score(const Engine& engine, std::string_view input,
                              const Candidate& candidate);
// Parses seven comma-separated numbers, optionally in brackets; false (and nothing changes)
// unless there are exactly seven and each is a decimal floating-point number.
bool set_ranker_weights(Engine& engine, std::string_view text);

// Learned uses of the candidate's exact reading, and whether that reading is the primary one.
std::uint64_t primary_reading_bonus(const Engine& engine, const Candidate& candidate);
// Whether a reading has one syllable per piece and matches them (any letter piece matches all).
bool is_pinyin_full_match(std::string_view pinyin, Pieces pieces);

// The candidate orderings. Each is a strict weak order for std::stable_sort; the `sort_*`
// functions give the same result as stable-sorting with the comparator but score each
// candidate once instead of once per comparison. The comparators keep references to their
// arguments, which must outlive them.

// Full-pinyin ordering. `pieces` is the chosen segmentation, `best_score` its score.
class MainOrdering {
  public:
    MainOrdering(const Engine& engine, std::string_view input, Pieces pieces,
                 std::uint32_t best_score);

    // Everything the order reads but the reading and the text, as numbers compared in turn, the
    // smaller first: a comparison in the sort is a few integer compares.
    struct Key {
        std::array<std::uint64_t, 4> rank;
    };
    Key key(const Candidate& c) const;
    bool less(const Key& ka, const Candidate& a, const Key& kb, const Candidate& b) const;
    bool operator()(const Candidate& a, const Candidate& b) const {
        return less(key(a), a, key(b), b);
    }

  private:
    const Engine& engine_;
    CandidateScorer scorer_;
    Pieces pieces_;
    bool multi_;
    bool by_position_;
};

// Candidates of exactly `target_chars` characters first, then by score.
class LengthFirstOrdering {
  public:
    LengthFirstOrdering(const Engine& engine, std::string_view input, std::size_t target_chars);

    struct Key {
        bool on_target;
        std::uint64_t score;
    };
    Key key(const Candidate& c) const;
    bool less(const Key& ka, const Candidate& a, const Key& kb, const Candidate& b) const;
    bool operator()(const Candidate& a, const Candidate& b) const {
        return less(key(a), a, key(b), b);
    }

  private:
    CandidateScorer scorer_;
    std::size_t target_chars_;
};

// Score plus a bonus for words of exactly `target_chars` characters (one per typed initial).
class AbbreviationOrdering {
  public:
    AbbreviationOrdering(const Engine& engine, std::string_view input, std::size_t target_chars);

    using Key = std::uint64_t;
    Key key(const Candidate& c) const;
    bool less(Key ka, const Candidate& a, Key kb, const Candidate& b) const;
    bool operator()(const Candidate& a, const Candidate& b) const {
        return less(key(a), a, key(b), b);
    }

  private:
    const Engine& engine_;
    std::string_view input_;
    CandidateScorer scorer_;
    std::size_t target_chars_;
};

// Learned count, then freq, both descending.
class LearnedCountOrdering {
  public:
    explicit LearnedCountOrdering(const FreqModel& model) : model_(model) {}

    // Over candidates and lexicon words alike.
    using Key = std::uint32_t;
    template <class Word>
    Key key(const Word& c) const {
        return model_.count(c.text);
    }
    template <class Word>
    bool less(Key ka, const Word& a, Key kb, const Word& b) const {
        if (ka != kb) return ka > kb;
        return a.freq > b.freq;
    }
    template <class Word>
    bool operator()(const Word& a, const Word& b) const {
        return less(key(a), a, key(b), b);
    }

  private:
    const FreqModel& model_;
};

void sort_main(const Engine& engine, std::string_view input, Pieces pieces,
               std::uint32_t best_score, std::vector<Candidate>& list);
void sort_length_first(const Engine& engine, std::string_view input, std::size_t target_chars,
                       std::vector<Candidate>& list);
void sort_abbreviation(const Engine& engine, std::string_view input, std::size_t target_chars,
                       std::vector<Candidate>& list);
// Over pointers: the decoder sorts a long list of lexicon words and keeps only the first few.
void sort_learned_count(const FreqModel& model, std::vector<const LexiconWord*>& list);

// Scores the segmentations of one input. The cuts of an input share most of their runs of
// pieces, so the coverage of each run is kept, by where the run lies in the input.
class CutScoring {
  public:
    CutScoring(const Engine& engine, std::string_view input)
        : engine_(engine), input_(input), steps_(engine.dict, input) {}

    // How well the cut reads, for choosing among cuts. The score rests on the cut's
    // `word_candidates_for_syllables`; when `words` is given they are left there for a caller
    // that needs them too (none when the cut has no valid syllable, which scores 0 unlooked).
    std::uint32_t score(Pieces pieces, std::optional<WordHits>* words = nullptr);
    // Rounded log2 of the best lexicon words covering runs of two or three pieces.
    std::uint32_t coverage(Pieces pieces);
    // The highest score `score` can give the cut, found without listing its words: only a word
    // spelled exactly as the pieces lifts a cut above 1999.
    std::uint32_t bound(Pieces pieces);

  private:
    // Boundaries between the pieces the user did not mark and that could fall elsewhere,
    // counted up to `enough`.
    unsigned ambiguity(Pieces pieces, unsigned enough = std::numeric_limits<unsigned>::max()) const;

    // The rounded log2 of the run's best word of two characters or more; nullopt without one.
    std::optional<std::uint32_t> run_gain(Pieces run);

    const Engine& engine_;
    std::string_view input_;
    PieceSteps steps_;
    FlatMemo<std::int64_t> gains_;  // by the run's place; -1 for a run without such a word
    std::vector<char> valid_;       // which pieces of the cut being covered are syllables
};

// The syllables `input` most likely means; one text per letter for an abbreviation.
std::vector<std::string> best_segmentation(const Engine& engine, std::string_view input);

}  // namespace tavo::core
