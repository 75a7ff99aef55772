#pragma once
// What a commit teaches: counts, the reading of a character, typing habits, the words of a new
// phrase and the pairs between them, user words and the commit context; teaching a word directly;
// and the periodic scaling-down of learned counts.
#include <cstddef>
#include <optional>
#include <string_view>

#include "engine/engine.h"

namespace tavo::core {

// Most inputs `Engine::phrase_mappings` holds before it is emptied.
inline constexpr std::size_t kMaxPhraseMappingInputs = 200;

// Learns from one committed `text` typed as `input` (may be empty). `pinyin` is its reading when
// the caller knows it; `update_context` whether the commit continues the typing context;
// `solidify` whether the text should become a user word.
void commit_internal(Engine& engine, std::string_view input, std::string_view text,
                     std::optional<std::string_view> pinyin, bool update_context, bool solidify);

// The commit entry points of the front end: `commit_internal`, then the embedding worker is told
// about the new context.
void commit(Engine& engine, std::string_view input, std::string_view text,
            std::optional<std::string_view> pinyin, bool update_context);
void commit_with_solidify(Engine& engine, std::string_view input, std::string_view text,
                          std::optional<std::string_view> pinyin, bool update_context,
                          bool solidify);

// Makes `text` (two or more characters, no ASCII letter) a user word read as `pinyin`.
void learn(Engine& engine, std::string_view text, std::string_view pinyin);

// Scales learned counts and input mappings down by 7/8 (never below 1) and derives `bigram_cap`
// from the largest word-pair count.
void recompute_modulators(Engine& engine);

}  // namespace tavo::core
