/*
 * Reads the user-word JSON array leniently into rows, skipping entries that are not objects or
 * that lack string text and pinyin.
 */
#include "storage/user_words_json.h"

#include <cstdint>
#include <limits>
#include <nlohmann/json.hpp>

#include "text/text_util.h"

namespace tavo::core {

std::optional<std::vector<UserWordRow>> parse_user_words_json(std::string_view text) {
    // With exceptions off, malformed JSON yields a discarded value, which is not an array and so
    // returns nothing.
    const auto json = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (!json.is_array()) return std::nullopt;
    std::vector<UserWordRow> rows;
    for (const auto& object : json) {
        if (!object.is_object()) continue;
        const auto word = object.find("text");
        const auto reading = object.find("pinyin");
        if (word == object.end() || reading == object.end() || !word->is_string() ||
            !reading->is_string()) {
            continue;
        }
        std::uint32_t count = 1;
        if (const auto freq = object.find("freq"); freq != object.end()) {
            // Only a non-negative integer within 32 bits is taken as a number, so -2, 3.5 and
            // 4294967296 read as 1. A string is trimmed and parsed, so " 5 " reads 5 and "0" reads
            // 0.
            if (freq->is_number_unsigned() &&
                freq->get<std::uint64_t>() <= std::numeric_limits<std::uint32_t>::max()) {
                count = freq->get<std::uint32_t>();
            } else if (freq->is_string()) {
                count = parse_u32(trim_unicode(freq->get_ref<const std::string&>())).value_or(1);
            }
        }
        rows.push_back({word->get<std::string>(), reading->get<std::string>(), count});
    }
    return rows;
}

}  // namespace tavo::core
