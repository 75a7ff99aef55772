#pragma once
// The engine's answer to a keystroke, and its two JSON forms.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/engine.h"
#include "engine/scoring.h"
#include "lexicon/candidate.h"

namespace tavo::core {

// The pipeline's candidates without those holding Latin letters; remembers the first texts as
// the last shown.
std::vector<Candidate> process(Engine& engine, std::string_view input);

// `process`, with each candidate's score components.
std::vector<std::pair<Candidate, ScoreBreakdown>> extract_features(Engine& engine,
                                                                   std::string_view input);

std::string candidate_json(const std::vector<Candidate>& candidates);
std::string features_json(const std::vector<std::pair<Candidate, ScoreBreakdown>>& features);

}  // namespace tavo::core
