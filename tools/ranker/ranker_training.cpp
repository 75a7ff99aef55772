/*
 * Turns selection log lines into Pick records and fits the weights to them. read_records splits a
 * stream into lines and hands each to parse_record, which checks the record against its candidates
 * and reads each component through features_of. fit starts every weight at 1 and runs projected
 * gradient descent on objective: a mean pairwise logistic loss on score differences, plus a pull
 * of each weight towards 1. evaluate counts how often weights put the pick strictly above each
 * earlier candidate, and weights_json and valid_weights_json write and check the weights file
 * within the range fit clamps to.
 */
#include "ranker_training.h"

#include <algorithm>
#include <cmath>

#include <nlohmann/json.hpp>

namespace tavo::ranker {

// The order sets the index: features_of reads component k from key k, so the k-th value in the
// weights file applies to this key.
const std::array<const char*, kComponents> kComponentKeys = {
    "base",         "total_bonus",     "recent",         "mapping_bonus",
    "bigram_bonus", "long_word_bonus", "embedding_bonus"};

namespace {

// Components are unsigned 64-bit counts of score points; anything beyond this is not a score the
// engine could have produced for a real candidate.
constexpr double kMaxComponent = 1e12;
// Largest weight written: far above any useful weight, and printable as a plain decimal.
constexpr double kMaxWeight = 1e6;

std::optional<Features> features_of(const nlohmann::json& entry) {
    if (!entry.is_object()) return std::nullopt;
    const auto f = entry.find("features");
    if (f == entry.end() || !f->is_object()) return std::nullopt;
    Features out{};
    for (std::size_t k = 0; k < kComponents; ++k) {
        const auto v = f->find(kComponentKeys[k]);
        if (v == f->end() || !v->is_number()) return std::nullopt;
        const double x = v->get<double>();
        // The whole entry is refused rather than one component dropped; for example, 800.5 fails
        // the floor check and 1e15 exceeds kMaxComponent.
        if (!std::isfinite(x) || x < 0 || x > kMaxComponent || x != std::floor(x)) {
            return std::nullopt;
        }
        out[k] = x;
    }
    return out;
}

double score(const Features& f, const Weights& w) {
    double s = 0;
    for (std::size_t k = 0; k < kComponents; ++k) s += w[k] * f[k];
    return s;
}

struct Objective {
    double loss = 0;
    Weights gradient{};
};

// The loss is averaged over pairs, not picks, so a record with many candidates above its pick
// weighs more. With no pairs n is 1 and only the penalty remains, whose gradient 2·l2·(w−1) is
// zero at the all-ones start.
Objective objective(const std::vector<Pick>& picks, const Weights& w, const FitOptions& o) {
    Objective out;
    std::size_t pairs = 0;
    for (const Pick& p : picks) {
        const double sp = score(p.picked, w);
        for (const Features& a : p.above) {
            // For example, picked score 3000 against 2000 with temperature 1000 gives margin 1.
            const double margin = (sp - score(a, w)) / o.temperature;
            // log(1 + e^-m) and its slope, stable for large |m|.
            const double loss =
                margin > 0 ? std::log1p(std::exp(-margin)) : -margin + std::log1p(std::exp(margin));
            // This is the loss's derivative by the margin and lies in (−1, 0): near −1 when the
            // pick scores far below, near 0 when far above, and −0.5 at margin 0.
            const double slope = -1.0 / (1.0 + std::exp(margin));
            out.loss += loss;
            for (std::size_t k = 0; k < kComponents; ++k) {
                // Chain rule: the margin's derivative by w[k] is the component difference divided
                // by the temperature.
                out.gradient[k] += slope * (p.picked[k] - a[k]) / o.temperature;
            }
            ++pairs;
        }
    }
    const double n = pairs > 0 ? static_cast<double>(pairs) : 1.0;
    out.loss /= n;
    for (std::size_t k = 0; k < kComponents; ++k) {
        // The penalty is added once, not per pair, so it weighs more when pairs are few.
        out.gradient[k] = out.gradient[k] / n + 2 * o.l2 * (w[k] - 1.0);
        out.loss += o.l2 * (w[k] - 1.0) * (w[k] - 1.0);
    }
    return out;
}

}  // namespace

std::optional<Pick> parse_record(std::string_view line) {
    // Exceptions are off, so malformed JSON gives a discarded value instead of throwing.
    const auto doc = nlohmann::json::parse(line, nullptr, false);
    if (doc.is_discarded() || !doc.is_object()) return std::nullopt;
    const auto picked = doc.find("picked");
    const auto candidates = doc.find("candidates");
    const auto features = doc.find("features");
    // is_number_unsigned already rejects negative and fractional indices.
    if (picked == doc.end() || !picked->is_number_unsigned() || candidates == doc.end() ||
        !candidates->is_array() || features == doc.end() || !features->is_array()) {
        return std::nullopt;
    }
    const auto index = picked->get<std::uint64_t>();
    if (index >= candidates->size() || index >= features->size()) return std::nullopt;
    Pick pick;
    // A picked sentence yields a Pick with no pairs. It is still counted as usable, and evaluate
    // counts it as picked first.
    if ((*candidates)[index].is_object() && (*candidates)[index].value("is_sentence", false)) {
        // A sentence picked teaches the weights nothing about the words.
        return pick;
    }
    // Only candidates up to the pick are checked; entries after it are never read.
    for (std::size_t i = 0; i <= index; ++i) {
        const auto& c = (*candidates)[i];
        const auto& f = (*features)[i];
        // The features must describe the candidates shown, in the same order.
        if (!c.is_object() || !c.contains("text") || !c["text"].is_string() || !f.is_object() ||
            !f.contains("text") || f["text"] != c["text"]) {
            return std::nullopt;
        }
        auto values = features_of(f);
        if (!values) return std::nullopt;
        if (i == index) {
            pick.picked = *values;
        } else if (!c.value("is_sentence", false)) {
            // Sentences are placed, not scored: the weights cannot move the pick above them.
            pick.above.push_back(*values);
        }
    }
    return pick;
}

// Fixed 64 KiB chunks are read instead of whole lines, so a line never grows past max_line. finish
// closes a line at each line feed and once more at end of input, for a last line without one.
ReadResult read_records(std::istream& in, std::size_t max_line) {
    ReadResult out;
    std::string line;
    bool too_long = false;
    bool any = false;
    const auto finish = [&] {
        // A line with no bytes is neither counted nor skipped.
        if (!any) return;
        ++out.lines;
        std::optional<Pick> pick;
        if (!too_long) pick = parse_record(line);
        if (pick) {
            out.picks.push_back(std::move(*pick));
        } else {
            ++out.skipped;
        }
        line.clear();
        too_long = false;
        any = false;
    };
    char buffer[1 << 16];
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
        const std::string_view chunk(buffer, static_cast<std::size_t>(in.gcount()));
        std::size_t start = 0;
        while (start <= chunk.size()) {
            const std::size_t nl = chunk.find('\n', start);
            const std::string_view piece = chunk.substr(
                start, nl == std::string_view::npos ? std::string_view::npos : nl - start);
            if (!piece.empty()) any = true;
            if (!too_long) {
                // Once too_long is set, the rest of that line is ignored, even across chunks,
                // until finish resets it; a 3000-byte line with max_line 2048 is counted and
                // skipped.
                if (line.size() + piece.size() > max_line) {
                    too_long = true;
                    line.clear();
                    line.shrink_to_fit();
                } else {
                    line.append(piece);
                }
            }
            if (nl == std::string_view::npos) break;
            finish();
            start = nl + 1;
        }
    }
    finish();
    return out;
}

