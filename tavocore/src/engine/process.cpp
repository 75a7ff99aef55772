/*
 * Turns the typed input into the list the panel shows, and writes that list or its score
 * components as JSON. process runs the panel pipeline, drops candidates containing Latin letters,
 * and stores up to LastShown::kCapacity leading texts in the engine as last shown.
 * extract_features goes through process, then pairs each surviving candidate with the breakdown
 * from a scorer built for the same input. candidate_json writes into a per-thread buffer sized in
 * advance for the worst case, while features_json builds its string by appending.
 */
#include "engine/process.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <iterator>

#include "engine/pipeline.h"
#include "text/json_string.h"
#include "text/text_util.h"

namespace tavo::core {

std::vector<Candidate> process(Engine& engine, std::string_view input) {
    auto list = process_inner(engine, input, Purpose::kPanel);
    // Letters are dropped before the texts are recorded, so last_shown matches the front of the
    // returned list.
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
    // Going through process means this call also replaces the engine's last_shown.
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
    static constexpr std::string_view kText = "{\"text\":", kFreq = ",\"freq\":",
                                      kPinyin = ",\"pinyin\":",
                                      kCorrection = ",\"is_correction\":true",
                                      kSentence = ",\"is_sentence\":true",
                                      kGuess = ",\"is_guess\":true";
    // Written once per keystroke for the whole list, a few hundred entries: in place, into room
    // for the longest it can be. The room is kept by the thread between calls, so that it is
    // cleared only as it grows.
    constexpr std::size_t kMaxDigits = 10;  // of a 32-bit count
    // Two bytes for the brackets plus one comma per candidate. Each entry is counted as if every
    // flag were set, plus its closing brace, so the sum is an upper bound on the written length.
    std::size_t room = 2 + candidates.size();
    for (const Candidate& c : candidates) {
        room += kText.size() + json_string_room(c.text) + kFreq.size() + kMaxDigits +
                kPinyin.size() + json_string_room(c.pinyin) + kCorrection.size() +
                kSentence.size() + kGuess.size() + 1;
    }
    thread_local std::string scratch;
    // The buffer never shrinks. A shorter later list writes over part of it, and the returned
    // string copies only up to p.
    if (scratch.size() < room) scratch.resize(room);
    char* p = scratch.data();
    const auto put = [&p](std::string_view part) {
        std::memcpy(p, part.data(), part.size());
        p += part.size();
    };
    *p++ = '[';
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        const Candidate& c = candidates[i];
        if (i) *p++ = ',';
        put(kText);
        p = write_json_string(p, c.text);
        put(kFreq);
        // The end given to to_chars is exactly the room reserved for the count.
        p = std::to_chars(p, p + kMaxDigits, c.freq).ptr;
        put(kPinyin);
        p = write_json_string(p, c.pinyin);
        if (c.is_correction) put(kCorrection);
        if (c.is_sentence) put(kSentence);
        if (c.is_guess) put(kGuess);
        *p++ = '}';
    }
    *p++ = ']';
    return std::string(scratch.data(), p);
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
        // kKeys is indexed by k, so it needs at least as many entries as components() returns.
        for (std::size_t k = 0; k < values.size(); ++k) {
            out += '"';
            out += ScoreBreakdown::kKeys[k];
            out += "\":";
            out += std::to_string(values[k]);
            // Every component ends with a comma, so "total" follows without a separator check.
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
