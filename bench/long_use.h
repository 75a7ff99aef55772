#pragma once
// A long-used engine: a year of typing made up from the lines of an evaluation file and played
// through the C interface, shared by tavo-eval and tavo_bench so that both measure one workload.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tavocore.h"

namespace tavo::bench {

// One line of an evaluation file: "pinyin<TAB>spaced pinyin<TAB>text[<TAB>source]".
struct EvalLine {
    std::string input;
    std::string reading;
    std::string text;
};

std::vector<EvalLine> read_eval_lines(const char* path);

struct Commit {
    std::string text;
    std::string pinyin;
    std::string input;
    bool update_context = true;
    bool solidify = false;
};

// `count` commits as a user would make them over the lines: whole lines, lines picked word by
// word (each piece committed for the letters still typed, then the whole, as the front end
// does), words and phrases typed alone, and a few phrases kept as user words. Favourite lines
// come back often, so counts grow as well as spread. Words are cut from a line's text by the
// longest match against `lexicon`, the system dictionary as tavo_engine_export_tavodict_dict
// writes it, so the commits depend on the seed data and never on how the engine ranks. The
// same arguments always give the same commits.
std::vector<Commit> long_use_commits(const std::vector<EvalLine>& lines, const std::string& lexicon,
                                     std::size_t count);

// The system dictionary of `engine` as text.
std::string export_lexicon(TavoEngine* engine);

void play_commit(TavoEngine* engine, const Commit& commit);

struct PlayTimes {
    // Each commit's, since the front end waits for a commit before it takes the next key.
    std::vector<double> commit_us;
    // Of the flushes, the last one after the last commit, and of the scaling of counts the front
    // end runs before each one.
    std::vector<double> flush_ms;
    std::vector<double> scale_ms;
};

// Plays every commit, flushing every `flush_every` commits (0: never) and after the last, each
// flush preceded by the scaling as the front end's flush does. False when a flush fails.
bool play_commits(TavoEngine* engine, const std::vector<Commit>& commits, std::size_t flush_every,
                  PlayTimes* times);

// Bytes on disk of the database at `path` and of its write-ahead log (0 when there is none).
struct DatabaseSize {
    std::uintmax_t file = 0;
    std::uintmax_t wal = 0;
};
DatabaseSize database_size(const std::string& path);

// Rows of each learned table, read from the file; -1 for a table that cannot be counted.
struct LearnedRows {
    std::int64_t counts = -1;
    std::int64_t readings = -1;
    std::int64_t pairs = -1;
    std::int64_t input_mappings = -1;
    std::int64_t user_words = -1;
};
LearnedRows learned_rows(const std::string& path);

double median(std::vector<double> values);

}  // namespace tavo::bench
