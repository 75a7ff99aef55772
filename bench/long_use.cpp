/*
 * Makes a reproducible year of commits from evaluation lines and replays it through the C
 * interface, timing each commit and each flush. A Year cuts every line once, at construction, into
 * lexicon-matched pieces. Each call to next then draws a line, favouring early ones, and draws one
 * of several user actions, appending one or more commits. long_use_commits repeats next until it
 * has enough commits and trims the extra. play_commits replays them, running the scaling before
 * each flush; database_size, learned_rows and median summarise the result.
 */
#include "long_use.h"

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <string_view>
#include <unordered_set>

namespace tavo::bench {
namespace {

using Clock = std::chrono::steady_clock;

// Fixed, so that every run over the same seed data plays the same year.
constexpr std::uint32_t kSeed = 0x7a40;
// Longest word the cut looks for, in characters, as long as the engine's own phrase split.
constexpr std::size_t kMaxWordChars = 4;
// The engine makes user words of phrases of at most this many characters.
constexpr std::size_t kMaxSolidifyChars = 8;

// One cut of a line: its characters, their spaced pinyin, and the same syllables joined without
// spaces as typed input.
struct Piece {
    std::string text;
    std::string pinyin;
    std::string input;
};

// Gives the byte offset of each UTF-8 character start (every byte not of the form 10xxxxxx),
// followed by text.size(). So size()-1 is the character count, and character i spans offsets[i] to
// offsets[i+1]. "你a" gives {0,3,4}; empty text gives {0}.
std::vector<std::size_t> char_offsets(std::string_view text) {
    std::vector<std::size_t> offsets;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) offsets.push_back(i);
    }
    offsets.push_back(text.size());
    return offsets;
}

// Runs of spaces and leading or trailing spaces produce no empty parts: "  ni  hao " gives
// {"ni","hao"}.
std::vector<std::string_view> split_spaces(std::string_view text) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (std::size_t space; (space = text.find(' ', start)) != std::string_view::npos;
         start = space + 1) {
        if (space > start) parts.push_back(text.substr(start, space - start));
    }
    if (start < text.size()) parts.push_back(text.substr(start));
    return parts;
}

// "text<TAB>reading" of every lexicon word of 2 to kMaxWordChars characters.
std::unordered_set<std::string> lexicon_words(const std::string& lexicon) {
    std::unordered_set<std::string> words;
    std::size_t start = 0;
    while (start < lexicon.size()) {
        std::size_t end = lexicon.find('\n', start);
        // A last row without a newline is still read.
        if (end == std::string::npos) end = lexicon.size();
        const std::string_view row(lexicon.data() + start, end - start);
        start = end + 1;
        const std::size_t tab = row.find('\t');
        // Rows without a tab are skipped.
        if (tab == std::string_view::npos) continue;
        const std::size_t chars = char_offsets(row.substr(0, tab)).size() - 1;
        if (chars < 2 || chars > kMaxWordChars) continue;
        // The key stops at a second tab, so further columns are dropped. With no second tab, find
        // gives npos and substr keeps the rest of the row.
        words.emplace(row.substr(0, row.find('\t', tab + 1)));
    }
    return words;
}

// Covers characters from..to (to excluded) with their syllables, assuming one syllable per
// character, which cut_line checks first. "ni","hao" give pinyin "ni hao" and input "nihao".
Piece piece_of(const std::vector<std::string_view>& syllables, std::string_view text,
               const std::vector<std::size_t>& offsets, std::size_t from, std::size_t to) {
    Piece piece{std::string(text.substr(offsets[from], offsets[to] - offsets[from])), {}, {}};
    for (std::size_t s = from; s < to; ++s) {
        if (s > from) piece.pinyin += ' ';
        piece.pinyin.append(syllables[s]);
        piece.input.append(syllables[s]);
    }
    return piece;
}

// The words of a line, longest lexicon match first; a character no word starts with stands
// alone. Lines whose characters and syllables disagree stay whole.
std::vector<Piece> cut_line(const EvalLine& line, const std::unordered_set<std::string>& words) {
    const auto syllables = split_spaces(line.reading);
    const auto offsets = char_offsets(line.text);
    const std::size_t chars = offsets.size() - 1;
    // A mismatched or empty line becomes one piece carrying the line's own fields, so every cut
    // has at least one piece.
    if (chars == 0 || syllables.size() != chars) return {{line.text, line.reading, line.input}};
    std::vector<Piece> pieces;
    std::string key;
    for (std::size_t c = 0; c < chars;) {
        std::size_t taken = 1;
        // Tries lengths from min(4, characters left) down to 2. With one character left the loop
        // does not run. For five characters, at c=3 only length 2 is tried.
        for (std::size_t len = std::min(kMaxWordChars, chars - c); len >= 2; --len) {
            const Piece word = piece_of(syllables, line.text, offsets, c, c + len);
            key = word.text + '\t' + word.pinyin;
            if (words.contains(key)) {
                taken = len;
                break;
            }
        }
        // When no word matched, taken is still 1 and the character stands alone.
        pieces.push_back(piece_of(syllables, line.text, offsets, c, c + taken));
        c += taken;
    }
    return pieces;
}

