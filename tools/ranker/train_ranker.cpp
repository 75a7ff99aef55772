// tavo-train-ranker: fits the seven ranker weights to a selection log and writes them as the
// ranker_weights.json the input method loads.
//
//   tavo-train-ranker <selections.jsonl> <ranker_weights.json> [--holdout-every <k>]
//                     [--iterations <n>] [--l2 <x>]
//
// Every k-th usable record (5 unless told) is held out: the fit never sees it, and the report
// compares the plain sum with the fitted weights on both parts. Lines that are not usable records
// are skipped and counted. The output is written only when it validates and the fitted weights
// order the held-out pairs no worse than the plain sum, through a temporary file renamed into
// place; the exit status is 0 when it was written.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "ranker_training.h"

namespace {

using namespace tavo::ranker;

void report(const char* label, const std::vector<Pick>& picks, const Weights& plain,
            const Weights& fitted) {
    const Quality a = evaluate(picks, plain);
    const Quality b = evaluate(picks, fitted);
    const auto pct = [](std::size_t x, std::size_t n) {
        return n == 0 ? 0.0 : 100.0 * static_cast<double>(x) / static_cast<double>(n);
    };
    std::printf(
        "%s\t%zu picks, %zu pairs\tpicked first: plain %.1f %% -> fitted %.1f %%\t"
        "pairs right: plain %.1f %% -> fitted %.1f %%\n",
        label, b.picks, b.pairs, pct(a.picks_first, a.picks), pct(b.picks_first, b.picks),
        pct(a.pairs_right, a.pairs), pct(b.pairs_right, b.pairs));
}

int usage() {
    std::fprintf(stderr,
                 "usage: tavo-train-ranker <selections.jsonl> <ranker_weights.json> "
                 "[--holdout-every <k>] [--iterations <n>] [--l2 <x>]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) return usage();
    std::size_t holdout_every = 5;
    FitOptions options;
    for (int i = 3; i < argc; ++i) {
        const std::string arg = argv[i];
        if (i + 1 >= argc) return usage();
        const char* value = argv[++i];
        char* end = nullptr;
        if (arg == "--holdout-every") {
            holdout_every = std::strtoul(value, &end, 10);
        } else if (arg == "--iterations") {
            options.iterations = std::strtoul(value, &end, 10);
        } else if (arg == "--l2") {
            options.l2 = std::strtod(value, &end);
        } else {
            return usage();
        }
        if (end == value || *end != '\0') return usage();
    }

    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "tavo-train-ranker: cannot read %s\n", argv[1]);
        return 1;
    }
    const ReadResult read = read_records(in);
    std::printf("read\t%zu lines, %zu usable, %zu skipped\n", read.lines, read.picks.size(),
                read.skipped);

    std::vector<Pick> train, held_out;
    for (std::size_t i = 0; i < read.picks.size(); ++i) {
        const bool hold = holdout_every > 1 && i % holdout_every == holdout_every - 1;
        (hold ? held_out : train).push_back(read.picks[i]);
    }
    const Quality signal = evaluate(train, Weights{});
    if (signal.pairs == 0) {
        std::fprintf(stderr,
                     "tavo-train-ranker: no pick below another candidate to learn from; "
                     "nothing written\n");
        return 1;
    }
    Weights plain;
    plain.fill(1.0);
    const Weights fitted = fit(train, options);
    report("train", train, plain, fitted);
    report("held-out", held_out, plain, fitted);

    const std::string json = weights_json(fitted);
    std::printf("weights\t%s", json.c_str());
    if (evaluate(held_out, fitted).pairs_right < evaluate(held_out, plain).pairs_right) {
        std::fprintf(stderr,
                     "tavo-train-ranker: the fitted weights order the held-out picks worse "
                     "than the plain sum; nothing written\n");
        return 1;
    }
    if (!valid_weights_json(json)) {
        std::fprintf(stderr,
                     "tavo-train-ranker: the fitted weights do not validate; nothing "
                     "written\n");
        return 1;
    }
    namespace fs = std::filesystem;
    const fs::path out = argv[2];
    fs::path temp = out;
    temp += ".tmp";
    {
        std::ofstream file(temp, std::ios::binary | std::ios::trunc);
        file << json;
        if (!file.flush()) {
            std::fprintf(stderr, "tavo-train-ranker: cannot write %s\n", temp.c_str());
            return 1;
        }
    }
    std::error_code ec;
    fs::rename(temp, out, ec);
    if (ec) {
        fs::remove(temp, ec);
        std::fprintf(stderr, "tavo-train-ranker: cannot write %s\n", out.c_str());
        return 1;
    }
    return 0;
}
