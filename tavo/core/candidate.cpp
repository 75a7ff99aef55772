/*
 * Turns the engine's candidate JSON into Candidate values and decides whether a page follows the
 * current one. Parsing never throws: text that fails to parse yields a value that is not an array,
 * so the result is simply empty.
 */
#include "core/candidate.h"

#include <limits>

#include <nlohmann/json.hpp>

namespace tavo::fe {

std::vector<Candidate> parseCandidateJSON(std::string_view json) {
    std::vector<Candidate> out;
    auto doc = nlohmann::json::parse(json, nullptr, /*allow_exceptions=*/false);
    if (!doc.is_array()) return out;
    out.reserve(doc.size());
    for (const auto& item : doc) {
        if (!item.is_object()) continue;
        auto text = item.find("text");
        if (text == item.end() || !text->is_string()) continue;
        Candidate c;
        c.text = text->get<std::string>();
        if (auto f = item.find("freq"); f != item.end()) {
            // Signed integers are read as they are. Unsigned ones are read only when they fit in
            // int64. A float, or a value such as 2^63, leaves freq at 0.
            if (f->is_number_integer() && !f->is_number_unsigned()) {
                c.freq = f->get<std::int64_t>();
            } else if (f->is_number_unsigned() &&
                       f->get<std::uint64_t>() <=
                           std::uint64_t(std::numeric_limits<std::int64_t>::max())) {
                c.freq = std::int64_t(f->get<std::uint64_t>());
            }
        }
        if (auto p = item.find("pinyin"); p != item.end() && p->is_string()) {
            c.pinyin = p->get<std::string>();
        }
        auto flag = [&](const char* key) {
            auto v = item.find(key);
            // A flag is set only by a JSON true. A string "true" or a number 1 leaves it false.
            return v != item.end() && v->is_boolean() && v->get<bool>();
        };
        c.isCorrection = flag("is_correction");
        c.isSentence = flag("is_sentence");
        c.isGuess = flag("is_guess");
        out.push_back(std::move(c));
    }
    return out;
}

std::optional<int> CandidateNavigator::pageDownTarget(int currentPage, int allCandidatesCount,
                                                      int effectiveSize) {
    // A page size below 1 would divide by zero; such a list has no pages to turn.
    if (allCandidatesCount <= 0 || effectiveSize <= 0) return std::nullopt;
    // Index of the last page: 10 candidates in pages of 4 give (10-1)/4 = 2, so pages 0 and 1 have
    // a successor and page 2 does not.
    int last = (allCandidatesCount - 1) / effectiveSize;
    if (currentPage < last) return currentPage + 1;
    return std::nullopt;
}

}  // namespace tavo::fe
