// tavo-eval: types each line of an evaluation file as a user would and reports conversion
// quality and the time per keystroke.
//
//   tavo-eval <file.tsv> [--details] [--learned] [--memory | --seed <seed.db>] [--dump <out>]
//             [--sentence-model] [--initials] [--learn-first <n> [--selections <out.jsonl>]]
//             [--weights <ranker_weights.json>] [--long-used <n>]
//
// Lines are "pinyin<TAB>spaced pinyin<TAB>text[<TAB>source]". The engine runs over a fresh copy
// of the seed database (or the built-in lexicon alone with --memory), and nothing is learned
// between lines, so the figures are reproducible. --learned first commits every line once, as a
// user who has typed the file before: the figures then show what learning recalls and how fast
// the engine is over a learned model and a full context. --dump writes the candidate JSON of every
// keystroke, one line each, so two builds can be compared byte for byte.
//
// --sentence-model takes sentence guesses from the statistical model. --initials types every
// syllable as its first letter (an abbreviation) and scores against the same text.
// --learn-first n plays a user over the first n lines before measuring the rest: each line is
// typed, the right candidate picked when it is listed (or the text committed when it is not) and
// learned; --selections writes a selection record of every such pick, the ranker trainer's input.
// --weights loads ranker weights from a ranker_weights.json for the measured lines.
// --long-used n first plays n commits made up from the file's lines and their words (long_use.h;
// 100,000 is about a year of typing), flushing every 1,000 as the input method does about once a
// minute. It reports the commits, the flushes, the learned database's size and the time to open
// it again, and measures over the reopened engine: months of learning must not slow typing down.
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "long_use.h"
#include "tavocore.h"
#include "user_database.h"

namespace {

using Clock = std::chrono::steady_clock;

struct EngineDeleter {
    void operator()(TavoEngine* e) const { tavo_engine_free(e); }
};
using EnginePtr = std::unique_ptr<TavoEngine, EngineDeleter>;

using Line = tavo::bench::EvalLine;

// Commits between the flushes of a long use: about the minute of typing between the input
// method's flushes.
constexpr std::size_t kLongUseFlushEvery = 1000;

std::vector<char32_t> chars_of(const std::string& s) {
    std::vector<char32_t> out;
    for (std::size_t i = 0; i < s.size();) {
        auto c = static_cast<unsigned char>(s[i]);
        std::size_t len = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        char32_t v = len == 1 ? c : c & (0x7F >> len);
        for (std::size_t k = 1; k < len && i + k < s.size(); ++k) v = (v << 6) | (s[i + k] & 0x3F);
        out.push_back(v);
        i += len;
    }
    return out;
}

std::size_t edit_distance(const std::vector<char32_t>& a, const std::vector<char32_t>& b) {
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        std::size_t diag = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            std::size_t up = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diag + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diag = up;
        }
    }
    return row[b.size()];
}

nlohmann::json candidates(TavoEngine* engine, const std::string& input) {
    char* json = tavo_engine_process(engine, input.c_str());
    if (json == nullptr) return nlohmann::json::array();
    auto parsed = nlohmann::json::parse(json);
    tavo_string_free(json);
    return parsed;
}

// Presses space until the input is used up; a pick covering only the first syllables is
// committed as a piece and the rest typed on, as the input method does.
std::string commit_by_space(TavoEngine* engine, std::string buffer) {
    std::string committed;
    while (!buffer.empty()) {
        auto list = candidates(engine, buffer);
        if (list.empty()) return committed + buffer;
        std::string text = list[0]["text"];
        std::string pinyin = list[0]["pinyin"];
        std::size_t chars = chars_of(text).size();
        committed += text;
        if (chars == 0) break;
        // The letters the pick's reading spells, else a syllable per character, as the input
        // method counts them.
        std::size_t p = tavo_engine_reading_prefix_len(engine, buffer.c_str(), pinyin.c_str());
        if (p == 0) {
            if (chars >= tavo_engine_syllable_count(engine, buffer.c_str())) break;
            p = tavo_engine_syllable_prefix_len(engine, buffer.c_str(), chars);
        }
        if (p == 0 || p >= buffer.size()) break;
        buffer.erase(0, p);
    }
    return committed;
}

