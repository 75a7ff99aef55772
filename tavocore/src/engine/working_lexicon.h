#pragma once
// The queried lexicon: the system words with the user words entered over them.
#include <cstdint>
#include <string_view>

#include "engine/engine.h"

namespace tavo::core {

// The system words: the store's rows highest frequency first, or the built-in lexicon while its
// table is empty.
Result<Dict> load_system_trie(Storage& store);

// `dict` becomes the system words (read again from the store, else `base_dict`) plus the user
// words. When the store cannot be read, `dict` is left as it was.
Status rebuild_dict(Engine& engine);

// The lexicon frequency a user word is entered with: what `dict` already holds for it under
// `reading`, else the character estimate (at least 1).
std::uint32_t user_word_trie_freq(const Dict& dict, std::string_view text,
                                  std::string_view reading);

}  // namespace tavo::core
