#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "lexicon/builtin_lexicon.h"
#include "lexicon/dict.h"
#include "lexicon/pinyin.h"
#include "text/utf8.h"

namespace {

using namespace tavo::core;

const Dict& builtin() {
    static const Dict d = [] {
        Dict out;
        out.load_from_text(kBuiltinLexicon);
        return out;
    }();
    return d;
}

// A system-dictionary-sized text: 200,000 lines of one to four syllables with made-up words,
// drawn by a fixed linear congruential generator so every run loads the same text.
const std::string& synthetic_lexicon() {
    static const std::string text = [] {
        std::string out;
        std::uint64_t state = 42;
        auto next = [&state](std::uint64_t bound) {
            state = state * 6364136223846793005ULL + 1442695040888963407ULL;
            return (state >> 33) % bound;
        };
        for (int line = 0; line < 200000; ++line) {
            const std::uint64_t syllables = 1 + next(4);
            std::string word;
            for (std::uint64_t s = 0; s < syllables; ++s) {
                if (s > 0) out += ' ';
                out += kSyllables[next(kSyllables.size())];
                utf8::append(word, static_cast<char32_t>(0x4E00 + next(0x5000)));
            }
            out += '\t' + word + '\t' + std::to_string(next(10000)) + '\n';
        }
        return out;
    }();
    return text;
}

void BM_load_builtin_lexicon(benchmark::State& state) {
    for (auto _ : state) {
        Dict d;
        d.load_from_text(kBuiltinLexicon);
        benchmark::DoNotOptimize(d);
    }
}
BENCHMARK(BM_load_builtin_lexicon)->Unit(benchmark::kMillisecond);

void BM_load_200k_lines(benchmark::State& state) {
    const std::string& text = synthetic_lexicon();
    for (auto _ : state) {
        Dict d;
        d.load_from_text(text);
        benchmark::DoNotOptimize(d);
    }
}
BENCHMARK(BM_load_200k_lines)->Unit(benchmark::kMillisecond);

// Learning removes a text from both lexicons before inserting it again: a walk of the whole trie.
void BM_remove_absent_text_200k(benchmark::State& state) {
    Dict d;
    d.load_from_text(synthetic_lexicon());
    for (auto _ : state) d.remove_by_text("不在词库");
}
BENCHMARK(BM_remove_absent_text_200k)->Unit(benchmark::kMillisecond);

// Every rebuild of the working lexicon starts with a copy.
void BM_copy_builtin(benchmark::State& state) {
    const Dict& d = builtin();
    for (auto _ : state) {
        Dict copy = d;
        benchmark::DoNotOptimize(copy);
    }
}
BENCHMARK(BM_copy_builtin)->Unit(benchmark::kMicrosecond);

constexpr std::string_view kAbbreviations[] = {"zhrmghg", "wmsz", "s"};

void BM_query_jianpin(benchmark::State& state) {
    const Dict& d = builtin();
    const std::string_view letters = kAbbreviations[state.range(0)];
    for (auto _ : state) benchmark::DoNotOptimize(d.query_jianpin(letters));
    state.SetLabel(std::string(letters));
}
BENCHMARK(BM_query_jianpin)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);

// The first token cut of each input, as the pipeline queries it.
constexpr std::string_view kTokenInputs[] = {"womenshizhongguoren", "nihaom", "zhsh", "wmdzg"};

void BM_query_tokens(benchmark::State& state) {
    const Dict& d = builtin();
    const std::string_view input = kTokenInputs[state.range(0)];
    const auto tokens = segmentations_tokens(input).front();
    for (auto _ : state) benchmark::DoNotOptimize(d.query_tokens(tokens));
    state.SetLabel(std::string(input));
}
BENCHMARK(BM_query_tokens)->DenseRange(0, 3)->Unit(benchmark::kMicrosecond);

}  // namespace