// Every syllable of a spaced reading typed as its first letter.
std::string initials_of(const std::string& reading) {
    std::string out;
    bool at_start = true;
    for (const char c : reading) {
        if (c == ' ') {
            at_start = true;
        } else if (at_start) {
            out += c;
            at_start = false;
        }
    }
    return out;
}

std::string features_json(TavoEngine* engine, const std::string& input) {
    char* json = tavo_engine_extract_features(engine, input.c_str());
    std::string out = json != nullptr ? json : "";
    tavo_string_free(json);
    return out;
}

// One record as the input method's selection log writes it.
std::string selection_record(const std::string& input, const nlohmann::json& list,
                             std::size_t picked, const std::string& features) {
    nlohmann::ordered_json record;
    record["ts"] = static_cast<std::int64_t>(std::time(nullptr));
    record["input"] = input;
    record["picked"] = picked;
    record["picked_text"] = list[picked]["text"];
    record["context"] = nlohmann::json::array();
    const std::size_t shown = list.size() < 20 ? list.size() : picked < 19 ? 20 : picked + 1;
    nlohmann::ordered_json candidates = nlohmann::ordered_json::array();
    for (std::size_t i = 0; i < shown; ++i) {
        nlohmann::ordered_json c;
        c["text"] = list[i]["text"];
        c["freq"] = list[i]["freq"];
        c["pinyin"] = list[i]["pinyin"];
        if (list[i].value("is_correction", false)) c["is_correction"] = true;
        if (list[i].value("is_sentence", false)) c["is_sentence"] = true;
        candidates.push_back(std::move(c));
    }
    record["candidates"] = std::move(candidates);
    std::string line = record.dump();
    // The features go in as the engine wrote them.
    line.pop_back();
    line += ",\"features\":" + (features.empty() ? std::string("[]") : features) + "}";
    return line;
}

// The 7 weights of a ranker_weights.json as the text the engine takes, or "" when unreadable.
std::string weights_text(const char* path) {
    std::ifstream in(path);
    auto doc = nlohmann::json::parse(in, nullptr, false);
    if (!doc.is_object() || !doc.contains("weights") || !doc["weights"].is_array() ||
        doc["weights"].size() != 7) {
        return "";
    }
    std::string text = "[";
    for (const auto& w : doc["weights"]) {
        if (!w.is_number()) return "";
        if (text.size() > 1) text += ",";
        text += std::to_string(w.get<double>());
    }
    return text + "]";
}

double percentile(std::vector<double> sorted, double q) {
    if (sorted.empty()) return 0;
    std::size_t i = static_cast<std::size_t>(q * static_cast<double>(sorted.size() - 1) + 0.5);
    return sorted[std::min(i, sorted.size() - 1)];
}

