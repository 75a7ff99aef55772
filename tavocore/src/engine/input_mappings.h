#pragma once
// Which typed inputs were committed as which texts, how often, and the same counts indexed by
// text for the scorer. Every change goes through here, so the index never drifts from the counts.
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "lexicon/filtered_map.h"
#include "text/text_keys.h"

namespace tavo::core {

class InputMappings {
  public:
    // (typed input, text) → count
    using Counts = std::map<TextPair, std::uint32_t, TextPairLess>;
    // (typed input, count) for one text, one entry per input
    using Inputs = std::vector<std::pair<std::string, std::uint32_t>>;

    const Counts& counts() const { return counts_; }
    bool empty() const { return counts_.empty(); }
    // 0 when the input was never committed as the text.
    std::uint32_t count(std::string_view input, std::string_view text) const;
    // The inputs `text` was committed from; null when none. Valid until the next change.
    const Inputs* inputs_of(std::string_view text) const;

    // Counts one more commit of `text` typed as `input`; returns the new count.
    std::uint32_t add(std::string_view input, std::string_view text);
    // Every count becomes `scale(count)`.
    template <class Scale>
    void rescale(Scale&& scale) {
        for (auto& [key, count] : counts_) count = scale(count);
        for (auto& [text, inputs] : index_) {
            for (auto& [input, count] : inputs)
                count = counts_.find(std::pair{input, text})->second;
        }
        dirty_ = true;
    }
    // Drops every mapping to `text`. Not marked unsaved: the caller deletes the rows at once.
    void erase_text(std::string_view text);
    void clear();

    // The mappings as the table holds them: replaces every mapping and is not unsaved.
    void replace(Counts counts);

    // Changed since the last `saved()`.
    bool dirty() const { return dirty_; }
    void saved() { dirty_ = false; }

  private:
    Counts counts_;
    // The scorer asks about every candidate, nearly all of them never committed from any input.
    FilteredMap<std::unordered_map<std::string, Inputs, TextHash, std::equal_to<>>, WholeKeyText>
        index_;
    bool dirty_ = false;
};

}  // namespace tavo::core
