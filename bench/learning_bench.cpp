#include <benchmark/benchmark.h>

#include <string>

#include "engine/engine.h"
#include "engine/learning.h"

namespace {

using namespace tavo::core;

// A commit is on the typing path: the front end waits for it before the next key.

void BM_commit_character(benchmark::State& state) {
    Engine engine;
    for (auto _ : state) commit_internal(engine, "ni", "你", "ni", true, false);
}
BENCHMARK(BM_commit_character)->Unit(benchmark::kMicrosecond);

// A new phrase runs the decoder and both splits every time.
void BM_commit_new_phrase_10_syllables(benchmark::State& state) {
    Engine engine;
    const std::string pinyin = "wo men ming tian yi qi qu gong yuan wan";
    for (auto _ : state) {
        commit_internal(engine, "womenmingtianyiqiqugongyuanwan", "我们明天一起去公园玩", pinyin,
                        true, false);
    }
}
BENCHMARK(BM_commit_new_phrase_10_syllables)->Unit(benchmark::kMicrosecond);

// Runs before every flush over everything learned.
void BM_recompute_modulators_10000_texts(benchmark::State& state) {
    Engine engine;
    InputMappings::Counts mappings;
    for (int i = 0; i < 10000; ++i) {
        const std::string text = "词" + std::to_string(i);
        engine.freq_model.counts[text] = 1000;
        engine.freq_model.change_bigrams()[text]["的"] = 5;
        mappings[{"ci" + std::to_string(i), text}] = 100;
    }
    engine.input_mappings.replace(std::move(mappings));
    for (auto _ : state) recompute_modulators(engine);
}
BENCHMARK(BM_recompute_modulators_10000_texts)->Unit(benchmark::kMicrosecond);

}  // namespace
