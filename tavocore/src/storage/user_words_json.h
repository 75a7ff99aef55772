#pragma once
// The JSON array of user words that the user-word import reads.
#include <optional>
#include <string_view>
#include <vector>

#include "storage/user_words.h"

namespace tavo::core {

// A JSON array of {"text","pinyin","freq"} objects. Absent when the text is not a JSON array;
// objects without a text or a pinyin string are skipped; a missing or unreadable freq reads 1.
std::optional<std::vector<UserWordRow>> parse_user_words_json(std::string_view text);

}  // namespace tavo::core
