// What traditional output costs a keystroke: the engine's list for every prefix of a few
// everyday clauses, then the first page of that list in each variant as the controller shows it
// (one converter call for the page's phrases, a dictionary look-up for each single character on
// it). Variant 0 (simplified) is the keystroke without conversion. BM_convert_pages with 1 adds
// what paging to the end of each list costs, converting page by page.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/candidate.h"
#include "core/candidate_page.h"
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

// The page-size preference's default.
constexpr int kColumns = 9;

std::vector<Candidate> engineList(TavoEngine* engine, const std::string& input) {
    char* json = tavo_engine_process(engine, input.c_str());
    std::vector<Candidate> list = parseCandidateJSON(json != nullptr ? json : "");
    tavo_string_free(json);
    return list;
}

// The whole keystroke: the engine's query and the first page as shown, converted unless simplified.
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
    CandidatePage page;
    page.setColumns(kColumns);
    for (auto _ : state) {
        for (const std::string& input : inputs) {
            page.replaceAll(engineList(engine, input), &converter, variant);
            shown += page.candidates().size();
            benchmark::DoNotOptimize(page.candidates().data());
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

// The engine's lists for the keystrokes above.
std::vector<std::vector<Candidate>> engineLists(benchmark::State& state) {
    const fs::path db = fs::temp_directory_path() / "tavo-chinese-output-bench.db";
    fs::copy_file(TAVO_SEED_DB, db, fs::copy_options::overwrite_existing);
    TavoEngine* engine = tavo_engine_new_with_db(db.c_str());
    std::vector<std::vector<Candidate>> lists;
    if (engine == nullptr) {
        state.SkipWithError("no seed database");
        return lists;
    }
    for (const std::string& input : keystrokes()) lists.push_back(engineList(engine, input));
    tavo_engine_free(engine);
    fs::remove(db);
    return lists;
}

// The conversion alone: the first page of each list (second argument 0), or that page and then
// every page to the end (1), the most a user who pages through everything makes the converter do,
// for comparison with converting the whole list at once.
void BM_convert_pages(benchmark::State& state) {
    const auto variant = static_cast<ChineseVariant>(state.range(0));
    const bool toTheEnd = state.range(1) != 0;
    const std::vector<std::vector<Candidate>> lists = engineLists(state);
    OpenCCConverter converter(nullptr);
    converter.convert("头发", variant);
    CandidatePage page;
    page.setColumns(kColumns);
    for (auto _ : state) {
        for (const std::vector<Candidate>& list : lists) {
            page.replaceAll(list, &converter, variant);
            benchmark::DoNotOptimize(page.candidates().data());
            while (toTheEnd && page.nextPage()) benchmark::DoNotOptimize(page.candidates().data());
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(lists.size()));
    state.SetLabel(std::string(storedName(variant)) + (toTheEnd ? ", every page" : ""));
}
BENCHMARK(BM_convert_pages)->ArgsProduct({{1, 2, 3}, {0, 1}})->Unit(benchmark::kMicrosecond);

}  // namespace
