// The engine after a year of typing: 100,000 commits made up from the lines of an evaluation file
// (long_use.h), flushed every 1,000 as the input method does. Opening it, flushing 1,000 more
// commits, and keystrokes over it, each beside the same over the bare seed database (argument 0),
// so that what learning costs shows; through the C interface, as the front end sees it.
//
// The evaluation file is named by TAVO_EVAL_TSV, since its lines may not be copied into the
// project; without it these benchmarks are skipped. The learned database is built once per
// process, in a child so that building it does not count towards the parent's peak memory, and
// takes minutes: run them alone with --benchmark_filter=LongUsed.
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "long_use.h"
#include "tavocore.h"

namespace {

namespace fs = std::filesystem;
using tavo::bench::EvalLine;

constexpr std::size_t kYear = 100000;
constexpr std::size_t kFlushEvery = 1000;
constexpr std::size_t kMoreCommits = 1000;
// Every prefix of every tenth line makes the keystrokes typed.
constexpr std::size_t kLineStride = 10;

struct EngineDeleter {
    void operator()(TavoEngine* e) const { tavo_engine_free(e); }
};
using EnginePtr = std::unique_ptr<TavoEngine, EngineDeleter>;

class LongUsedDb {
  public:
    static const LongUsedDb& get() {
        static const LongUsedDb db;
        return db;
    }
    // Why the databases could not be made, or empty.
    const std::string& error() const { return error_; }
    // The database after `commits` commits: 0 for the bare seed, else kYear.
    std::string path(std::int64_t commits) const {
        return (dir_ / (commits == 0 ? "seed.db" : "year.db")).string();
    }
    const std::vector<EvalLine>& lines() const { return lines_; }

  private:
    LongUsedDb() {
        const char* tsv = std::getenv("TAVO_EVAL_TSV");
        if (tsv == nullptr || *tsv == '\0') {
            error_ = "TAVO_EVAL_TSV does not name an evaluation file";
            return;
        }
        lines_ = tavo::bench::read_eval_lines(tsv);
        if (lines_.empty()) {
            error_ = std::string("no lines read from ") + tsv;
            return;
        }
        std::error_code ec;
        fs::create_directories(dir_, ec);
        fs::copy_file(TAVO_SEED_DB, path(0), ec);
        if (!ec) fs::copy_file(TAVO_SEED_DB, path(kYear), ec);
        if (ec) {
            error_ = "cannot copy " TAVO_SEED_DB ": " + ec.message();
            return;
        }
        const pid_t child = fork();
        if (child == 0) _exit(build(path(kYear), lines_) ? 0 : 1);
        int status = 0;
        if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) ||
            WEXITSTATUS(status) != 0) {
            error_ = "building the learned database failed";
        }
    }
    ~LongUsedDb() {
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }

    static bool build(const std::string& path, const std::vector<EvalLine>& lines) {
        EnginePtr engine(tavo_engine_new_with_db(path.c_str()));
        if (!engine) return false;
        const auto commits =
            tavo::bench::long_use_commits(lines, tavo::bench::export_lexicon(engine.get()), kYear);
        return tavo::bench::play_commits(engine.get(), commits, kFlushEvery, nullptr);
    }

    std::string error_;
    std::vector<EvalLine> lines_;
    fs::path dir_ =
        fs::temp_directory_path() / ("tavo-long-used-bench-" + std::to_string(getpid()));
};

// The shared database, or nothing with the benchmark skipped.
const LongUsedDb* database(benchmark::State& state) {
    const LongUsedDb& db = LongUsedDb::get();
    if (db.error().empty()) return &db;
    state.SkipWithError(db.error().c_str());
    return nullptr;
}

double peak_rss_mb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

void BM_LongUsed_Open(benchmark::State& state) {
    const LongUsedDb* db = database(state);
    if (db == nullptr) return;
    const std::string path = db->path(state.range(0));
    for (auto _ : state) {
        EnginePtr engine(tavo_engine_new_with_db(path.c_str()));
        if (!engine) {
            state.SkipWithError("open failed");
            break;
        }
        // Freeing is not part of opening.
        state.PauseTiming();
        engine.reset();
        state.ResumeTiming();
    }
    const auto size = tavo::bench::database_size(path);
    state.counters["db_MB"] = static_cast<double>(size.file + size.wal) / (1024.0 * 1024.0);
    state.counters["peak_rss_MB"] = peak_rss_mb();
}
BENCHMARK(BM_LongUsed_Open)->Arg(0)->Arg(kYear)->Unit(benchmark::kMillisecond);

// The flush alone is timed; the scaling the front end runs before it is reported beside.
void BM_LongUsed_FlushAfterCommits(benchmark::State& state) {
    const LongUsedDb* db = database(state);
    if (db == nullptr) return;
    // A copy, since flushing changes the file the other benchmarks read.
    const std::string path = db->path(state.range(0)) + ".flush";
    std::error_code ec;
    fs::copy_file(db->path(state.range(0)), path, fs::copy_options::overwrite_existing, ec);
    EnginePtr engine(ec ? nullptr : tavo_engine_new_with_db(path.c_str()));
    if (!engine || tavo_engine_flush(engine.get()) != 0) {
        state.SkipWithError("cannot open a copy of the database");
        return;
    }
    // The 1,000 commits that follow the year.
    auto commits = tavo::bench::long_use_commits(
        db->lines(), tavo::bench::export_lexicon(engine.get()), kYear + kMoreCommits);
    commits.erase(commits.begin(), commits.end() - static_cast<std::ptrdiff_t>(kMoreCommits));
    double scale_ms = 0;
    for (auto _ : state) {
        state.PauseTiming();
        for (const auto& commit : commits) tavo::bench::play_commit(engine.get(), commit);
        const auto t0 = std::chrono::steady_clock::now();
        tavo_engine_recompute_modulators(engine.get());
        scale_ms += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0)
                        .count();
        state.ResumeTiming();
        if (tavo_engine_flush(engine.get()) != 0) {
            state.SkipWithError("flush failed");
            break;
        }
    }
    state.counters["scale_ms"] = benchmark::Counter(scale_ms, benchmark::Counter::kAvgIterations);
    engine.reset();
    fs::remove(path, ec);
    fs::remove(path + "-wal", ec);
    fs::remove(path + "-shm", ec);
}
BENCHMARK(BM_LongUsed_FlushAfterCommits)
    ->Arg(0)
    ->Arg(kYear)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);

// One keystroke an iteration, going round every prefix of a sample of the lines.
void BM_LongUsed_Keystroke(benchmark::State& state) {
    const LongUsedDb* db = database(state);
    if (db == nullptr) return;
    EnginePtr engine(tavo_engine_new_with_db(db->path(state.range(0)).c_str()));
    if (!engine) {
        state.SkipWithError("open failed");
        return;
    }
    std::vector<std::string> prefixes;
    for (std::size_t i = 0; i < db->lines().size(); i += kLineStride) {
        const std::string& input = db->lines()[i].input;
        for (std::size_t n = 1; n <= input.size(); ++n) prefixes.push_back(input.substr(0, n));
    }
    std::size_t next = 0;
    for (auto _ : state) {
        char* json = tavo_engine_process(engine.get(), prefixes[next].c_str());
        benchmark::DoNotOptimize(json);
        tavo_string_free(json);
        next = next + 1 == prefixes.size() ? 0 : next + 1;
    }
    state.counters["prefixes"] = static_cast<double>(prefixes.size());
}
BENCHMARK(BM_LongUsed_Keystroke)->Arg(0)->Arg(kYear)->Unit(benchmark::kMicrosecond);

}  // namespace