// Concatenates pieces from..to with their pinyin space-separated. An empty range gives an empty
// Piece.
Piece join(const std::vector<Piece>& pieces, std::size_t from, std::size_t to) {
    Piece joined;
    for (std::size_t i = from; i < to; ++i) {
        joined.text += pieces[i].text;
        if (i > from) joined.pinyin += ' ';
        joined.pinyin += pieces[i].pinyin;
        joined.input += pieces[i].input;
    }
    return joined;
}

Commit commit_of(const Piece& piece, bool update_context = true, bool solidify = false) {
    return {piece.text, piece.pinyin, piece.input, update_context, solidify};
}

class Year {
  public:
    // cut_ stays parallel to `lines`, so next must be given the same vector for one index to
    // select both a line and its cut.
    Year(const std::vector<EvalLine>& lines, const std::string& lexicon) {
        const auto words = lexicon_words(lexicon);
        cut_.reserve(lines.size());
        for (const EvalLine& line : lines) cut_.push_back(cut_line(line, words));
    }

    // Appends what the user does next: one to a few commits.
    void next(const std::vector<EvalLine>& lines, std::vector<Commit>& out) {
        const std::size_t index = favourite(lines.size());
        const EvalLine& line = lines[index];
        const std::vector<Piece>& pieces = cut_[index];
        // Actions out of 100: 0–31 picks the line word by word, but only with two or more pieces,
        // otherwise it falls through to the next branch; 32–54 commits the whole line; 55–79, or
        // any one-piece line, commits one word; 80–89 joins adjacent words, kept at 88–89; 90–99
        // builds a cross-line phrase, kept at 98–99.
        const std::uint32_t action = below(100);
        if (action < 32 && pieces.size() >= 2) {
            // Picked word by word: each piece for the letters still typed, off the context, then
            // the whole as one text.
            for (std::size_t i = 0; i + 1 < pieces.size(); ++i) {
                Piece piece = pieces[i];
                piece.input = join(pieces, i, pieces.size()).input;
                out.push_back(commit_of(piece, false));
            }
            out.push_back(commit_of(pieces.back()));
            out.push_back({line.text, line.reading, line.input, true, false});
        } else if (action < 55) {
            out.push_back({line.text, line.reading, line.input, true, false});
        } else if (action < 80 || pieces.size() < 2) {
            // below never gets zero here, since every cut has at least one piece.
            out.push_back(commit_of(pieces[below(pieces.size())]));
        } else if (action < 90) {
            // Two or three words of the line typed together.
            const std::size_t length = std::min<std::size_t>(2 + below(2), pieces.size());
            // `from` ranges over 0..size-length, so the joined run stays inside the line.
            const std::size_t from = below(pieces.size() - length + 1);
            out.push_back(kept(join(pieces, from, from + length), action >= 88));
        } else {
            // Words of other lines together: the phrases of a year are mostly not those of the
            // file, and each new one teaches its own pairs and mappings.
            Piece phrase = pieces[below(pieces.size())];
            // Adds one or two words, each from a line drawn uniformly rather than by favourite.
            for (std::uint32_t more = 1 + below(2); more > 0; --more) {
                const std::vector<Piece>& other = cut_[below(cut_.size())];
                const Piece& word = other[below(other.size())];
                phrase.text += word.text;
                phrase.pinyin += ' ' + word.pinyin;
                phrase.input += word.input;
            }
            out.push_back(kept(phrase, action >= 98));
        }
    }

  private:
    // A phrase committed, made a user word when `keep` and short enough to be one.
    static Commit kept(const Piece& phrase, bool keep) {
        // Counts characters, not bytes, against kMaxSolidifyChars.
        const bool fits = char_offsets(phrase.text).size() - 1 <= kMaxSolidifyChars;
        return commit_of(phrase, true, keep && fits);
    }

    // Uniform enough for a workload; std's distributions differ between libraries, raw draws do
    // not.
    std::uint32_t below(std::size_t n) { return static_cast<std::uint32_t>(rng_() % n); }

    // The square of a uniform draw: the first lines are typed far more often than the last, as a
    // user repeats their habits, yet every line comes up many times in a year.
    std::size_t favourite(std::size_t n) {
        // Dividing by 2^32 maps the 32-bit draw to u in [0,1).
        const double u = static_cast<double>(rng_()) / 4294967296.0;
        // With n=100, u=0.5 gives index 25, so half of all draws land in the first quarter of the
        // lines. min guards the top end against rounding.
        return std::min(n - 1, static_cast<std::size_t>(u * u * static_cast<double>(n)));
    }

    // Every Year starts from the same seed and draws in a fixed order, so equal inputs replay
    // equal commits.
    std::mt19937 rng_{kSeed};
    std::vector<std::vector<Piece>> cut_;
};

// Runs the scaling and then the flush, timing each separately. Both times are recorded even when
// the flush fails; the result is whether the flush returned 0.
bool timed_flush(TavoEngine* engine, PlayTimes* times) {
    const auto t0 = Clock::now();
    tavo_engine_recompute_modulators(engine);
    const auto t1 = Clock::now();
    const bool ok = tavo_engine_flush(engine) == 0;
    const auto t2 = Clock::now();
    if (times != nullptr) {
        times->scale_ms.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
        times->flush_ms.push_back(std::chrono::duration<double, std::milli>(t2 - t1).count());
    }
    return ok;
}

}  // namespace

