#pragma once
// JSON string literals for the texts the engine writes as JSON.
#include <string>
#include <string_view>

namespace tavo::core {

// Appends `text` as a JSON string: backslash and double quote escaped, and control characters
// below U+0020 written as \u00XX so that the result is always valid JSON.
void append_json_string(std::string& out, std::string_view text);

}  // namespace tavo::core
