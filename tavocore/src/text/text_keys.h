#pragma once
// Key helpers for maps keyed by text that are searched with string views, so that a lookup on a
// hot path never builds a std::string.
#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

#include <xxhash.h>

namespace tavo::core {

// Hash for unordered maps keyed by std::string; pair it with std::equal_to<>. The keys are short
// texts, for which the library's string hash costs several times what XXH3 does.
struct TextHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const noexcept {
        return static_cast<std::size_t>(XXH3_64bits(text.data(), text.size()));
    }
};

// Byte order, as std::string compares, eight bytes at a time and inline: ordered maps of short
// texts spend most of a lookup in comparisons, and a library call per comparison costs more than
// the comparison itself.
inline int compare_bytes(std::string_view a, std::string_view b) noexcept {
    const std::size_t n = std::min(a.size(), b.size());
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        std::uint64_t x;
        std::uint64_t y;
        std::memcpy(&x, a.data() + i, 8);
        std::memcpy(&y, b.data() + i, 8);
        if (x != y) {
            // Read big-endian, the first differing byte decides.
            if constexpr (std::endian::native == std::endian::little) {
                x = __builtin_bswap64(x);
                y = __builtin_bswap64(y);
            }
            return x < y ? -1 : 1;
        }
    }
    for (; i < n; ++i) {
        const auto x = static_cast<unsigned char>(a[i]);
        const auto y = static_cast<unsigned char>(b[i]);
        if (x != y) return x < y ? -1 : 1;
    }
    return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

// Orders texts bytewise; accepts strings or views.
struct TextLess {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const noexcept {
        return compare_bytes(a, b) < 0;
    }
};

using TextPair = std::pair<std::string, std::string>;

// Orders pairs of texts bytewise, first element first; accepts pairs of strings or views.
struct TextPairLess {
    using is_transparent = void;
    template <class A, class B>
    bool operator()(const A& a, const B& b) const {
        const int first = compare_bytes(a.first, b.first);
        if (first != 0) return first < 0;
        return compare_bytes(a.second, b.second) < 0;
    }
};

}  // namespace tavo::core
