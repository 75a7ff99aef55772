#pragma once
// Candidate lists as plain texts, and engines over a lexicon that a test states in full.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/engine.h"
#include "lexicon/candidate.h"
#include "lexicon/dict.h"
#include "tavocore.h"

namespace tavo::core::test_support {

using Texts = std::vector<std::string>;

inline Texts texts(const std::vector<Candidate>& list) {
    Texts out;
    for (const auto& c : list) out.push_back(c.text);
    return out;
}

// Takes ownership of a string the C interface returned; it must not be NULL.
inline std::string take(char* text) {
    EXPECT_NE(text, nullptr);
    std::string out = text == nullptr ? "" : text;
    tavo_string_free(text);
    return out;
}

inline bool has_text(const std::vector<Candidate>& list, std::string_view text) {
    return std::any_of(list.begin(), list.end(),
                       [&](const Candidate& c) { return c.text == text; });
}

struct Word {
    std::string_view reading;
    std::string_view text;
    std::uint32_t freq;
    bool is_primary = true;
};

inline Dict lexicon_of(std::span<const Word> words) {
    Dict lexicon;
    for (const Word& w : words) lexicon.insert(w.reading, w.text, w.freq, w.is_primary);
    return lexicon;
}

// An engine whose lexicon, working and base, is only `words`, so each result is decided by what
// the test shows.
inline Engine engine_with_words(std::span<const Word> words) {
    return Engine(lexicon_of(words));
}

inline Engine engine_with_words(std::initializer_list<Word> words) {
    return engine_with_words(std::span<const Word>(words.begin(), words.size()));
}

}  // namespace tavo::core::test_support
