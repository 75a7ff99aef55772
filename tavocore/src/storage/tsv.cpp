#include "storage/tsv.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <limits>
#include <nlohmann/json.hpp>

#include "char_freq.h"
#include "storage/storage.h"
#include "utf8.h"

namespace tavo::core {

namespace {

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
        line = trim_unicode(line);
        if (!line.empty()) on_line(line);
    }
}

std::optional<std::int64_t> parse_i64(std::string_view cell) {
    const bool plus = !cell.empty() && cell.front() == '+';
    if (plus) cell.remove_prefix(1);
    // from_chars takes a leading minus only; a lone sign or a second sign is no number.
    if (cell.empty() || cell.front() == '+' || (plus && cell.front() == '-')) return std::nullopt;
    std::int64_t value = 0;
    const auto [end, ec] = std::from_chars(cell.data(), cell.data() + cell.size(), value);
    if (ec != std::errc() || end != cell.data() + cell.size()) return std::nullopt;
    return value;
}

// An unsigned 32-bit decimal with an optional leading "+".
std::optional<std::uint32_t> parse_u32(std::string_view cell) {
    if (!cell.empty() && cell.front() == '+') cell.remove_prefix(1);
    if (cell.empty() || cell.front() < '0' || cell.front() > '9') return std::nullopt;
    std::uint32_t value = 0;
    const auto [end, ec] = std::from_chars(cell.data(), cell.data() + cell.size(), value);
    if (ec != std::errc() || end != cell.data() + cell.size()) return std::nullopt;
    return value;
}

std::string lower_ascii(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

bool is_lower_letters(std::string_view text) {
    for (char c : text) {
        if (c < 'a' || c > 'z') return false;
    }
    return true;
}

// A short toneless syllable ("ai") or several separated by single spaces ("ai qing").
bool looks_like_reading(std::string_view cell) {
    if (cell.find(' ') == std::string_view::npos) {
        return !cell.empty() && cell.size() <= 6 && is_lower_letters(cell);
    }
    for (std::string_view run : split(cell, ' ')) {
        if (run.empty() || !is_lower_letters(run)) return false;
    }
    return true;
}

bool has_han(std::string_view cell) {
    for (char32_t c : utf8::decode(cell)) {
        if (c >= 0x4E00) return true;
    }
    return false;
}

bool is_comment(std::string_view trimmed_line) {
    return trimmed_line.front() == '#';
}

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
    const auto reading = std::find_if(cells.begin(), cells.end(), looks_like_reading);
    layout.reading = reading == cells.end() ? 1 : static_cast<std::size_t>(reading - cells.begin());
    for (std::size_t i = 0; i < cells.size(); ++i) {
        if (i == layout.reading) continue;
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
        layout.freq = layout.mark;
        layout.mark.reset();
    }
    layout.word = 0;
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
    if (cells.size() == 1) return {};
    return guessed_layout(cells);
}

