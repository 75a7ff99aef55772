#pragma once
// Which lexicon lookups a segmentation, abbreviation or letter asks for, widened by the fuzzy
// flags, merged and ordered.
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/engine.h"
#include "lexicon/candidate.h"
#include "lexicon/flat_memo.h"
#include "lexicon/freq.h"

namespace tavo::core {

// The pieces of a segmentation: syllables, single letters or, in the fallback, any character.
using Pieces = std::span<const std::string_view>;

// Whether a piece is read as an initial: one letter, or zh, ch or sh where the pipeline took the
// pair as one.
bool is_initial_piece(std::string_view piece);

// A lexicon word as a lookup lists it, and whether it guesses at the syllable still being typed.
struct WordHit {
    const LexiconWord* word;
    bool is_guess = false;
};
// Valid until the lexicon next changes.
using WordHits = std::vector<WordHit>;
std::vector<Candidate> to_candidates(const WordHits& hits);
void append_candidates(std::vector<Candidate>& out, const WordHits& hits);

// Most entries any abbreviation or mixed-input lookup returns after its recency ordering.
inline constexpr std::size_t kRecentRerankLimit = 100;

// The fuzzy spellings of a piece sequence, earlier positions varying slowest. With fuzzy
// inactive, the pieces themselves; a piece with no valid spelling leaves no variant at all.
std::vector<std::vector<std::string>> expand_syllables(const Engine& engine, Pieces pieces);

// Whole words for the pieces.
WordHits query_fuzzy(const Engine& engine, Pieces pieces);
// Words for the pieces followed by a syllable starting with `partial`, at most 50.
WordHits query_prefix_filtered_fuzzy(const Engine& engine, Pieces pieces, std::string_view partial);
// Single characters read as `syllable`.
WordHits query_single_chars_fuzzy(const Engine& engine, std::string_view syllable);
// Single characters whose reading starts with `letter`, at most 15.
std::vector<Candidate> query_single_char_by_initial_fuzzy(const Engine& engine,
                                                          std::string_view letter);
// Words for an abbreviation, in recency order, at most 100.
std::vector<Candidate> query_jianpin_fuzzy(const Engine& engine, std::string_view letters);
// As query_jianpin_fuzzy, every letter one initial even where zh, ch and sh are merged.
std::vector<Candidate> query_letters_as_initials(const Engine& engine, std::string_view letters);

// A key naming where a run of pieces lies in `input`: the same for every run of the same pieces
// there, different for any other run. 0 when the run is no slice of the input or lies too far in.
std::uint64_t place_in(std::string_view input, Pieces run);

// The lexicon nodes the pieces of one input lead to. The cuts of an input share most of their
// runs, so each step down the trie is kept by the node it leaves and where the piece lies: found
// again by a probe on two numbers, cheaper than the lexicon's own memo, which reads the letters.
class PieceSteps {
  public:
    PieceSteps(const Dict& dict, std::string_view input) : dict_(dict), input_(input) {}
    // What Dict::words_at lists for the pieces.
    std::span<const LexiconWord> words_at(Pieces pieces);

  private:
    const TrieNode* step(const TrieNode& from, std::string_view piece);

    const Dict& dict_;
    std::string_view input_;
    FlatMemo<const TrieNode*> children_;
};

// All words for a segmentation of `input`: exact, abbreviated, completed and prefix words,
// freq-descending. `steps`, when given, walks the trie for the input's pieces.
WordHits word_candidates_for_syllables(const Engine& engine, std::string_view input, Pieces pieces,
                                       PieceSteps* steps = nullptr);
// The cut's words as `word_candidates_for_syllables` lists them, then the single characters of
// the first piece (left for the caller to sort).
std::vector<Candidate> candidates_for_syllables(const Engine& engine, Pieces pieces,
                                                const WordHits& words);

// Learned count, then recency, then freq, all descending; stable; keeps the first 100.
void rerank_by_recent_then_truncate(const FreqModel& model, std::vector<Candidate>& list);
void rerank_by_recent_then_truncate(const FreqModel& model, WordHits& list);

// The reading in the form learned words are stored under: "nihao" and "ni  hao" become "ni hao",
// an abbreviation "bj" becomes "b j". No syllable is respelled.
std::string normalize_pinyin_for_storage(std::string_view reading);

// Where each piece lies in `input`, found in order with apostrophes between them skipped; empty
// when the pieces do not spell the input's letters in order.
std::vector<Span> locate_pieces(std::string_view input, Pieces pieces);
// As `locate_pieces` when the input holds an apostrophe, else empty: with no boundary marked,
// where the pieces lie says nothing the callers ask.
std::vector<Span> locate_marked_pieces(std::string_view input, Pieces pieces);

}  // namespace tavo::core