// Splits each row at every tab. Rows with fewer than three fields or an empty first field are
// skipped, and any fourth field is ignored. A file that cannot be opened yields no lines.
std::vector<EvalLine> read_eval_lines(const char* path) {
    std::ifstream in(path);
    std::vector<EvalLine> lines;
    std::string row;
    while (std::getline(in, row)) {
        std::vector<std::string> fields;
        std::size_t start = 0;
        for (std::size_t tab; (tab = row.find('\t', start)) != std::string::npos; start = tab + 1) {
            fields.push_back(row.substr(start, tab - start));
        }
        fields.push_back(row.substr(start));
        if (fields.size() >= 3 && !fields[0].empty()) {
            lines.push_back({fields[0], fields[1], fields[2]});
        }
    }
    return lines;
}

std::vector<Commit> long_use_commits(const std::vector<EvalLine>& lines, const std::string& lexicon,
                                     std::size_t count) {
    std::vector<Commit> commits;
    // Without lines there is nothing to draw from, and favourite and below would be given zero.
    if (lines.empty()) return commits;
    // The extra room covers the few commits one call to next can add past `count`.
    commits.reserve(count + 16);
    Year year(lines, lexicon);
    while (commits.size() < count) year.next(lines, commits);
    // Trims the overshoot of the last call to next, leaving exactly `count`. A smaller count
    // therefore gives a prefix of a larger one's result.
    commits.resize(count);
    return commits;
}

std::string export_lexicon(TavoEngine* engine) {
    char* text = tavo_engine_export_tavodict_dict(engine);
    std::string out = text != nullptr ? text : "";
    tavo_string_free(text);
    return out;
}

void play_commit(TavoEngine* engine, const Commit& commit) {
    // The solidify flag is passed as the trailing 1.
    if (commit.solidify) {
        tavo_engine_commit_with_solidify(engine, commit.text.c_str(), commit.pinyin.c_str(),
                                         commit.input.c_str(), commit.update_context ? 1 : 0, 1);
    } else {
        tavo_engine_commit_with_pinyin(engine, commit.text.c_str(), commit.pinyin.c_str(),
                                       commit.input.c_str(), commit.update_context ? 1 : 0);
    }
}

bool play_commits(TavoEngine* engine, const std::vector<Commit>& commits, std::size_t flush_every,
                  PlayTimes* times) {
    if (times != nullptr) times->commit_us.reserve(times->commit_us.size() + commits.size());
    for (std::size_t i = 0; i < commits.size(); ++i) {
        const auto t0 = Clock::now();
        play_commit(engine, commits[i]);
        if (times != nullptr) {
            times->commit_us.push_back(
                std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
        }
        // The periodic flush is skipped at the last commit, so the final flush runs once. With
        // 2000 commits and flush_every 1000, flushes follow commit 1000 and the end: two in all.
        // An empty list still gets one flush.
        const bool last = i + 1 == commits.size();
        if (!last && flush_every != 0 && (i + 1) % flush_every == 0 &&
            !timed_flush(engine, times)) {
            return false;
        }
    }
    return timed_flush(engine, times);
}

DatabaseSize database_size(const std::string& path) {
    std::error_code ec;
    DatabaseSize size;
    // A missing file sets ec and counts as 0 instead of throwing.
    size.file = std::filesystem::file_size(path, ec);
    if (ec) size.file = 0;
    size.wal = std::filesystem::file_size(path + "-wal", ec);
    if (ec) size.wal = 0;
    return size;
}

LearnedRows learned_rows(const std::string& path) {
    LearnedRows rows;
    sqlite3* db = nullptr;
    // The handle is closed even when the open fails, since sqlite3_open_v2 can still hand back a
    // connection.
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return rows;
    }
    // Gives -1 when preparing or stepping fails, as with a missing table.
    const auto count = [db](const char* table) -> std::int64_t {
        const std::string sql = std::string("SELECT count(*) FROM ") + table;
        sqlite3_stmt* statement = nullptr;
        std::int64_t n = -1;
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) == SQLITE_OK &&
            sqlite3_step(statement) == SQLITE_ROW) {
            n = sqlite3_column_int64(statement, 0);
        }
        sqlite3_finalize(statement);
        return n;
    };
    rows.counts = count("user_counts");
    rows.readings = count("user_pinyin_counts");
    rows.pairs = count("user_bigram_counts");
    rows.input_mappings = count("user_input_mappings");
    rows.user_words = count("user_words");
    sqlite3_close(db);
    return rows;
}

// Takes the values by copy, so nth_element does not reorder the caller's vector. An even count
// returns the upper middle value: {1,2,3,4} gives 3. An empty vector gives 0.
double median(std::vector<double> values) {
    if (values.empty()) return 0;
    const auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
    std::nth_element(values.begin(), middle, values.end());
    return *middle;
}

}  // namespace tavo::bench