void print_long_use(std::size_t commits, double play_s, const tavo::bench::PlayTimes& times,
                    const tavo::bench::DatabaseSize& size, std::uintmax_t seed_bytes,
                    const tavo::bench::LearnedRows& rows, double open_ms) {
    constexpr double kMB = 1024.0 * 1024.0;
    std::vector<double> commit_us = times.commit_us;
    std::sort(commit_us.begin(), commit_us.end());
    double mean = 0;
    for (double v : commit_us) mean += v;
    mean /= static_cast<double>(std::max<std::size_t>(commit_us.size(), 1));
    // Mean over a slice of the year, to see whether commits slow down as it goes.
    const auto slice_mean = [&](std::size_t from, std::size_t to) {
        to = std::min(to, times.commit_us.size());
        double sum = 0;
        for (std::size_t i = from; i < to; ++i) sum += times.commit_us[i];
        return to > from ? sum / static_cast<double>(to - from) : 0.0;
    };
    const std::size_t n = times.commit_us.size();
    const std::size_t slice = std::max<std::size_t>(n / 10, 1);
    std::printf("long use\t%zu commits in %.1f s, flushed every %zu\n", commits, play_s,
                kLongUseFlushEvery);
    std::printf(
        "commit\tmean %.1f us (first tenth %.1f us, last tenth %.1f us), median %.1f us, "
        "p99 %.1f us, max %.1f us\n",
        mean, slice_mean(0, slice), slice_mean(n - std::min(n, slice), n),
        percentile(commit_us, 0.5), percentile(commit_us, 0.99),
        commit_us.empty() ? 0.0 : commit_us.back());
    std::printf(
        "learned rows\tcounts %lld, readings %lld, pairs %lld, input mappings %lld, "
        "user words %lld\n",
        static_cast<long long>(rows.counts), static_cast<long long>(rows.readings),
        static_cast<long long>(rows.pairs), static_cast<long long>(rows.input_mappings),
        static_cast<long long>(rows.user_words));
    // The last flush follows the last commit; the others ran while playing.
    const std::vector<double> periodic(times.flush_ms.begin(), times.flush_ms.end() - 1);
    const std::vector<double> periodic_scale(times.scale_ms.begin(), times.scale_ms.end() - 1);
    std::printf(
        "flush\tlast %.1f ms, median %.1f ms of %zu before it, max %.1f ms; scaling the "
        "counts first: last %.1f ms, median %.1f ms\n",
        times.flush_ms.back(), tavo::bench::median(periodic), periodic.size(),
        *std::max_element(times.flush_ms.begin(), times.flush_ms.end()), times.scale_ms.back(),
        tavo::bench::median(periodic_scale));
    std::printf("database\t%.1f MB (file %.1f MB, -wal %.1f MB; the seed %.1f MB)\n",
                static_cast<double>(size.file + size.wal) / kMB,
                static_cast<double>(size.file) / kMB, static_cast<double>(size.wal) / kMB,
                static_cast<double>(seed_bytes) / kMB);
    std::printf("open learned\t%.1f ms\n", open_ms);
}

}  // namespace

