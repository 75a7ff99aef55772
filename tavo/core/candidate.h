#pragma once
// The front end's copy of one engine candidate, read from the engine's candidate JSON, and the
// paging rule over a list of them.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavo::fe {

struct Candidate {
    std::string text;
    std::int64_t freq = 0;
    std::string pinyin;  // the reading: syllables separated by single spaces
    bool isCorrection = false;
    bool isSentence = false;
    bool isGuess = false;
    friend bool operator==(const Candidate&, const Candidate&) = default;
};

// Reads the array `tavo_engine_process` returns. Text that is not a JSON array gives an empty
// list; elements that are not objects, or have no string "text", are dropped; other members that
// are missing or of another type keep their defaults ("freq" must be an integer that fits, the
// flags must be `true`).
std::vector<Candidate> parseCandidateJSON(std::string_view json);

struct CandidateNavigator {
    // The page after `currentPage` when there is one, for pages of `effectiveSize` candidates.
    static std::optional<int> pageDownTarget(int currentPage, int allCandidatesCount,
                                             int effectiveSize);
};

}  // namespace tavo::fe
