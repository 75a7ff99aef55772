#pragma once
// Base 64 (RFC 4648, with padding), for preference values that hold bytes.
#include <optional>
#include <string>
#include <string_view>

namespace tavo::fe {

std::string encodeBase64(std::string_view bytes);
// Nothing when `text` is not padded base 64 (white space is not allowed either).
std::optional<std::string> decodeBase64(std::string_view text);

}  // namespace tavo::fe