int main(int argc, char** argv) {
    const char* path = nullptr;
    bool details = false, learned = false, memory = false, usage = false;
    bool sentence_model = false, initials = false;
    std::size_t learn_first = 0, long_used = 0;
    const char* selections_path = nullptr;
    const char* weights_path = nullptr;
    std::string seed = tavo::cli::default_seed_path(argv[0]);
    const char* dump_path = nullptr;
    const char* fuzzy = nullptr;
    for (int i = 1; i < argc; ++i) {
        std::string_view arg(argv[i]);
        if (arg == "--details") {
            details = true;
        } else if (arg == "--learned") {
            learned = true;
        } else if (arg == "--memory") {
            memory = true;
        } else if (arg == "--seed" && i + 1 < argc) {
            seed = argv[++i];
        } else if (arg == "--dump" && i + 1 < argc) {
            dump_path = argv[++i];
        } else if (arg == "--sentence-model") {
            sentence_model = true;
        } else if (arg == "--initials") {
            initials = true;
        } else if (arg == "--fuzzy" && i + 1 < argc) {
            fuzzy = argv[++i];
        } else if (arg == "--learn-first" && i + 1 < argc) {
            learn_first = std::strtoul(argv[++i], nullptr, 10);
        } else if (arg == "--selections" && i + 1 < argc) {
            selections_path = argv[++i];
        } else if (arg == "--weights" && i + 1 < argc) {
            weights_path = argv[++i];
        } else if (arg == "--long-used" && i + 1 < argc) {
            long_used = std::strtoul(argv[++i], nullptr, 10);
        } else if (path == nullptr && !arg.starts_with("--")) {
            path = argv[i];
        } else {
            usage = true;
        }
    }
    if (path == nullptr || usage || (memory && long_used > 0)) {
        std::fprintf(
            stderr,
            "usage: tavo-eval <file.tsv> [--details] [--learned] "
            "[--memory | --seed <seed.db>] [--dump <out>] [--sentence-model] "
            "[--initials] [--fuzzy <settings>] [--learn-first <n> [--selections <out.jsonl>]] "
            "[--weights <ranker_weights.json>] [--long-used <n>]\n");
        return 2;
    }
    auto lines = tavo::bench::read_eval_lines(path);
    if (initials) {
        for (auto& line : lines) line.input = initials_of(line.reading);
    }
    if (lines.empty()) {
        std::fprintf(stderr, "tavo-eval: no lines read from %s\n", path);
        return 1;
    }

    namespace fs = std::filesystem;
    fs::path scratch = fs::temp_directory_path() / ("tavo-eval-" + std::to_string(getpid()));
    std::error_code ec;
    if (!memory) {
        fs::create_directories(scratch, ec);
        fs::copy_file(seed, scratch / "tavo.db", ec);
        if (ec) {
            std::fprintf(stderr, "tavo-eval: cannot copy %s: %s\n", seed.c_str(),
                         ec.message().c_str());
            return 1;
        }
    }
    std::string db = (scratch / "tavo.db").string();
    std::ofstream dump;
    if (dump_path != nullptr) {
        dump.open(dump_path, std::ios::binary | std::ios::trunc);
        if (!dump) {
            std::fprintf(stderr, "tavo-eval: cannot write %s\n", dump_path);
            return 1;
        }
    }

    auto start = Clock::now();
    EnginePtr engine(memory ? tavo_engine_new() : tavo_engine_new_with_db(db.c_str()));
    double startup_ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    if (!engine) {
        std::fprintf(stderr, "tavo-eval: cannot open %s\n", db.c_str());
        fs::remove_all(scratch, ec);
        return 1;
    }

    // Before any setting is made, since the engine is opened again after it.
    struct {
        double play_s = 0, open_ms = 0;
        tavo::bench::PlayTimes times;
        tavo::bench::DatabaseSize size;
        tavo::bench::LearnedRows rows;
    } long_use;
    if (long_used > 0) {
        // From the file's own lines: --initials changes only what is measured.
        const auto commits =
            tavo::bench::long_use_commits(tavo::bench::read_eval_lines(path),
                                          tavo::bench::export_lexicon(engine.get()), long_used);
        auto t0 = Clock::now();
        const bool played =
            tavo::bench::play_commits(engine.get(), commits, kLongUseFlushEvery, &long_use.times);
        long_use.play_s = std::chrono::duration<double>(Clock::now() - t0).count();
        long_use.size = tavo::bench::database_size(db);
        engine.reset();
        long_use.rows = tavo::bench::learned_rows(db);
        t0 = Clock::now();
        if (played) engine.reset(tavo_engine_new_with_db(db.c_str()));
        long_use.open_ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
        if (!engine) {
            std::fprintf(stderr, "tavo-eval: %s\n",
                         played ? "cannot open the learned database again" : "a flush failed");
            fs::remove_all(scratch, ec);
            return 1;
        }
    }

    if (sentence_model) tavo_engine_set_sentence_model(engine.get(), 1);
    if (fuzzy != nullptr) tavo_engine_set_fuzzy_config(engine.get(), fuzzy);

    if (learn_first > 0) {
        std::ofstream selections;
        if (selections_path != nullptr) {
            selections.open(selections_path, std::ios::binary | std::ios::trunc);
            if (!selections) {
                std::fprintf(stderr, "tavo-eval: cannot write %s\n", selections_path);
                return 1;
            }
        }
        learn_first = std::min(learn_first, lines.size());
        for (std::size_t k = 0; k < learn_first; ++k) {
            const Line& line = lines[k];
            auto list = candidates(engine.get(), line.input);
            for (std::size_t i = 0; i < list.size(); ++i) {
                if (list[i]["text"] != line.text) continue;
                if (selections.is_open()) {
                    selections << selection_record(line.input, list, i,
                                                   features_json(engine.get(), line.input))
                               << '\n';
                }
                break;
            }
            tavo_engine_commit_with_pinyin(engine.get(), line.text.c_str(), line.reading.c_str(),
                                           line.input.c_str(), 1);
        }
        lines.erase(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(learn_first));
        if (lines.empty()) {
            std::fprintf(stderr, "tavo-eval: no lines left to measure\n");
            return 1;
        }
    }
    if (weights_path != nullptr) {
        const std::string text = weights_text(weights_path);
        if (text.empty() || tavo_engine_set_ranker_weights(engine.get(), text.c_str()) != 1) {
            std::fprintf(stderr, "tavo-eval: cannot use ranker weights from %s\n", weights_path);
            return 1;
        }
    }

    if (learned) {
        for (const auto& line : lines) {
            tavo_engine_commit_with_pinyin(engine.get(), line.text.c_str(), line.reading.c_str(),
                                           line.input.c_str(), 1);
        }
    }

    std::size_t top1 = 0, top5 = 0, chars_total = 0, chars_wrong = 0;
    std::vector<double> keystroke_us;
    for (const auto& line : lines) {
        for (std::size_t n = 1; n <= line.input.size(); ++n) {
            std::string prefix = line.input.substr(0, n);
            auto t0 = Clock::now();
            char* json = tavo_engine_process(engine.get(), prefix.c_str());
            keystroke_us.push_back(
                std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
            if (dump.is_open()) dump << prefix << '\t' << (json ? json : "NULL") << '\n';
            tavo_string_free(json);
        }
        auto list = candidates(engine.get(), line.input);
        bool in_five = false;
        for (std::size_t i = 0; i < list.size() && i < 5; ++i)
            in_five |= list[i]["text"] == line.text;
        std::string first = commit_by_space(engine.get(), line.input);
        bool hit = first == line.text;
        top1 += hit;
        top5 += in_five;
        auto want = chars_of(line.text);
        chars_total += want.size();
        chars_wrong += std::min(edit_distance(chars_of(first), want), want.size());
        if (details && !hit) {
            std::printf("miss\t%s\t%s\t%s\t%s\n", line.input.c_str(), line.text.c_str(),
                        first.c_str(), in_five ? "in top-5" : "");
        }
    }

    std::sort(keystroke_us.begin(), keystroke_us.end());
    double mean = 0;
    for (double v : keystroke_us) mean += v;
    mean /= static_cast<double>(keystroke_us.size());
    rusage rusage_self{};
    getrusage(RUSAGE_SELF, &rusage_self);
    double n = static_cast<double>(lines.size());
    std::printf("lines\t%zu\n", lines.size());
    std::printf("top-1\t%.1f %%\n", 100.0 * static_cast<double>(top1) / n);
    std::printf("top-5\t%.1f %%\n", 100.0 * static_cast<double>(top5) / n);
    std::printf("char accuracy\t%.1f %%\n", 100.0 * (1.0 - static_cast<double>(chars_wrong) /
                                                               static_cast<double>(chars_total)));
    std::printf("keystrokes\t%zu\n", keystroke_us.size());
    std::printf("per keystroke\tmean %.1f us, median %.1f us, p99 %.1f us, max %.1f us\n", mean,
                percentile(keystroke_us, 0.5), percentile(keystroke_us, 0.99), keystroke_us.back());
    std::printf("start-up\t%.1f ms\n", startup_ms);
    if (long_used > 0) {
        print_long_use(long_used, long_use.play_s, long_use.times, long_use.size,
                       fs::file_size(seed, ec), long_use.rows, long_use.open_ms);
    }
    std::printf("peak memory\t%.1f MB\n", static_cast<double>(rusage_self.ru_maxrss) / 1024.0);
    engine.reset();
    fs::remove_all(scratch, ec);
    return 0;
}