std::vector<TavoDictWord> parse_tavodict_tsv(std::string_view text) {
    std::vector<TavoDictWord> rows;
    std::optional<TavoDictLayout> layout;
    for_each_trimmed_line(text, [&](std::string_view line) {
        if (is_comment(line)) return;
        if (!layout) {
            bool is_header = false;
            layout = detect_tavodict_layout(line, is_header);
            if (is_header) return;
        }
        const auto cells = split(line, '\t');
        if (cells.size() < 2) return;
        const std::string_view word = cell_at(cells, layout->word);
        const std::string_view reading = cell_at(cells, layout->reading);
        if (word.empty() || reading.empty()) return;

        TavoDictWord row{std::string(word), std::string(reading), 0, true};
        const auto freq = parse_i64(trim_unicode(cell_at(cells, layout->freq)));
        row.freq = freq && *freq > 0 ? *freq : compute_freq(word);
        if (layout->mark) {
            const auto mark = parse_i64(trim_unicode(cell_at(cells, layout->mark)));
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
    if (!out.empty()) out += '\n';
    out.append(word).append(1, '\t').append(reading).append(1, '\t');
    out.append(std::to_string(freq)).append(1, '\t').append(std::to_string(mark));
}

std::vector<UserWordRow> parse_user_dict_tsv(std::string_view text) {
    std::vector<UserWordRow> rows;
    for_each_trimmed_line(text, [&](std::string_view line) {
        const auto cells = split(line, '\t');
        if (cells.size() < 2) return;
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

std::optional<std::vector<UserWordRow>> parse_user_words_json(std::string_view text) {
    const auto json = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (!json.is_array()) return std::nullopt;
    std::vector<UserWordRow> rows;
    for (const auto& object : json) {
        if (!object.is_object()) continue;
        const auto word = object.find("text");
        const auto reading = object.find("pinyin");
        if (word == object.end() || reading == object.end() || !word->is_string() ||
            !reading->is_string()) {
            continue;
        }
        std::uint32_t count = 1;
        if (const auto freq = object.find("freq"); freq != object.end()) {
            if (freq->is_number_unsigned() &&
                freq->get<std::uint64_t>() <= std::numeric_limits<std::uint32_t>::max()) {
                count = freq->get<std::uint32_t>();
            } else if (freq->is_string()) {
                count = parse_u32(trim_unicode(freq->get_ref<const std::string&>())).value_or(1);
            }
        }
        rows.push_back({word->get<std::string>(), reading->get<std::string>(), count});
    }
    return rows;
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
    for (std::string_view line : split(text, '\n')) {
        const std::size_t tab = line.find('\t');
        if (tab == std::string_view::npos) continue;
        const std::string_view key = trim_unicode(line.substr(0, tab));
        std::string_view rest = line.substr(tab + 1);
        rest = rest.substr(0, rest.find('\t'));
        const auto count = parse_u32(trim_unicode(rest));
        if (key.empty() || !count || *count == 0) continue;
        counts.insert_or_assign(std::string(key), *count);
    }
    return counts;
}

// ---- storage side

Result<std::string> Storage::export_tavodict_tsv() {
    std::string out;
    auto status =
        query("SELECT simplified, pinyin, freq, is_primary FROM tavodict_words ORDER BY freq DESC",
              [&](const sqlite::Statement& row) {
                  const std::int64_t mark =
                      row.column_type(3) == SQLITE_INTEGER ? row.column_int64(3) : 1;
                  append_tavodict_tsv_line(out, row.column_text(0), row.column_text(1),
                                           row.column_int64(2), mark);
              });
    if (!status.ok()) return status.error();
    return out;
}

Result<std::size_t> Storage::import_tavodict_tsv(std::string_view text, bool overwrite) {
    if (!utf8::is_valid(text)) return sqlite::Error{SQLITE_MISUSE, "text is not UTF-8"};
    const std::vector<TavoDictWord> rows = parse_tavodict_tsv(text);
    // The overwrite's emptying belongs to the transaction, so a failed import keeps the table.
    auto tx = sqlite::Transaction::begin(conn_);
    if (!tx.ok()) return tx.error();
    if (overwrite) {
        auto cleared = conn_.execute_batch("DELETE FROM tavodict_words");
        if (!cleared.ok()) return cleared.error();
    }
    for (const TavoDictWord& row : rows) {
        if (auto done = replace_tavodict_row(row); !done.ok()) return done.error();
    }
    auto committed = tx->commit();
    if (!committed.ok()) return committed.error();
    return rows.size();
}

Status Storage::import_user_words(std::span<const UserWordRow> rows, bool merge) {
    // Replacing empties the table in the same transaction, so a failed import keeps the old words.
    const double now = now_seconds();
    auto done =
        write_batch(merge ? nullptr : "DELETE FROM user_words",
                    "INSERT INTO user_words (text, pinyin, user_freq, created_at, updated_at) "
                    "VALUES (?1, ?2, ?3, ?4, ?4) "
                    "ON CONFLICT(text) DO UPDATE SET user_freq = user_freq + ?3, updated_at = ?4",
                    rows, [now](sqlite::Statement& stmt, const UserWordRow& row) {
                        return stmt.bind_all(row.text, row.pinyin, row.user_freq, now);
                    });
    if (!done.ok()) return done.error();
    return {};
}

}  // namespace tavo::core
