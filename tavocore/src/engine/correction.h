#pragma once
// Guesses what was meant when the typed letters are not pinyin: variants one mistyped key or one
// pronunciation confusion away are run through the pipeline and their words offered as
// corrections.
#include <string>
#include <string_view>
#include <vector>

#include "engine/engine.h"
#include "lexicon/candidate.h"

namespace tavo::core {

// The variants of `input` tried, in order: keyboard variants (neighbour keys, deletions, any
// other letter), then the unique pronunciation variants in byte order.
std::vector<std::string> correction_variants(const Engine& engine, std::string_view input);

// Adds up to `max_corrections` correction words for `input` to `candidates`, right after the
// first candidate.
void maybe_correct(const Engine& engine, std::string_view input,
                   std::vector<Candidate>& candidates);

}  // namespace tavo::core
