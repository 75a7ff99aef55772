#pragma once
// Stepping through text already known to be UTF-8.
#include <cstddef>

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

}  // namespace tavo::fe
