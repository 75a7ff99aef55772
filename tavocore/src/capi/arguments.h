#pragma once
// Argument checks and string ownership shared by every C function.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <optional>
#include <string_view>
#include <utility>

#include "tavocore.h"
#include "text/utf8.h"

namespace tavo::core::ffi {

// A required text: absent when NULL or not valid UTF-8.
inline std::optional<std::string_view> text_arg(const char* text) {
    if (text == nullptr) return std::nullopt;
    std::string_view view(text);
    if (!utf8::is_valid(view)) return std::nullopt;
    return view;
}

// Typed input for the candidate and syllable functions: absent when NULL, not UTF-8 or longer
// than TAVO_MAX_INPUT_BYTES. Only the bytes up to the cap are looked at.
inline std::optional<std::string_view> input_arg(const char* input) {
    if (input == nullptr || ::strnlen(input, TAVO_MAX_INPUT_BYTES + 1) > TAVO_MAX_INPUT_BYTES) {
        return std::nullopt;
    }
    return text_arg(input);
}

// A count as the C interface reports it: signed 32-bit, larger counts as the largest.
inline int32_t clamp_count(std::uint64_t count) {
    constexpr auto kMax = static_cast<std::uint64_t>(std::numeric_limits<int32_t>::max());
    return static_cast<int32_t>(count > kMax ? kMax : count);
}

// A new caller-owned copy of `text`, or NULL when it holds a NUL byte or is not UTF-8 (a stored
// row that another program damaged, say): the caller is promised UTF-8.
inline char* to_owned(std::string_view text) {
    if (text.find('\0') != std::string_view::npos || !utf8::is_valid(text)) return nullptr;
    auto* out = static_cast<char*>(std::malloc(text.size() + 1));
    if (out == nullptr) std::abort();
    std::memcpy(out, text.data(), text.size());
    out[text.size()] = '\0';
    return out;
}

}  // namespace tavo::core::ffi
