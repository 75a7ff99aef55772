#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/engine.h"
#include "engine/query.h"
#include "engine/scoring.h"
#include "lexicon/pinyin.h"
#include "text/utf8.h"

namespace {

using namespace tavo::core;

// Fixed linear congruential generator: every run builds the same data.
struct Lcg {
    std::uint64_t state = 7;
    std::uint64_t operator()(std::uint64_t bound) {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        return (state >> 33) % bound;
    }
};

std::string random_word(Lcg& next, std::uint64_t chars) {
    std::string word;
    for (std::uint64_t i = 0; i < chars; ++i) {
        utf8::append(word, static_cast<char32_t>(0x4E00 + next(0x800)));
    }
    return word;
}

std::string random_reading(Lcg& next, std::uint64_t syllables) {
    std::string reading;
    for (std::uint64_t i = 0; i < syllables; ++i) {
        if (i > 0) reading += ' ';
        reading += kSyllables[next(kSyllables.size())];
    }
    return reading;
}

// A user who has committed 10,000 distinct texts, with per-reading counts, input habits and
// similarity scores, a 30-entry context, and 2,000 candidates for "xian" of which about a third
// are learned. Word pairs come in two shapes: `sparse`, 20,000 pairs between random learned words
// (a few after each word, as a stream of commits leaves them), and `dense`, 20,000 pairs all after
// the 30 context entries (hundreds after each), the worst case for the context walk.
struct Fixture {
    Engine engine;
    std::vector<Candidate> candidates;
    std::vector<std::string_view> pieces{"xi", "an"};
    static constexpr std::string_view kInput = "xian";

    explicit Fixture(bool dense) {
        Lcg next;
        FreqModel& model = engine.freq_model;
        std::vector<std::string> learned;
        while (model.counts.size() < 10000) {
            const std::string word = random_word(next, 1 + next(4));
            learned.push_back(word);
            for (std::uint64_t i = 0, n = 1 + next(5); i < n; ++i) model.record(word);
            if (utf8::char_count(word) == 1) model.record_pinyin(word, random_reading(next, 1));
        }
        for (int i = 0; i < 30; ++i) {
            // Some context entries are class words, so their pairs back off to the class.
            engine.context.push_back(i % 5 == 0 ? "我" : learned[next(learned.size())]);
        }
        for (int i = 0; i < 20000; ++i) {
            const std::string& prev =
                dense ? engine.context[next(30)] : learned[next(learned.size())];
            model.record_bigram(prev, learned[next(learned.size())]);
        }
        InputMappings::Counts mappings;
        for (int i = 0; i < 2000; ++i) {
            const std::string& word = learned[next(learned.size())];
            mappings[{"xianzai", word}] = static_cast<std::uint32_t>(1 + next(30));
            engine.embedding_cache->scores[word] = next(5000);
        }
        engine.input_mappings.replace(std::move(mappings));
        for (int i = 0; i < 2000; ++i) {
            const std::uint64_t chars = 1 + next(4);
            std::string text =
                i % 3 == 0 ? learned[next(learned.size())] : random_word(next, chars);
            const std::uint64_t syllables = std::max<std::uint64_t>(1, utf8::char_count(text));
            candidates.push_back({std::move(text), random_reading(next, syllables),
                                  static_cast<std::uint32_t>(next(2000)), next(2) == 0});
        }
    }
};

// Argument 0: sparse word pairs; 1: dense.
const Fixture& fixture(const benchmark::State& state) {
    static const Fixture sparse(false);
    static const Fixture dense(true);
    return state.range(0) == 0 ? sparse : dense;
}

void BM_sort_main_2000(benchmark::State& state) {
    const Fixture& f = fixture(state);
    for (auto _ : state) {
        auto list = f.candidates;
        sort_main(f.engine, Fixture::kInput, f.pieces, 2003, list);
        benchmark::DoNotOptimize(list.data());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(f.candidates.size()));
}
BENCHMARK(BM_sort_main_2000)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The same order with the comparator handed to std::stable_sort directly: every comparison
// scores both candidates again.
void BM_sort_main_2000_rescoring(benchmark::State& state) {
    const Fixture& f = fixture(state);
    for (auto _ : state) {
        auto list = f.candidates;
        std::stable_sort(list.begin(), list.end(),
                         MainOrdering(f.engine, Fixture::kInput, f.pieces, 2003));
        benchmark::DoNotOptimize(list.data());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(f.candidates.size()));
}
BENCHMARK(BM_sort_main_2000_rescoring)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_sort_abbreviation_2000(benchmark::State& state) {
    const Fixture& f = fixture(state);
    for (auto _ : state) {
        auto list = f.candidates;
        sort_abbreviation(f.engine, "xa", 2, list);
        benchmark::DoNotOptimize(list.data());
    }
}
BENCHMARK(BM_sort_abbreviation_2000)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// What one score costs: the per-candidate part of every sort above.
void BM_candidate_score(benchmark::State& state) {
    const Fixture& f = fixture(state);
    const CandidateScorer scorer(f.engine, Fixture::kInput);
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(scorer.score(f.candidates[i]));
        i = (i + 1) % f.candidates.size();
    }
}
BENCHMARK(BM_candidate_score)->Arg(0)->Arg(1);

// The list copy every sort benchmark makes before sorting.
void BM_copy_2000(benchmark::State& state) {
    const Fixture& f = fixture(state);
    for (auto _ : state) {
        auto list = f.candidates;
        benchmark::DoNotOptimize(list.data());
    }
}
BENCHMARK(BM_copy_2000)->Arg(0)->Unit(benchmark::kMillisecond);

// Words for ten typed syllables with every fuzzy flag on: each syllable has two or three
// spellings, so the full expansion would be tens of thousands of lookups.
void BM_fuzzy_words_10_syllables(benchmark::State& state) {
    static const Engine engine = [] {
        Engine e;
        e.fuzzy = FuzzyConfig::from_csv("z_zh,c_ch,s_sh,n_l,f_h,an_ang,en_eng,in_ing");
        return e;
    }();
    const std::vector<std::string_view> pieces(10, "zan");
    const std::string input(30, 'x');
    for (auto _ : state) {
        benchmark::DoNotOptimize(word_candidates_for_syllables(engine, input, pieces));
    }
}
BENCHMARK(BM_fuzzy_words_10_syllables)->Unit(benchmark::kMillisecond);

}  // namespace
