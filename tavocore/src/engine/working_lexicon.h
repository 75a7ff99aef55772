#pragma once
// The queried lexicon: the system words of `base_dict` with the user words entered over them.
#include <cstdint>
#include <string_view>

#include "engine/engine.h"

namespace tavo::core {

// `dict` becomes `base_dict` plus the user words.
void rebuild_dict(Engine& engine);

// The lexicon frequency a user word is entered with: what `dict` already holds for it under
// `reading`, else the character estimate (at least 1).
std::uint32_t user_word_trie_freq(const Dict& dict, std::string_view text,
                                  std::string_view reading);

}  // namespace tavo::core
