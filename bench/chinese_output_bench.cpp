// What traditional output costs a keystroke: the engine's list for every prefix of a few
// everyday clauses, then that list in each variant as the controller shows it (one converter call
// for the phrases, a dictionary look-up for each single character). Variant 0 (simplified) is the
// keystroke without conversion.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/candidate.h"
#include "core/chinese_output.h"
#include "platform/linux/opencc_converter.h"
#include "tavocore.h"

namespace {

namespace fs = std::filesystem;
using namespace tavo::fe;

std::vector<std::string> keystrokes() {
    std::vector<std::string> out;
    for (const char* line : {"yishengshuo", "quyiyuankanbing", "womenjintianqubeijing",
                             "zhegewentihenzhongyao", "xiawuyouhuiyi", "toufa", "ruanjian"}) {
        const std::string text = line;
        for (std::size_t n = 1; n <= text.size(); ++n) out.push_back(text.substr(0, n));
    }
    return out;
}

std::vector<Candidate> engineList(TavoEngine* engine, const std::string& input) {
    char* json = tavo_engine_process(engine, input.c_str());
    std::vector<Candidate> list = parseCandidateJSON(json != nullptr ? json : "");
    tavo_string_free(json);
    return list;
}

// The whole keystroke: the engine's query and, unless simplified, the conversion.
void BM_keystroke_chinese_output(benchmark::State& state) {
    const auto variant = static_cast<ChineseVariant>(state.range(0));
    const fs::path db = fs::temp_directory_path() / "tavo-chinese-output-bench.db";
    fs::copy_file(TAVO_SEED_DB, db, fs::copy_options::overwrite_existing);
    TavoEngine* engine = tavo_engine_new_with_db(db.c_str());
    if (engine == nullptr) {
        state.SkipWithError("no seed database");
        return;
    }
    OpenCCConverter converter(nullptr);
    // Configurations load once, at the first conversion, not in the measured keystrokes.
    converter.convert("头发", variant);
    const std::vector<std::string> inputs = keystrokes();
    std::size_t shown = 0;
    for (auto _ : state) {
        for (const std::string& input : inputs) {
            std::vector<Candidate> list = engineList(engine, input);
            if (variant != ChineseVariant::simplified) {
                ShownCandidates converted = showInVariant(list, converter, variant);
                shown += converted.shown.size();
                benchmark::DoNotOptimize(converted);
            } else {
                shown += list.size();
                benchmark::DoNotOptimize(list);
            }
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(inputs.size()));
    state.counters["candidates"] = benchmark::Counter(
        static_cast<double>(shown) / static_cast<double>(state.iterations() * inputs.size()));
    state.SetLabel(std::string(storedName(variant)));
    tavo_engine_free(engine);
    fs::remove(db);
}
BENCHMARK(BM_keystroke_chinese_output)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

// The conversion alone, over the lists the keystrokes above give.
void BM_convert_list(benchmark::State& state) {
    const auto variant = static_cast<ChineseVariant>(state.range(0));
    const fs::path db = fs::temp_directory_path() / "tavo-chinese-output-bench.db";
    fs::copy_file(TAVO_SEED_DB, db, fs::copy_options::overwrite_existing);
    TavoEngine* engine = tavo_engine_new_with_db(db.c_str());
    if (engine == nullptr) {
        state.SkipWithError("no seed database");
        return;
    }
    std::vector<std::vector<Candidate>> lists;
    for (const std::string& input : keystrokes()) lists.push_back(engineList(engine, input));
    tavo_engine_free(engine);
    fs::remove(db);
    OpenCCConverter converter(nullptr);
    converter.convert("头发", variant);
    for (auto _ : state) {
        for (const std::vector<Candidate>& list : lists) {
            benchmark::DoNotOptimize(showInVariant(list, converter, variant));
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(lists.size()));
    state.SetLabel(std::string(storedName(variant)));
}
BENCHMARK(BM_convert_list)->DenseRange(1, 3)->Unit(benchmark::kMicrosecond);

}  // namespace
