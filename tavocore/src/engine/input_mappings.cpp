/*
 * Keeps learned input→text counts in `counts_`, keyed by the pair, together with `index_`, which
 * maps each text to its list of (input, count) entries. `add` updates both, `erase_text` removes
 * both, and `replace` rebuilds the index from the counts. `dirty_` is set by `add` and `clear`,
 * but not by `erase_text` or `replace`.
 */
#include "engine/input_mappings.h"

#include <algorithm>

namespace tavo::core {

std::uint32_t InputMappings::count(std::string_view input, std::string_view text) const {
    const auto it = counts_.find(std::pair{input, text});
    return it == counts_.end() ? 0 : it->second;
}

const InputMappings::Inputs* InputMappings::inputs_of(std::string_view text) const {
    const auto it = index_.find(text);
    return it == index_.end() ? nullptr : &it->second;
}

std::uint32_t InputMappings::add(std::string_view input, std::string_view text) {
    const std::pair<std::string_view, std::string_view> key{input, text};
    auto it = counts_.find(key);
    // A new pair starts at 0, so its first `add` returns 1.
    if (it == counts_.end()) it = counts_.emplace(TextPair(key), 0).first;
    const std::uint32_t count = ++it->second;

    auto& inputs = index_[std::string(text)];
    // A linear search through the text's inputs, keeping one entry per input whose count mirrors
    // `counts_`.
    auto same =
        std::find_if(inputs.begin(), inputs.end(), [&](const auto& e) { return e.first == input; });
    if (same != inputs.end()) {
        same->second = count;
    } else {
        inputs.emplace_back(input, count);
    }
    dirty_ = true;
    return count;
}

void InputMappings::erase_text(std::string_view text) {
    // Scans every pair, because `counts_` is keyed by input first.
    std::erase_if(counts_, [&](const auto& entry) { return entry.first.second == text; });
    if (auto it = index_.find(text); it != index_.end()) index_.erase(it);
}

void InputMappings::clear() {
    counts_.clear();
    index_.clear();
    dirty_ = true;
}

void InputMappings::replace(Counts counts) {
    counts_ = std::move(counts);
    index_.clear();
    // Index entries follow the iteration order of `counts_`.
    for (const auto& [key, count] : counts_) index_[key.second].emplace_back(key.first, count);
}

}  // namespace tavo::core
