#pragma once
// From typed letters to the ordered candidate list: which reading of the letters to trust, which
// lookups to run, where sentence guesses go, and when correction is consulted. Also the small
// segmentation services the front end calls while the user types.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "engine/engine.h"
#include "lexicon/candidate.h"

namespace tavo::core {

enum class Purpose {
    kPanel,  // the list the user sees
    // A variant tried by correction: no correction of its own, so correction never recurses, and
    // neither sentence guesses nor single characters, which correction drops anyway. The words
    // keep the order their first appearances have in the full list (a stable sort orders any
    // part of a list as it orders the whole), which is all that correction reads.
    kCorrection,
};

std::vector<Candidate> process_inner(const Engine& engine, std::string_view input, Purpose purpose);

std::size_t syllable_count(const Engine& engine, std::string_view input);
bool is_complete_pinyin(const Engine& engine, std::string_view input);
std::size_t syllable_prefix_len(const Engine& engine, std::string_view input, std::size_t count);
// How many bytes at the start of `input` the reading `pinyin` (syllables separated by spaces)
// spells; 0 when it spells none. See tavo_engine_reading_prefix_len.
std::size_t reading_prefix_len(const Engine& engine, std::string_view input,
                               std::string_view pinyin);
std::vector<std::string> syllable_segmentation(const Engine& engine, std::string_view input);

void clear_context(Engine& engine);

}  // namespace tavo::core
