#pragma once
// The word-list JSON of the dictionary administration functions: a compact array of
// {"text":…,"pinyin":…,"freq":…} objects in list order.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tavo::core {

struct WordListEntry {
    std::string_view text;
    std::string_view pinyin;
    std::int64_t freq = 0;
};

std::string word_list_json(const std::vector<WordListEntry>& entries);

}  // namespace tavo::core
