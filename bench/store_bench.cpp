// The engine over a database the size of the shipped one: importing the seed dictionary text,
// opening an engine over 200,000 system words and 20,000 learned counts, and flushing after
// 1,000 commits. The process's peak resident memory is reported with the open (run it alone,
// --benchmark_filter=BM_OpenEngine, for the open's own peak: the database is built in a child).
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "engine/learning.h"
#include "engine/persistence.h"
#include "storage/storage.h"
#include "storage/tsv.h"
#include "text/utf8.h"

namespace {

using namespace tavo::core;

constexpr int kLearnedCounts = 20000;
constexpr int kCommits = 1000;

constexpr int kSystemWords = 200000;

// The seed dictionary text, padded with made-up two-character words to kSystemWords lines.
std::string seed_text() {
    std::ifstream in(TAVO_SEED_TSV, std::ios::binary);
    std::stringstream read;
    read << in.rdbuf();
    std::string text = read.str();
    if (text.empty()) std::abort();
    if (text.back() != '\n') text += '\n';
    static constexpr const char* kSyllables[] = {"ba", "ma",  "da",  "ta",  "na", "la", "ga", "ka",
                                                 "ha", "zha", "cha", "sha", "za", "ca", "sa", "an"};
    constexpr int kCount = sizeof(kSyllables) / sizeof(kSyllables[0]);
    const auto lines = static_cast<int>(std::count(text.begin(), text.end(), '\n'));
    for (int i = 0; i < kSystemWords - lines; ++i) {
        // Characters from the rare end of the unified block, so that they meet few seed words.
        utf8::append(text, static_cast<char32_t>(0x8000 + i % 8000));
        utf8::append(text, static_cast<char32_t>(0x8000 + i / 8000));
        text += '\t';
        text.append(kSyllables[i % kCount]).append(" ").append(kSyllables[(i / kCount) % kCount]);
        text += "\t100\t1\n";
    }
    return text;
}

struct Word {
    std::string text;
    std::string pinyin;
    std::string input;
};

// Multi-character words of the seed text, for commits.
std::vector<Word> words_to_commit(const std::string& text, std::size_t wanted) {
    std::vector<Word> words;
    for (const TavoDictWord& row : parse_tavodict_tsv(text)) {
        if (row.simplified.size() <= 3) continue;
        std::string input;
        for (char c : row.pinyin) {
            if (c != ' ') input += c;
        }
        words.push_back({row.simplified, row.pinyin, input});
        if (words.size() == wanted) break;
    }
    return words;
}

// One database per process, built in a child so that building it does not count towards the
// parent's peak memory.
class SeededDb {
  public:
    static const SeededDb& get() {
        static const SeededDb db;
        return db;
    }
    std::string path() const { return (dir_ / "tavo.db").string(); }

  private:
    SeededDb() {
        std::filesystem::create_directories(dir_);
        const pid_t child = fork();
        if (child == 0) _exit(build(path()) ? 0 : 1);
        int status = 0;
        if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) ||
            WEXITSTATUS(status) != 0) {
            std::abort();
        }
    }
    ~SeededDb() { std::filesystem::remove_all(dir_); }

    static bool build(const std::string& path) {
        const std::string text = seed_text();
        {
            auto store = Storage::open(path);
            if (!store.ok() || !store->import_tavodict_tsv(text, true).ok()) return false;
        }
        auto engine = new_with_db(path);
        if (!engine.ok()) return false;
        std::size_t n = 0;
        for (const TavoDictWord& row : parse_tavodict_tsv(text)) {
            engine->freq_model.counts[row.simplified] = 1 + static_cast<std::uint32_t>(n % 50);
            if (++n == kLearnedCounts) break;
        }
        return flush(engine.value()).ok();
    }

    std::filesystem::path dir_ =
        std::filesystem::temp_directory_path() / ("tavo-store-bench-" + std::to_string(::getpid()));
};

double peak_rss_mb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

void BM_OpenEngine(benchmark::State& state) {
    const std::string path = SeededDb::get().path();
    for (auto _ : state) {
        std::optional<Result<Engine>> engine(new_with_db(path));
        if (!engine->ok()) state.SkipWithError("open failed");
        // Freeing the tries is not part of opening.
        state.PauseTiming();
        engine.reset();
        state.ResumeTiming();
    }
    state.counters["peak_rss_MB"] = peak_rss_mb();
}
BENCHMARK(BM_OpenEngine)->Unit(benchmark::kMillisecond);

void BM_FlushAfterCommits(benchmark::State& state) {
    const std::string path = SeededDb::get().path();
    const std::vector<Word> words = words_to_commit(seed_text(), kCommits);
    auto engine = new_with_db(path);
    if (!engine.ok()) std::abort();
    Engine& e = engine.value();
    if (!flush(e).ok()) std::abort();
    for (auto _ : state) {
        state.PauseTiming();
        for (const Word& word : words)
            commit_internal(e, word.input, word.text, word.pinyin, true, false);
        state.ResumeTiming();
        if (!flush(e).ok()) state.SkipWithError("flush failed");
    }
    state.counters["counts"] = static_cast<double>(e.freq_model.counts.size());
    state.counters["pairs"] = static_cast<double>(e.freq_model.bigrams().size());
}
BENCHMARK(BM_FlushAfterCommits)->Unit(benchmark::kMillisecond);

// The seed database is built with this import: one transaction for all rows.
void BM_ImportSeedText(benchmark::State& state) {
    const std::string text = seed_text();
    const std::string path = SeededDb::get().path() + ".import";
    auto store = Storage::open(path);
    if (!store.ok()) std::abort();
    for (auto _ : state) {
        auto imported = store->import_tavodict_tsv(text, true);
        if (!imported.ok()) state.SkipWithError("import failed");
        benchmark::DoNotOptimize(imported);
    }
}
BENCHMARK(BM_ImportSeedText)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
