/*
 * Checks the promises of the word-list readers against any reader result. A refused read must
 * carry a non-empty reason and no words. Otherwise each word must be non-empty valid UTF-8 with no
 * control byte and a count of at least one. A non-empty reading must hold one space-separated
 * syllable per character of its word.
 */
#pragma once
// What the word-list readers promise for any input.
#include <algorithm>

#include "dict_readers.h"
#include "fuzz_support.h"

namespace tavo::fuzz {

inline bool valid_utf8(std::string_view s) {
    for (std::size_t i = 0; i < s.size();) {
        const auto b = static_cast<unsigned char>(s[i]);
        // The lead byte alone sets the sequence length. A stray continuation byte (0x80 to 0xBF),
        // 0xC0, 0xC1 and anything above 0xF4 all give 0 and fail.
        const std::size_t len = b < 0x80                 ? 1
                                : b >= 0xC2 && b <= 0xDF ? 2
                                : b >= 0xE0 && b <= 0xEF ? 3
                                : b >= 0xF0 && b <= 0xF4 ? 4
                                                         : 0;
        if (len == 0 || i + len > s.size()) return false;
        for (std::size_t k = 1; k < len; ++k) {
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
        }
        i += len;
    }
    return true;
}

inline void check_read(const dictimport::ReadResult& r) {
    if (r.error) {
        require(!r.error->empty() && r.words.empty(), "a refused file gives a reason and no words");
        return;
    }
    for (const dictimport::ImportedWord& w : r.words) {
        require(!w.text.empty() && valid_utf8(w.text) && valid_utf8(w.reading), "words are UTF-8");
        require(std::none_of(w.text.begin(), w.text.end(),
                             [](char c) { return static_cast<unsigned char>(c) < 0x20; }),
                "words hold no control character");
        require(w.count >= 1, "counts are positive");
        if (!w.reading.empty()) {
            // Characters are counted as the bytes that are not continuation bytes. So a
            // two-character word of six UTF-8 bytes needs a reading with exactly one space.
            const auto syllables =
                static_cast<std::size_t>(std::count(w.reading.begin(), w.reading.end(), ' ')) + 1;
            const auto characters =
                static_cast<std::size_t>(std::count_if(w.text.begin(), w.text.end(), [](char c) {
                    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
                }));
            require(syllables == characters, "a reading fits its word");
        }
    }
}

}  // namespace tavo::fuzz
