// What the similarity bonus costs the keystroke: the engine's scorer looks every candidate up in
// the cache the embedding worker fills after a commit. Measured over the seed database with the
// installed character vectors, against the same engine without the worker.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "core/engine_manager.h"
#include "platform/linux/char_vectors.h"
#include "tavocore.h"

namespace {

namespace fs = std::filesystem;

// Keystrokes of a few everyday clauses, every prefix, as a user types them.
std::vector<std::string> keystrokes() {
    std::vector<std::string> out;
    for (const char* line : {"yishengshuo", "quyiyuankanbing", "womenjintianqubeijing",
                             "zhegewentihenzhongyao", "xiawuyouhuiyi"}) {
        const std::string text = line;
        for (std::size_t n = 1; n <= text.size(); ++n) out.push_back(text.substr(0, n));
    }
    return out;
}

void BM_keystroke_similarity(benchmark::State& state) {
    const bool similarity = state.range(0) != 0;
    const fs::path db = fs::temp_directory_path() / "tavo-similarity-bench.db";
    fs::copy_file(TAVO_SEED_DB, db, fs::copy_options::overwrite_existing);
    static const auto vectors = tavo::fe::CharVectorEmbedding::load(TAVO_CHAR_VECTORS);
    TavoEngine* engine = tavo_engine_new_with_db(db.c_str());
    if (engine == nullptr || !vectors) {
        state.SkipWithError("no seed database or character vectors");
        return;
    }
    if (similarity) {
        tavo::fe::setProcessEmbeddingProvider(vectors.get());
        tavo_engine_register_embedding(engine, tavo::fe::tavoEmbeddingCallback);
    }
    // A commit after a shown list sends the worker its request; both engines learn the same.
    tavo_string_free(tavo_engine_process(engine, "yisheng"));
    tavo_engine_commit_with_pinyin(engine, "医生", "yi sheng", "yisheng", 1);
    // The worker needs a moment for its twenty-odd vectors; the measured keystrokes then read a
    // full cache, as they do once a user has typed a while.
    if (similarity) std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const std::vector<std::string> inputs = keystrokes();
    for (auto _ : state) {
        for (const std::string& input : inputs) {
            char* json = tavo_engine_process(engine, input.c_str());
            benchmark::DoNotOptimize(json);
            tavo_string_free(json);
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(inputs.size()));
    tavo_engine_free(engine);
    tavo::fe::setProcessEmbeddingProvider(nullptr);
    fs::remove(db);
}
// 0: no worker; 1: the worker registered and its cache filled.
BENCHMARK(BM_keystroke_similarity)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
