#pragma once
// The word-pair counts after several previous texts, gathered once for a keystroke that reads
// them for many next texts: one hash of a next text then gives its count after every previous
// one, where each would otherwise be a walk down its own tree of strings.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "lexicon/freq.h"
#include "lexicon/text_table.h"

namespace tavo::core {

class PairTable {
  public:
    PairTable() = default;
    // One column per entry of `columns`. The maps they point to must outlive the table and not
    // change while it is read: it keeps views of their texts.
    explicit PairTable(std::span<const BigramsAfter> columns);

    // `next`'s count in each column, as `BigramsAfter::count` gives it; nullptr when no column
    // holds `next` (every count 0).
    const std::uint32_t* counts(std::string_view next) const;

  private:
    TextTable rows_;                     // next text → its row, in `freq`
    std::vector<std::uint32_t> counts_;  // row-major, one count per column
    std::size_t columns_ = 0;
};

}  // namespace tavo::core
