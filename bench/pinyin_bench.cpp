/*
 * Times four pinyin splitting and parsing functions over three fixed inputs. Each benchmark runs
 * once per argument 0 to 2, which indexes kInputs and labels the result with the input itself.
 */
#include <benchmark/benchmark.h>

#include <string>
#include <string_view>

#include "lexicon/pinyin.h"

namespace {

using namespace tavo::core;

// Thirty letters of initials, four ambiguous words in a row, and an ordinary sentence.
constexpr std::string_view kInputs[] = {
    "bjdxzhgrmghgsqbjdxzhgrmghgsqbj",
    "xianxianxianxian",
    "womenshizhongguoren",
};

// The label shows the typed input in the report in place of its index.
void name_input(benchmark::State& state) {
    state.SetLabel(std::string(kInputs[state.range(0)]));
}

void BM_segmentations(benchmark::State& state) {
    std::string_view input = kInputs[state.range(0)];
    // DoNotOptimize keeps the returned value, so the call is not dropped as unused.
    for (auto _ : state) benchmark::DoNotOptimize(segmentations(input, 16));
    name_input(state);
}

void BM_segmentations_tokens(benchmark::State& state) {
    std::string_view input = kInputs[state.range(0)];
    for (auto _ : state) benchmark::DoNotOptimize(segmentations_tokens(input));
    name_input(state);
}

void BM_segmentations_with_partial(benchmark::State& state) {
    std::string_view input = kInputs[state.range(0)];
    for (auto _ : state) benchmark::DoNotOptimize(segmentations_with_partial(input));
    name_input(state);
}

void BM_parse_pinyin(benchmark::State& state) {
    std::string_view input = kInputs[state.range(0)];
    for (auto _ : state) benchmark::DoNotOptimize(parse_pinyin(input));
    name_input(state);
}

// DenseRange(0, 2) registers arguments 0, 1 and 2, one per entry of kInputs. A new input needs the
// bound raised in all four registrations.
BENCHMARK(BM_segmentations)->DenseRange(0, 2);
BENCHMARK(BM_segmentations_tokens)->DenseRange(0, 2);
BENCHMARK(BM_segmentations_with_partial)->DenseRange(0, 2);
BENCHMARK(BM_parse_pinyin)->DenseRange(0, 2);

}  // namespace
