#include "engine/process.h"

#include <algorithm>
#include <charconv>
#include <iterator>

#include "engine/pipeline.h"
#include "text/json_string.h"
#include "text/text_util.h"

namespace tavo::core {

std::vector<Candidate> process(Engine& engine, std::string_view input) {
    auto list = process_inner(engine, input, Purpose::kPanel);
    std::erase_if(list, [](const Candidate& c) { return has_ascii_letter(c.text); });
    std::vector<std::string> shown;
    std::size_t n = std::min(list.size(), LastShown::kCapacity);
    shown.reserve(n);
    for (std::size_t i = 0; i < n; ++i) shown.push_back(list[i].text);
    engine.last_shown.replace(std::move(shown));
    return list;
}

std::vector<std::pair<Candidate, ScoreBreakdown>> extract_features(Engine& engine,
                                                                   std::string_view input) {
    auto list = process(engine, input);
    CandidateScorer scorer(engine, input);
    std::vector<std::pair<Candidate, ScoreBreakdown>> out;
    out.reserve(list.size());
    for (auto& c : list) {
        auto breakdown = scorer.breakdown(c);
        out.emplace_back(std::move(c), breakdown);
    }
    return out;
}

std::string candidate_json(const std::vector<Candidate>& candidates) {
    // Written once per keystroke for the whole list: room for every entry up front.
    std::size_t room = 2;
    for (const Candidate& c : candidates) room += c.text.size() + c.pinyin.size() + 96;
    std::string out;
    out.reserve(room);
    out += '[';
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        const Candidate& c = candidates[i];
        if (i) out += ',';
        out += "{\"text\":";
        append_json_string(out, c.text);
        out += ",\"freq\":";
        char digits[16];
        const auto written = std::to_chars(std::begin(digits), std::end(digits), c.freq);
        out.append(digits, written.ptr);
        out += ",\"pinyin\":";
        append_json_string(out, c.pinyin);
        if (c.is_correction) out += ",\"is_correction\":true";
        if (c.is_sentence) out += ",\"is_sentence\":true";
        if (c.is_guess) out += ",\"is_guess\":true";
        out += '}';
    }
    out += ']';
    return out;
}

std::string features_json(const std::vector<std::pair<Candidate, ScoreBreakdown>>& features) {
    std::string out = "[";
    for (std::size_t i = 0; i < features.size(); ++i) {
        const auto& [candidate, breakdown] = features[i];
        if (i) out += ',';
        out += "{\"text\":";
        append_json_string(out, candidate.text);
        out += ",\"features\":{";
        std::uint64_t total = 0;
        auto values = breakdown.components();
        for (std::size_t k = 0; k < values.size(); ++k) {
            out += '"';
            out += ScoreBreakdown::kKeys[k];
            out += "\":";
            out += std::to_string(values[k]);
            out += ',';
            total += values[k];
        }
        out += "\"total\":";
        out += std::to_string(total);
        out += "}}";
    }
    out += ']';
    return out;
}

}  // namespace tavo::core
