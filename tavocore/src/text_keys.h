#pragma once
// Key helpers for maps keyed by text that are searched with string views, so that a lookup on a
// hot path never builds a std::string.
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

namespace tavo::core {

// Hash for unordered maps keyed by std::string; pair it with std::equal_to<>.
struct TextHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const noexcept {
        return std::hash<std::string_view>{}(text);
    }
};

using TextPair = std::pair<std::string, std::string>;

// Orders pairs of texts bytewise, first element first; accepts pairs of strings or views.
struct TextPairLess {
    using is_transparent = void;
    template <class A, class B>
    bool operator()(const A& a, const B& b) const {
        const std::string_view a1 = a.first, b1 = b.first;
        if (a1 != b1) return a1 < b1;
        return std::string_view(a.second) < std::string_view(b.second);
    }
};

}  // namespace tavo::core