// step carries across iterations. It grows 1.5× after an accepted step and halves on each rejected
// try, so 30 tries cover down to about 10^-9 of it. The loop ends early when no try lowers the
// loss, so the loss is never above that of all ones.
Weights fit(const std::vector<Pick>& picks, const FitOptions& options) {
    Weights w;
    w.fill(1.0);
    double step = 1.0;
    Objective current = objective(picks, w, options);
    for (std::size_t it = 0; it < options.iterations; ++it) {
        // Projected gradient descent with a backtracking step: deterministic and monotone.
        bool improved = false;
        for (int tries = 0; tries < 30 && !improved; ++tries) {
            Weights next;
            for (std::size_t k = 0; k < kComponents; ++k) {
                // The clamp range is the same one valid_weights_json accepts.
                next[k] = std::clamp(w[k] - step * current.gradient[k], 0.0, kMaxWeight);
            }
            const Objective candidate = objective(picks, next, options);
            if (candidate.loss < current.loss) {
                w = next;
                current = candidate;
                improved = true;
                step *= 1.5;
            } else {
                step *= 0.5;
            }
        }
        if (!improved) break;
    }
    return w;
}

// Ties count as wrong. A pick is first only when all its pairs are right, so a pick with no pairs
// counts as first.
Quality evaluate(const std::vector<Pick>& picks, const Weights& weights) {
    Quality q;
    for (const Pick& p : picks) {
        const double sp = score(p.picked, weights);
        bool first = true;
        for (const Features& a : p.above) {
            const bool right = sp > score(a, weights);
            q.pairs_right += right ? 1 : 0;
            first = first && right;
            ++q.pairs;
        }
        ++q.picks;
        q.picks_first += first ? 1 : 0;
    }
    return q;
}

std::string weights_json(const Weights& weights) {
    nlohmann::json doc;
    doc["weights"] = nlohmann::json::array();
    for (const double w : weights) doc["weights"].push_back(w);
    // The trailing line feed ends the file; valid_weights_json parses the text with it.
    return doc.dump() + "\n";
}

bool valid_weights_json(std::string_view text) {
    const auto doc = nlohmann::json::parse(text, nullptr, false);
    if (doc.is_discarded() || !doc.is_object()) return false;
    const auto w = doc.find("weights");
    // Exactly kComponents entries are required, no fewer or more.
    if (w == doc.end() || !w->is_array() || w->size() != kComponents) return false;
    bool any = false;
    for (const auto& v : *w) {
        if (!v.is_number()) return false;
        const double x = v.get<double>();
        if (!std::isfinite(x) || x < 0 || x > kMaxWeight) return false;
        // any stays false only when every value is zero, which is refused.
        any = any || x != 0;
    }
    return any;
}

}  // namespace tavo::ranker
