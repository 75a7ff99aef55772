/*
 * Times sentence decoding over fixed pinyin inputs with Google Benchmark. It covers the exact
 * decoder over six and ten syllables and over their initials, and the statistical model over ten
 * syllables, their initials and their unspaced letters. Every benchmark shares one engine built on
 * first use. Each spaced input is split by input(), and every benchmark but the letters one
 * decodes once, untimed, before its loop.
 */
#include <benchmark/benchmark.h>

#include <string>
#include <string_view>
#include <vector>

#include "engine/engine.h"
#include "engine/sentence.h"
#include "engine/sentence_model.h"

namespace {

using namespace tavo::core;

// Built on the first call and shared by every benchmark, which each call it before their timed
// loop, so building the engine is never part of a measurement.
const Engine& engine() {
    static const Engine e;
    return e;
}

// raw is the syllables joined with no spaces, as typed; syllables are views into the caller's
// spaced text.
struct Input {
    std::string raw;
    std::vector<std::string_view> syllables;
};

// The syllables are slices of the spaced text, which lives as long as the program.
Input input(std::string_view spaced) {
    Input in;
    // Example: "jin tian" gives cut 3 and the syllable "jin", then after four bytes are removed
    // "tian" with cut npos, so raw is "jintian"; a doubled space would add an empty syllable.
    while (!spaced.empty()) {
        const std::size_t cut = spaced.find(' ');
        in.syllables.push_back(spaced.substr(0, cut));
        in.raw += in.syllables.back();
        if (cut == std::string_view::npos) break;
        spaced.remove_prefix(cut + 1);
    }
    return in;
}

void run(benchmark::State& state, std::string_view spaced, bool allow_initials) {
    const Input in = input(spaced);
    const Engine& e = engine();
    // One untimed decode first, so an input that yields no sentence is reported as an error
    // instead of timing an empty result.
    if (decode_sentence(e, in.raw, in.syllables, allow_initials).empty()) {
        state.SkipWithError("the input decodes to no sentence");
        return;
    }
    for (auto _ : state) {
        // DoNotOptimize keeps the returned sentences observed so the call is not optimised away.
        benchmark::DoNotOptimize(decode_sentence(e, in.raw, in.syllables, allow_initials));
    }
}

void BM_decode_6_syllables(benchmark::State& state) {
    run(state, "jin tian tian qi hen hao", false);
}
BENCHMARK(BM_decode_6_syllables)->Unit(benchmark::kMicrosecond);

void BM_decode_10_syllables(benchmark::State& state) {
    run(state, "wo men ming tian yi qi qu gong yuan wan", false);
}
BENCHMARK(BM_decode_10_syllables)->Unit(benchmark::kMicrosecond);

void BM_decode_6_initials(benchmark::State& state) {
    // The initials of the six-syllable sentence, decoded with allow_initials set.
    run(state, "j t t q h h", true);
}
BENCHMARK(BM_decode_6_initials)->Unit(benchmark::kMicrosecond);

void BM_decode_10_initials(benchmark::State& state) {
    run(state, "w m m t y q q g y w", true);
}
BENCHMARK(BM_decode_10_initials)->Unit(benchmark::kMicrosecond);

// The statistical model over the same inputs: syllables as given, and letters read as any
// syllables.
void run_model(benchmark::State& state, std::string_view spaced, bool allow_initials) {
    const Input in = input(spaced);
    const Engine& e = engine();
    if (model_sentences(e, in.syllables, allow_initials).empty()) {
        state.SkipWithError("the input decodes to no sentence");
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(model_sentences(e, in.syllables, allow_initials));
    }
}

void BM_model_10_syllables(benchmark::State& state) {
    run_model(state, "wo men ming tian yi qi qu gong yuan wan", false);
}
BENCHMARK(BM_model_10_syllables)->Unit(benchmark::kMicrosecond);

void BM_model_10_letters(benchmark::State& state) {
    const Engine& e = engine();
    for (auto _ : state) {
        // The unspaced letters of the ten-syllable input, passed without syllables; unlike
        // run_model there is no untimed check for an empty result.
        benchmark::DoNotOptimize(model_sentences_for_letters(e, "womenmingtianyiqiqugongyuanwan"));
    }
}
BENCHMARK(BM_model_10_letters)->Unit(benchmark::kMicrosecond);

void BM_model_10_initials(benchmark::State& state) {
    run_model(state, "w m m t y q q g y w", true);
}
BENCHMARK(BM_model_10_initials)->Unit(benchmark::kMicrosecond);

}  // namespace
