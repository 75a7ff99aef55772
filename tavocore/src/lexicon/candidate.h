#pragma once
#include <cstdint>
#include <string>

namespace tavo::core {

// One proposal shown to the user.
struct Candidate {
    std::string text;
    std::string pinyin;  // normalised syllables separated by single spaces
    std::uint32_t freq = 0;
    bool is_primary = false;
    bool is_correction = false;
    bool is_sentence = false;
    bool is_guess = false;

    bool operator==(const Candidate&) const = default;
};

}  // namespace tavo::core
