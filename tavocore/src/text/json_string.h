#pragma once
// JSON string literals for the texts the engine writes as JSON.
#include <cstddef>
#include <string>
#include <string_view>

namespace tavo::core {

// `text` as a JSON string: backslash and double quote escaped, and control characters below
// U+0020 written as \u00XX so that the result is always valid JSON.
void append_json_string(std::string& out, std::string_view text);

// The same in two steps, for writers that make room first: the most the literal can take, and
// writing it at `out`, which returns the end of what it wrote.
constexpr std::size_t json_string_room(std::string_view text) {
    return 2 + 6 * text.size();  // quotes, and \u00XX for every byte at worst
}
char* write_json_string(char* out, std::string_view text);

}  // namespace tavo::core
