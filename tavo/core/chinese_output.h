#pragma once
// The candidates as the user sees them in the chosen Chinese variant. The engine proposes and
// learns simplified text only, so that what it learns stays one language whichever variant is
// shown; each shown candidate remembers the engine candidate it came from.
#include <cstddef>
#include <vector>

#include "core/candidate.h"
#include "platform/chinese_converter.h"

namespace tavo::fe {

class Preferences;

struct ShownCandidates {
    std::vector<Candidate> shown;
    // For each shown candidate, the index of its engine candidate.
    std::vector<std::size_t> origin;
};

// The variant the preference names; simplified for a value that names none.
ChineseVariant chineseOutputVariant(const Preferences& preferences);

// `engineList` in `variant`: a single character with several forms (发 → 發, 髮) becomes one
// candidate per form; any text already shown earlier in the list is dropped, so two simplified
// words that convert alike are offered once. All multi-character texts go through the
// converter in one call.
ShownCandidates showInVariant(const std::vector<Candidate>& engineList, ChineseConverter& converter,
                              ChineseVariant variant);

}  // namespace tavo::fe
