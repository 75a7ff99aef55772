// Keystroke cost over long typed input, through the C interface as the front end calls it: input
// up to TAVO_MAX_INPUT_BYTES is served, longer input is refused at once, so that no keystroke
// costs more than the cap's worth.
#include <benchmark/benchmark.h>

#include <random>
#include <string>

#include "tavocore.h"

namespace {

// Shapes of typed input. Each value indexes kShapeNames and is passed as the first benchmark
// argument.
enum Shape { kSameLetter, kSyllables, kRandomLetters };

// Builds exactly `bytes` bytes by repeating the shape's unit and then trimming. For kSyllables at
// 12 bytes, "nihao" is appended three times (15 bytes) and cut to "nihaonihaoni". The fixed seed 7
// makes the random shape the same on every run.
std::string typed(Shape shape, std::size_t bytes) {
    std::string out;
    std::mt19937 random(7);
    while (out.size() < bytes) {
        switch (shape) {
            case kSameLetter:
                out += 'a';
                break;
            case kSyllables:
                out += "nihao";
                break;
            case kRandomLetters:
                out += static_cast<char>('a' + std::uniform_int_distribution<int>(0, 25)(random));
                break;
        }
    }
    // Lengths that are not a multiple of five therefore end in a partial syllable.
    out.resize(bytes);
    return out;
}

const char* const kShapeNames[] = {"aaaa", "nihao", "random"};

// One engine is made on the first call and shared by every benchmark and argument pair. It is not
// freed.
TavoEngine* engine() {
    static TavoEngine* shared = tavo_engine_new();
    return shared;
}

// For example "nihao x128", so the report names the shape and size instead of two numbers.
void label(benchmark::State& state) {
    state.SetLabel(std::string(kShapeNames[state.range(0)]) + " x" +
                   std::to_string(state.range(1)));
}

void BM_process_long_input(benchmark::State& state) {
    const std::string input =
        typed(static_cast<Shape>(state.range(0)), static_cast<std::size_t>(state.range(1)));
    // The returned string is freed inside the loop, so its freeing is part of the timed cost.
    for (auto _ : state) tavo_string_free(tavo_engine_process(engine(), input.c_str()));
    label(state);
}

void BM_syllable_services_long_input(benchmark::State& state) {
    const std::string input =
        typed(static_cast<Shape>(state.range(0)), static_cast<std::size_t>(state.range(1)));
    for (auto _ : state) {
        tavo_string_free(tavo_engine_segment_buffer(engine(), input.c_str()));
        // DoNotOptimize keeps these calls, whose results are otherwise unused.
        benchmark::DoNotOptimize(tavo_engine_syllable_count(engine(), input.c_str()));
        benchmark::DoNotOptimize(tavo_engine_syllable_prefix_len(engine(), input.c_str(), 3));
        benchmark::DoNotOptimize(tavo_engine_is_complete_pinyin(engine(), input.c_str()));
    }
    label(state);
}

// Registers twelve argument pairs: each shape at 64 bytes, 128 bytes, the cap and 100000 bytes.
// The last size is far over the cap.
void long_inputs(benchmark::internal::Benchmark* b) {
    for (int shape : {kSameLetter, kSyllables, kRandomLetters}) {
        for (int bytes : {64, 128, TAVO_MAX_INPUT_BYTES, 100000}) b->Args({shape, bytes});
    }
}

BENCHMARK(BM_process_long_input)->Apply(long_inputs)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_syllable_services_long_input)->Apply(long_inputs)->Unit(benchmark::kMillisecond);

}  // namespace
