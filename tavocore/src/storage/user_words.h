#pragma once
// Row shape of the `user_words` table: words the user made or changed.
#include <cstdint>
#include <string>

namespace tavo::core {

struct UserWordRow {
    std::string text;
    std::string pinyin;  // may be empty: no reading recorded
    std::uint32_t user_freq = 1;
};

}  // namespace tavo::core
