#pragma once
// Fitting the seven ranker weights to the user's own picks: what a selection log record teaches
// (the picked candidate should have scored above every candidate shown before it), a pairwise
// logistic fit, and the weights file the input method reads.
#include <array>
#include <cstddef>
#include <istream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavo::ranker {

inline constexpr std::size_t kComponents = 7;
using Features = std::array<double, kComponents>;
using Weights = std::array<double, kComponents>;

// The JSON keys of the components, in weight order.
extern const std::array<const char*, kComponents> kComponentKeys;

// One usable record: the features of the picked candidate and of those shown before it, sentence
// guesses left out (their place does not depend on the weights; a picked sentence has none above).
struct Pick {
    Features picked{};
    std::vector<Features> above;
};

// The record in `line`, or nothing when it is not a usable record: not JSON, members missing or of
// the wrong type, a picked index outside the candidates, features that do not match the
// candidates, or a component that is not a whole number in [0, 10^12].
std::optional<Pick> parse_record(std::string_view line);

struct ReadResult {
    std::vector<Pick> picks;
    std::size_t lines = 0;
    std::size_t skipped = 0;  // lines that are not usable records, too long ones included
};

// Reads records one a line; a line longer than `max_line` bytes is skipped without being held.
ReadResult read_records(std::istream& in, std::size_t max_line = std::size_t{1} << 20);

struct FitOptions {
    std::size_t iterations = 300;
    // Pull of every weight towards 1 (the plain sum the engine uses without weights): picks mostly
    // land on the first candidate and teach nothing, so a few pairs must not swing the weights
    // (chosen by simulation, see tools/README.md).
    double l2 = 0.1;
    // Score differences are measured in units of this many score points.
    double temperature = 1000.0;
};

// Pairwise logistic fit from all weights 1, weights kept at or above 0; deterministic.
Weights fit(const std::vector<Pick>& picks, const FitOptions& options = {});

struct Quality {
    std::size_t pairs = 0;
    std::size_t pairs_right = 0;  // picked scored strictly above the other
    std::size_t picks = 0;
    std::size_t picks_first = 0;  // picked scored strictly above everything shown before it
};
Quality evaluate(const std::vector<Pick>& picks, const Weights& weights);

// The weights as the file the input method reads: {"weights":[w0,…,w6]}.
std::string weights_json(const Weights& weights);
// Whether `text` is a weights file the input method and the engine will take as trained weights:
// an object whose "weights" is an array of exactly seven finite numbers, none negative, not all
// zero, and each small enough to print in the engine's decimal form.
bool valid_weights_json(std::string_view text);

}  // namespace tavo::ranker
