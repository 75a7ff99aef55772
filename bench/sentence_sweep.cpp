// tavo-sentence-sweep: scores the statistical sentence model alone over an evaluation file for a
// grid of its settings, to choose the defaults.
//
//   tavo-sentence-sweep <file.tsv> <seed.db> [--initials | --letters] [--show] [name=v1,v2,... ...]
//
// Every line's spaced reading is decoded (its initials with --initials, its unspaced letters with
// --letters); a line counts when
// the model's first sentence, or one of its sentences, is the line's text; --show prints them.
// Names: word_weight, word_penalty, class_weight, class_unseen, words_per_span, beam, longest_word,
// beam_margin.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "engine/persistence.h"
#include "engine/sentence_model.h"
#include "long_use.h"

namespace {

using namespace tavo::core;

// text is the expected sentence, letters the unspaced input, and syllables are views into reading,
// so reading must stay in place while they are used.
struct Line {
    std::string text;
    std::string letters;
    std::string reading;  // spaced, owns the syllables' bytes
    std::vector<std::string_view> syllables;
};

std::vector<Line> read_lines(const char* path, bool initials) {
    std::vector<Line> lines;
    // All rows are moved in before any syllable is cut, since growing the vector could move the
    // strings and leave earlier views pointing at freed bytes.
    for (tavo::bench::EvalLine& row : tavo::bench::read_eval_lines(path)) {
        lines.push_back({std::move(row.text), std::move(row.input), std::move(row.reading), {}});
    }
    for (Line& line : lines) {
        std::string_view r = line.reading;
        while (!r.empty()) {
            const std::size_t cut = r.find(' ');
            const std::string_view s = r.substr(0, cut);
            // With initials each syllable is cut to its first byte, so "zhong" becomes "z".
            line.syllables.push_back(initials ? s.substr(0, 1) : s);
            if (cut == std::string_view::npos) break;
            r.remove_prefix(cut + 1);
        }
    }
    return lines;
}

// Counts UTF-8 code points by skipping continuation bytes (10xxxxxx): "你好" is six bytes and gives
// 2.
std::size_t chars_of(const std::string& s) {
    std::size_t n = 0;
    for (const char c : s) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return n;
}

// Characters in place that agree, as a cheap stand-in for edit distance on equal lengths.
std::size_t same_chars(const std::string& a, const std::string& b) {
    // Steps through both strings one code point at a time, each by its own byte length, and stops
    // at the shorter end; "你好" against "你们" gives 1.
    std::size_t same = 0, i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        std::size_t la = 1, lb = 1;
        while (i + la < a.size() && (static_cast<unsigned char>(a[i + la]) & 0xC0) == 0x80) ++la;
        while (j + lb < b.size() && (static_cast<unsigned char>(b[j + lb]) & 0xC0) == 0x80) ++lb;
        same += a.compare(i, la, b, j, lb) == 0;
        i += la;
        j += lb;
    }
    return same;
}

}  // namespace

