/*
 * Reads and writes the plain-text dictionary formats: system dictionary lines, user dictionary
 * lines and the counts text. Text is cut into lines on line feeds and each line into cells on
 * tabs. For the system dictionary, the first line that is not a comment fixes the column layout
 * for every later line, either from its header names or by guessing from its cells.
 * parse_tavodict_tsv keeps that layout in one optional across its line callback. Writers put cells
 * out as given, joined by tabs.
 */
#include "storage/tsv.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <limits>

#include "lexicon/char_freq.h"
#include "text/utf8.h"

namespace tavo::core {

namespace {

// Always returns at least one part. An empty text gives one empty view, and neighbouring or
// trailing separators give empty parts, so "a\t\tb\t" splits into "a", "", "b", "". The parts are
// views into text.
std::vector<std::string_view> split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = text.find(separator, start);
        if (end == std::string_view::npos) {
            parts.push_back(text.substr(start));
            return parts;
        }
        parts.push_back(text.substr(start, end - start));
        start = end + 1;
    }
}

// Calls `on_line` with every trimmed line that is not empty.
template <class OnLine>
void for_each_trimmed_line(std::string_view text, OnLine&& on_line) {
    for (std::string_view line : split(text, '\n')) {
        // trim_unicode also drops '\r' (U+000D), so the lines of CRLF text come out without it.
        line = trim_unicode(line);
        if (!line.empty()) on_line(line);
    }
}

// Only ASCII A to Z change and other bytes pass through, so header names match case-insensitively
// in ASCII only.
std::string lower_ascii(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

// An empty text passes, so callers must test emptiness themselves.
bool is_lower_letters(std::string_view text) {
    for (char c : text) {
        if (c < 'a' || c > 'z') return false;
    }
    return true;
}

// A short toneless syllable ("ai") or several separated by single spaces ("ai qing").
bool looks_like_reading(std::string_view cell) {
    // A lone token must be 1 to 6 letters, so "zhuang" qualifies but "english" does not. Spaced
    // syllables have no length limit, but a doubled, leading or trailing space makes an empty run
    // and fails.
    if (cell.find(' ') == std::string_view::npos) {
        return !cell.empty() && cell.size() <= 6 && is_lower_letters(cell);
    }
    for (std::string_view run : split(cell, ' ')) {
        if (run.empty() || !is_lower_letters(run)) return false;
    }
    return true;
}

// Any code point at or above U+4E00 counts, not only CJK ideographs.
bool has_han(std::string_view cell) {
    for (char32_t c : utf8::decode(cell)) {
        if (c >= 0x4E00) return true;
    }
    return false;
}

// Needs a non-empty line; for_each_trimmed_line only passes those.
bool is_comment(std::string_view trimmed_line) {
    return trimmed_line.front() == '#';
}

// A header needs at least two of the seven known names after trimming and ASCII lowercasing, and
// other cells are ignored. Names outside the four used columns only count toward the two. Unset
// fields keep their defaults, so "simplified\tenglish" is a header whose reading stays at column
// 1. A repeated name keeps its last column.
std::optional<TavoDictLayout> header_layout(const std::vector<std::string_view>& cells) {
    static constexpr std::array<std::string_view, 7> kNames = {
        "simplified", "pinyin", "freq", "is_primary", "traditional", "pinyin_tones", "english"};
    TavoDictLayout layout;
    int recognised = 0;
    for (std::size_t i = 0; i < cells.size(); ++i) {
        const std::string name = lower_ascii(trim_unicode(cells[i]));
        if (std::find(kNames.begin(), kNames.end(), name) == kNames.end()) continue;
        ++recognised;
        if (name == "simplified") layout.word = i;
        if (name == "pinyin") layout.reading = i;
        if (name == "freq") layout.freq = i;
        if (name == "is_primary") layout.mark = i;
    }
    if (recognised < 2) return std::nullopt;
    return layout;
}

TavoDictLayout guessed_layout(const std::vector<std::string_view>& raw_cells) {
    std::vector<std::string_view> cells;
    for (std::string_view cell : raw_cells) cells.push_back(trim_unicode(cell));
    TavoDictLayout layout;
    // The first cell that looks like a reading becomes the reading column; without one, column 1
    // is assumed.
    const auto reading = std::find_if(cells.begin(), cells.end(), looks_like_reading);
    layout.reading = reading == cells.end() ? 1 : static_cast<std::size_t>(reading - cells.begin());
    for (std::size_t i = 0; i < cells.size(); ++i) {
        if (i == layout.reading) continue;
        // Each other integer cell is classed by value: a 0 or 1 becomes the mark (the first such
        // cell), and any other value, negatives too, becomes the frequency (the last such cell).
        const auto value = parse_i64(cells[i]);
        if (!value) continue;
        if (*value == 0 || *value == 1) {
            if (!layout.mark) layout.mark = i;
        } else {
            layout.freq = i;
        }
    }
    // Two or three cells with a 0 or 1 among them: that number is a frequency, not a mark.
    if (!layout.freq && cells.size() < 5 && layout.mark) {
        // "爱\tai\t1" traces as reading 1 and mark 2, then freq 2 with no mark. With four cells, as
        // in "爱情\tai qing\t850\t1", freq 2 and mark 3 stay.
        layout.freq = layout.mark;
        layout.mark.reset();
    }
    layout.word = 0;
    // The word is the first cell with a Han-range character that is neither reading nor frequency;
    // with none, it stays column 0.
    for (std::size_t i = 0; i < cells.size(); ++i) {
        if (i != layout.reading && i != layout.freq && has_han(cells[i])) {
            layout.word = i;
            break;
        }
    }
    return layout;
}

std::string_view cell_at(const std::vector<std::string_view>& cells,
                         std::optional<std::size_t> column) {
    // A missing column, or one past the end of a short row, reads as an empty cell, which callers
    // treat as absent.
    if (!column || *column >= cells.size()) return {};
    return cells[*column];
}

}  // namespace

