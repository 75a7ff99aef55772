#pragma once
// Stepping through text already known to be UTF-8, and checking text that comes from outside.
#include <cstddef>
#include <string_view>

namespace tavo::fe {

// The length of the sequence that `lead` starts, by the lead byte alone. A byte that starts none
// (a stray continuation byte) counts as 1, so a loop over any string moves on. Validates nothing:
// where the text comes from outside, check it first.
inline std::size_t utf8SequenceLength(unsigned char lead) {
    if (lead >= 0xF0) return 4;
    if (lead >= 0xE0) return 3;
    if (lead >= 0xC0) return 2;
    return 1;
}

// The length of the well-formed UTF-8 sequence that starts `s`; 0 when there is none: a byte
// that leads nothing, a missing continuation byte, an overlong form, a surrogate, a code point
// past U+10FFFF, or a sequence cut short.
inline std::size_t wellFormedUtf8Length(std::string_view s) {
    if (s.empty()) return 0;
    const auto b = static_cast<unsigned char>(s[0]);
    const std::size_t len = b < 0x80                 ? 1
                            : b >= 0xC2 && b <= 0xDF ? 2
                            : b >= 0xE0 && b <= 0xEF ? 3
                            : b >= 0xF0 && b <= 0xF4 ? 4
                                                     : 0;
    if (len == 0 || len > s.size()) return 0;
    for (std::size_t k = 1; k < len; ++k) {
        if ((static_cast<unsigned char>(s[k]) & 0xC0) != 0x80) return 0;
    }
    const auto b1 = len > 1 ? static_cast<unsigned char>(s[1]) : 0;
    if ((b == 0xE0 && b1 < 0xA0) || (b == 0xED && b1 > 0x9F) || (b == 0xF0 && b1 < 0x90) ||
        (b == 0xF4 && b1 > 0x8F)) {
        return 0;
    }
    return len;
}

inline bool isWellFormedUtf8(std::string_view s) {
    for (std::size_t i = 0; i < s.size();) {
        const std::size_t len = wellFormedUtf8Length(s.substr(i));
        if (len == 0) return false;
        i += len;
    }
    return true;
}

}  // namespace tavo::fe
