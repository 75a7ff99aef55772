#include <benchmark/benchmark.h>

#include <unistd.h>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "storage/storage.h"

namespace {

using namespace tavo::core;

// A database file in a temporary folder, removed when the benchmark ends.
struct TempDb {
    std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                ("tavo-storage-bench-" + std::to_string(::getpid()));
    TempDb() { std::filesystem::create_directories(dir); }
    ~TempDb() { std::filesystem::remove_all(dir); }
    std::string path() const { return (dir / "tavo.db").string(); }
};

Storage open_or_abort(const std::string& path) {
    auto storage = Storage::open(path);
    if (!storage.ok()) std::abort();
    return std::move(storage).value();
}

// A system table the size of the seed dictionary: made-up words, one transaction.
void fill_tavodict(const std::string& path, int rows) {
    auto conn = sqlite::Connection::open(path, SQLITE_OPEN_READWRITE);
    if (!conn.ok()) std::abort();
    auto tx = sqlite::Transaction::begin(*conn);
    if (!tx.ok()) std::abort();
    {
        auto stmt = conn->prepare_cached(
            "INSERT INTO tavodict_words (simplified, pinyin, freq) VALUES (?1, ?2, ?3)");
        if (!stmt.ok()) std::abort();
        for (int i = 0; i < rows; ++i) {
            const std::string n = std::to_string(i);
            if (!(*stmt)->bind_all("词" + n, "ci " + n, i % 12000).ok()) std::abort();
            if (!(*stmt)->execute().ok()) std::abort();
        }
    }
    if (!tx->commit().ok()) std::abort();
}

// The flush's heaviest batch: a snapshot of every selection count.
void BM_ReplaceCounts(benchmark::State& state) {
    TempDb db;
    Storage storage = open_or_abort(db.path());
    std::vector<CountRow> rows;
    for (int i = 0; i < state.range(0); ++i) rows.push_back({"词" + std::to_string(i), 3});
    for (auto _ : state) {
        auto written = storage.replace_counts(rows);
        benchmark::DoNotOptimize(written.ok());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ReplaceCounts)->Arg(1000)->Arg(20000)->Unit(benchmark::kMillisecond);

// Opening an engine reads the whole system table (hash 0); the sync check that runs whenever an
// input controller starts hashes the whole seed (hash 1).
void BM_TavodictReads(benchmark::State& state) {
    TempDb db;
    Storage storage = open_or_abort(db.path());
    fill_tavodict(db.path(), static_cast<int>(state.range(1)));
    for (auto _ : state) {
        if (state.range(0) == 0) {
            std::size_t rows = 0;
            auto read = storage.each_trie_row([&](const TrieRow&) { ++rows; });
            benchmark::DoNotOptimize(read.ok());
            benchmark::DoNotOptimize(rows);
        } else {
            auto hash = storage.tavodict_content_hash();
            benchmark::DoNotOptimize(hash.ok());
        }
    }
    state.SetItemsProcessed(state.iterations() * state.range(1));
}
BENCHMARK(BM_TavodictReads)
    ->ArgNames({"hash", "rows"})
    ->Args({0, 200000})
    ->Args({1, 200000})
    ->Unit(benchmark::kMillisecond);

}  // namespace