int main(int argc, char** argv) {
    // Needs the evaluation file and the seed database; every later argument is a flag or a
    // name=values axis of the grid.
    if (argc < 3) {
        std::fprintf(stderr,
                     "usage: tavo-sentence-sweep <file.tsv> <seed.db> [--initials] "
                     "[name=v1,v2,...]...\n");
        return 2;
    }
    bool initials = false;
    bool show = false;
    bool letters = false;
    std::vector<std::pair<std::string, std::vector<double>>> grid;
    for (int i = 3; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--initials") {
            initials = true;
            continue;
        }
        if (arg == "--letters") {
            letters = true;
            continue;
        }
        if (arg == "--show") {
            show = true;
            continue;
        }
        const auto eq = arg.find('=');
        // An argument that is neither a known flag nor contains '=' is ignored.
        if (eq == std::string::npos) continue;
        std::vector<double> values;
        // Splits the values on commas and parses each with strtod: "beam=4,8" gives {4, 8}; an
        // empty item, as after a trailing comma, reads as 0.
        for (std::size_t p = eq + 1; p <= arg.size();) {
            std::size_t comma = arg.find(',', p);
            if (comma == std::string::npos) comma = arg.size();
            values.push_back(std::strtod(arg.substr(p, comma - p).c_str(), nullptr));
            p = comma + 1;
        }
        grid.emplace_back(arg.substr(0, eq), values);
    }
    const auto lines = read_lines(argv[1], initials);
    namespace fs = std::filesystem;
    // The seed is copied to a per-process temporary file so the engine opens a private copy and
    // the given seed file is not written; the copy is removed at the end.
    const fs::path db = fs::temp_directory_path() / ("tavo-sweep-" + std::to_string(getpid()));
    fs::copy_file(argv[2], db, fs::copy_options::overwrite_existing);
    auto opened = new_with_db(db.string());
    if (!opened.ok()) {
        std::fprintf(stderr, "cannot open %s\n", argv[2]);
        return 1;
    }
    const Engine engine = std::move(opened.value());

    // Maps a grid name to the field it sets; size fields truncate the double, so 4.9 sets 4. A
    // name with no setter is skipped below, neither set nor shown in the label.
    const std::map<std::string, std::function<void(SentenceModelParams&, double)>> setters{
        {"word_weight", [](auto& p, double v) { p.word_weight = v; }},
        {"word_penalty", [](auto& p, double v) { p.word_penalty = v; }},
        {"char_penalty", [](auto& p, double v) { p.char_penalty = v; }},
        {"class_weight", [](auto& p, double v) { p.class_weight = v; }},
        {"class_unseen", [](auto& p, double v) { p.class_unseen = v; }},
        {"words_per_span",
         [](auto& p, double v) { p.words_per_span = static_cast<std::size_t>(v); }},
        {"token_words_per_span",
         [](auto& p, double v) { p.token_words_per_span = static_cast<std::size_t>(v); }},
        {"beam", [](auto& p, double v) { p.beam = static_cast<std::size_t>(v); }},
        {"longest_word", [](auto& p, double v) { p.longest_word = static_cast<std::size_t>(v); }},
        {"beam_margin", [](auto& p, double v) { p.beam_margin = v; }},
    };
    // at holds each axis's current value index; together with the step below the loop visits every
    // combination once, one scored pass per combination.
    std::vector<std::size_t> at(grid.size(), 0);
    for (;;) {
        // Fresh default params for each combination, so fields not named in the grid keep their
        // defaults.
        SentenceModelParams params;
        std::string label;
        for (std::size_t g = 0; g < grid.size(); ++g) {
            const auto setter = setters.find(grid[g].first);
            if (setter == setters.end()) continue;
            setter->second(params, grid[g].second[at[g]]);
            // to_string prints six decimals and the label keeps six characters: 4 shows as
            // "4.0000", 0.125 as "0.1250".
            label += grid[g].first + "=" + std::to_string(grid[g].second[at[g]]).substr(0, 6) + " ";
        }
        // top1 counts lines whose first sentence is the text, top3 matches anywhere in the output,
        // right the characters of the first sentence that agree in place, and chars the texts'
        // total characters.
        std::size_t top1 = 0, top3 = 0, chars = 0, right = 0;
        const auto t0 = std::chrono::steady_clock::now();
        for (const Line& line : lines) {
            const auto out = letters ? model_sentences_for_letters(engine, line.letters, params)
                                     : model_sentences(engine, line.syllables, initials, params);
            chars += chars_of(line.text);
            // A line with no sentences still adds its characters to chars, so it lowers the
            // character score.
            if (out.empty()) continue;
            top1 += out[0].text == line.text;
            for (const auto& c : out) top3 += c.text == line.text;
            right += same_chars(out[0].text, line.text);
            if (show) {
                std::printf("line\t%s\t%s", line.reading.c_str(), line.text.c_str());
                for (const auto& c : out) std::printf("\t%s", c.text.c_str());
                std::printf("\n");
            }
        }
        // Every figure is divided over all lines, including those with no output; the time covers
        // the whole pass for this combination.
        const double n = static_cast<double>(lines.size());
        const double us =
            std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0)
                .count();
        std::printf("%stop1 %.1f top3 %.1f chars %.1f (%.0f us a line)\n", label.c_str(),
                    100.0 * top1 / n, 100.0 * top3 / n, 100.0 * right / static_cast<double>(chars),
                    us / n);
        // Flushed after each combination so results appear as they finish when output is piped.
        std::fflush(stdout);
        // Advances at like an odometer, first axis fastest: with a={1,2} and b={3,4,5} the runs go
        // (1,3), (2,3), (1,4), and so on, six in all.
        std::size_t g = 0;
        for (; g < grid.size(); ++g) {
            if (++at[g] < grid[g].second.size()) break;
            at[g] = 0;
        }
        // The grid is done only when every axis has wrapped back to 0; with no axes the single
        // default run ends here.
        if (g == grid.size()) break;
    }
    fs::remove(db);
    return 0;
}
