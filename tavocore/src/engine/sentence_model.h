#pragma once
// The statistical sentence model: the likeliest chains of lexicon words over the typed syllables,
// scored by log-probabilities (word frequency, part-of-speech links, and what the user taught),
// with up to five distinct sentences found by a beam search.
#include <cstddef>
#include <string_view>
#include <vector>

#include "engine/engine.h"
#include "lexicon/candidate.h"

namespace tavo::core {

struct SentenceModelParams {
    // log P(word) = word_weight × ln(freq) + word_penalty: the seed's freq grows as count^0.7,
    // so 1/0.7 turns it back into a log count; the penalty is what one more word costs.
    double word_weight = 1.0 / 0.7;
    double word_penalty = -19.0;
    // Added for a word of one character: the seed counts characters where they stand alone and
    // inside unlisted words alike, which overrates them as words.
    double char_penalty = 0.0;
    // Weight of the class link log P(class | previous class) − log P(class), and the link of a
    // pair of classes never seen together.
    double class_weight = 0.45;
    double class_unseen = -1.0;
    // Share of probability given to what the user taught, and how much of that share goes to
    // word pairs rather than single-word counts.
    double user_weight = 0.2;
    double user_pair_share = 0.5;
    // Search bounds: words kept per span of full syllables and per span with abbreviations (which
    // gather many readings), hypotheses kept per position, the longest word in syllables, and how
    // far below the best of a position a hypothesis may fall.
    std::size_t words_per_span = 6;
    std::size_t token_words_per_span = 8;
    std::size_t beam = 8;
    std::size_t longest_word = 6;
    double beam_margin = 14.0;
    std::size_t sentences = 5;
};

// Up to `params.sentences` distinct sentences over `syllables`, best first, each flagged as a
// sentence. With `allow_initials` an element may be a single letter or "zh"/"ch"/"sh" (an
// abbreviated syllable); without it every element must be a full syllable. Only reads `engine`.
std::vector<Candidate> model_sentences(const Engine& engine,
                                       const std::vector<std::string_view>& syllables,
                                       bool allow_initials, const SentenceModelParams& params = {});

// As model_sentences over every way of reading `letters` (full pinyin, apostrophes separating
// syllables) as syllables: the cut is chosen with the words.
std::vector<Candidate> model_sentences_for_letters(const Engine& engine, std::string_view letters,
                                                   const SentenceModelParams& params = {});

// The sentence guesses the engine shows: the model's when the engine has it switched on, else
// the one-sentence decoder's.
std::vector<Candidate> sentence_guesses(const Engine& engine, std::string_view raw,
                                        const std::vector<std::string_view>& syllables,
                                        bool allow_initials);

}  // namespace tavo::core
