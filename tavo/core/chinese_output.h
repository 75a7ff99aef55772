#pragma once
// The candidates as the user sees them in the chosen Chinese variant. The engine proposes and
// learns simplified text only, so that what it learns stays one language whichever variant is
// shown; each shown candidate remembers the engine candidate it came from.
#include <cstddef>
#include <string>
#include <unordered_set>
#include <vector>

#include "core/candidate.h"
#include "platform/chinese_converter.h"

namespace tavo::fe {

class Preferences;

// The variant the preference names; simplified for a value that names none.
ChineseVariant chineseOutputVariant(const Preferences& preferences);

// The engine's list in a variant, converted only as far as it is looked at: a keystroke shows one
// page, and converting the whole list for it would cost a converter call per candidate nobody
// sees. A single character with several forms (发 → 發, 髮) becomes one candidate per form; a
// text already shown earlier in the list is dropped, so two simplified words that convert alike
// are offered once. In simplified, or without a converter, the list is shown as the engine gave
// it and nothing is converted.
class ShownList {
  public:
    ShownList() = default;
    // `converter` (may be null) outlives the list.
    ShownList(std::vector<Candidate> engineList, ChineseConverter* converter,
              ChineseVariant variant);

    // Converts until `count` candidates are shown or the engine's list is used up. The texts of
    // each stretch go through the converter in one call.
    void showUpTo(std::size_t count);
    // What is shown so far.
    const std::vector<Candidate>& shown() const { return shown_; }
    // The engine's candidate behind the shown one at `index` (< shown().size()).
    const Candidate& engineCandidate(std::size_t index) const;
    // The engine's own list, whole.
    const std::vector<Candidate>& engineList() const { return converting() ? engine_ : shown_; }

  private:
    bool converting() const { return converter_ != nullptr; }

    // Empty while the list is shown as the engine gave it.
    std::vector<Candidate> engine_;
    std::vector<Candidate> shown_;
    // For each shown candidate, the index of its engine candidate; empty when not converting.
    std::vector<std::size_t> origin_;
    // Engine candidates converted so far.
    std::size_t converted_ = 0;
    std::unordered_set<std::string> seen_;
    ChineseConverter* converter_ = nullptr;
    ChineseVariant variant_ = ChineseVariant::simplified;
};

}  // namespace tavo::fe
