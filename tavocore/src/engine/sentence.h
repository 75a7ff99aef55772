#pragma once
// The whole-sentence guess: a chain of lexicon words over the typed syllables, found by a beam
// search over syllable positions.
#include <string_view>
#include <vector>

#include "engine/engine.h"
#include "lexicon/candidate.h"

namespace tavo::core {

// Decodes three or more syllables into at most one sentence candidate; only reads `engine`.
// With `allow_initials` an element of `syllables` may be a single letter or "zh"/"ch"/"sh";
// without it every syllable must be a full one, and `raw` (the typed letters) is what phrases
// learned for the whole input are looked up by.
std::vector<Candidate> decode_sentence(const Engine& engine, std::string_view raw,
                                       const std::vector<std::string_view>& syllables,
                                       bool allow_initials);

}  // namespace tavo::core