TavoDictLayout detect_tavodict_layout(std::string_view probe, bool& is_header) {
    const auto cells = split(trim_unicode(probe), '\t');
    is_header = false;
    if (auto header = header_layout(cells)) {
        is_header = true;
        return *header;
    }
    // A one-cell probe gives the default layout, and that layout then holds for every later line.
    if (cells.size() == 1) return {};
    return guessed_layout(cells);
}

std::vector<TavoDictWord> parse_tavodict_tsv(std::string_view text) {
    std::vector<TavoDictWord> rows;
    std::optional<TavoDictLayout> layout;
    for_each_trimmed_line(text, [&](std::string_view line) {
        if (is_comment(line)) return;
        // Only the first non-comment line is probed. A probe that is not a header is also read as
        // data below.
        if (!layout) {
            bool is_header = false;
            layout = detect_tavodict_layout(line, is_header);
            if (is_header) return;
        }
        const auto cells = split(line, '\t');
        if (cells.size() < 2) return;
        const std::string_view word = cell_at(cells, layout->word);
        const std::string_view reading = cell_at(cells, layout->reading);
        // Only the line's ends were trimmed; the word and reading cells keep any inner spaces.
        if (word.empty() || reading.empty()) return;

        TavoDictWord row{std::string(word), std::string(reading), 0, true};
        const auto freq = parse_i64(trim_unicode(cell_at(cells, layout->freq)));
        // A frequency that is 0, negative or unreadable, or a missing column, falls back to
        // compute_freq(word).
        row.freq = freq && *freq > 0 ? *freq : compute_freq(word);
        if (layout->mark) {
            const auto mark = parse_i64(trim_unicode(cell_at(cells, layout->mark)));
            // Only a readable 0 clears the mark, so "2" or an unreadable cell leaves the word
            // primary.
            row.is_primary = !mark || *mark != 0;
        } else {
            // The whole reading is compared, so a longer word led by a polyphone gets 0.
            row.is_primary = is_primary_reading(utf8::first_char(word), reading);
        }
        rows.push_back(std::move(row));
    });
    return rows;
}

void append_tavodict_tsv_line(std::string& out, std::string_view word, std::string_view reading,
                              std::int64_t freq, std::int64_t mark) {
    // The line feed goes before every line but the first, judged by whether out is empty.
    if (!out.empty()) out += '\n';
    out.append(word).append(1, '\t').append(reading).append(1, '\t');
    out.append(std::to_string(freq)).append(1, '\t').append(std::to_string(mark));
}

std::vector<UserWordRow> parse_user_dict_tsv(std::string_view text) {
    std::vector<UserWordRow> rows;
    for_each_trimmed_line(text, [&](std::string_view line) {
        // Unlike the system dictionary reader, lines starting with '#' are not skipped. Cells are
        // taken untrimmed, and the reading may be empty.
        const auto cells = split(line, '\t');
        if (cells.size() < 2) return;
        // Only the third cell is read for the count. A readable "0" stays 0, while a missing or
        // unreadable count becomes 1.
        const auto count = cells.size() > 2 ? parse_u32(trim_unicode(cells[2])) : std::nullopt;
        rows.push_back({std::string(cells[0]), std::string(cells[1]), count.value_or(1)});
    });
    return rows;
}

std::string format_user_dict_tsv(const std::vector<UserWordRow>& words) {
    std::string out;
    for (const UserWordRow& word : words) {
        out.append(word.text).append(1, '\t').append(word.pinyin).append(1, '\t');
        out.append(std::to_string(word.user_freq)).append(1, '\n');
    }
    return out;
}

std::string format_counts_text(const CountMap& counts) {
    std::string out;
    for (const auto& [text, count] : counts) {
        out.append(text).append(1, '\t').append(std::to_string(count)).append(1, '\n');
    }
    return out;
}

CountMap parse_counts_text(std::string_view text) {
    CountMap counts;
    // Lines are not trimmed as a whole, but the key and the count cell are. So "好\t 3 \tx" gives 好
    // = 3, and a final '\r' is dropped.
    for (std::string_view line : split(text, '\n')) {
        const std::size_t tab = line.find('\t');
        if (tab == std::string_view::npos) continue;
        const std::string_view key = trim_unicode(line.substr(0, tab));
        std::string_view rest = line.substr(tab + 1);
        // Only the cell after the first tab counts; any further cells are ignored.
        rest = rest.substr(0, rest.find('\t'));
        const auto count = parse_u32(trim_unicode(rest));
        if (key.empty() || !count || *count == 0) continue;
        counts.insert_or_assign(std::string(key), *count);
    }
    return counts;
}

}  // namespace tavo::core
