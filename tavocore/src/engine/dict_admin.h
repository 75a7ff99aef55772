#pragma once
// Dictionary administration on an engine: single system words (table and both tries), the
// built-in sync and unscrambling, import and export of the dictionary texts, and the in-memory
// editing of user words, whose effects reach the tables at the next flush. Operations that need
// a store do nothing without one and report false or 0.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/engine.h"
#include "storage/user_words.h"

namespace tavo::core {

// ---- system words: the table first, then both tries when it succeeded
bool add_system_word(Engine& engine, std::string_view word, std::string_view pinyin,
                     std::int64_t freq);
// Every reading of the old word leaves the tries.
bool update_system_word(Engine& engine, std::string_view old_word, std::string_view old_pinyin,
                        std::string_view word, std::string_view pinyin, std::int64_t freq);
// Removes one row, but every reading of `word` from the tries until the next reload.
bool delete_system_word(Engine& engine, std::string_view word, std::string_view pinyin);
// Copies the seed's missing rows; the tries pick them up at the next reload.
bool sync_tavodict_from_builtin(Engine& engine, const std::string& seed_path);
bool check_tavodict_sync_needed(Engine& engine, const std::string& seed_path);
// True after rewriting scrambled frequencies in plain form.
bool decrypt_db_if_needed(Engine& engine);

// ---- system dictionary text
// The empty text without a store or on error.
std::string export_tavodict(Engine& engine);
// Rows imported (0 without a store), then the tries are rebuilt; absent on error, when the table
// and the tries are left as they were.
std::optional<std::size_t> import_tavodict(Engine& engine, std::string_view text, bool overwrite);

// ---- user words
// Every user word with its reading and count (1 when it has none), by text.
std::vector<UserWordRow> get_user_words(const Engine& engine);
std::string export_user_dict(const Engine& engine);
// Imports user dictionary text; `merge` keeps existing words and adds counts, otherwise they are
// replaced. With a store the table is written at once and the user state reloaded; returns the
// rows imported. Without one only memory changes; returns the number of user words. Here and in
// every other way a word enters, a text or reading with a control character (NUL, tab, line
// feed...) or longer than kMaxWordBytes is refused, and standard error says how many were.
Result<std::size_t> import_user_dict(Engine& engine, std::string_view text, bool merge);
// Rows from the JSON import; written at the next flush.
void import_user_words(Engine& engine, std::vector<UserWordRow> rows, bool merge);
void update_user_word(Engine& engine, std::string_view text, std::string_view reading,
                      std::uint32_t count);
// A system word that is no user word only leaves `dict`, until its next rebuild.
void delete_user_word(Engine& engine, std::string_view text);
// Drops every user word and all learned counts, pairs and recency.
void clear_user_words(Engine& engine);
// Rows removed from the table; 0 without a store or on error.
std::size_t cleanup_single_char_user_words(Engine& engine);
void clear_input_mappings(Engine& engine);

// ---- counts text
std::string save_user_dict(const Engine& engine);
// Replaces the learned counts (and their recency); every text becomes a pending user word.
void load_user_dict(Engine& engine, std::string_view text);

}  // namespace tavo::core
