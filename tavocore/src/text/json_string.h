#pragma once
// JSON string literals for the texts the engine writes as JSON.
#include <cstddef>
#include <string>
#include <string_view>

namespace tavo::core {

// `text` as a JSON string: backslash and double quote escaped, and control characters below
// U+0020 written as \u00XX so that the result is always valid JSON.
void append_json_string(std::string& out, std::string_view text);

// The same in two steps, for writers that size their output first: the length of the literal,
// and writing it at `out`, which returns the end of what it wrote.
std::size_t json_string_size(std::string_view text);
char* write_json_string(char* out, std::string_view text);

}  // namespace tavo::core
