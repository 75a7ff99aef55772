#pragma once
// The plain-text dictionary formats: the system dictionary text (lenient about its columns), the
// user dictionary text, the JSON array of user words and the counts text. Readers never fail on a
// malformed line; they skip it or fall back to defaults. Texts must be valid UTF-8.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lexicon/freq.h"
#include "storage/tavodict.h"
#include "storage/user_words.h"
#include "text/text_util.h"

namespace tavo::core {

// Which cell of a system dictionary line holds what; absent columns fall back to estimates.
struct TavoDictLayout {
    std::size_t word = 0;
    std::size_t reading = 1;
    std::optional<std::size_t> freq;
    std::optional<std::size_t> mark;
};

// The layout announced by a header line, or guessed from the first data line. `is_header` tells
// whether `probe` itself is a header to skip.
TavoDictLayout detect_tavodict_layout(std::string_view probe, bool& is_header);

// The rows of a system dictionary text in line order (a later row may repeat an earlier word and
// reading; the importer lets it win). Frequencies are always above 0.
std::vector<TavoDictWord> parse_tavodict_tsv(std::string_view text);

// One line per row: word, reading, freq, mark; lines joined by line feeds, no final one.
void append_tavodict_tsv_line(std::string& out, std::string_view word, std::string_view reading,
                              std::int64_t freq, std::int64_t mark);

// User dictionary text: text, reading and an optional count (1 when absent or unreadable).
std::vector<UserWordRow> parse_user_dict_tsv(std::string_view text);
// One line per word, each ending with a line feed, in the order given.
std::string format_user_dict_tsv(const std::vector<UserWordRow>& words);

// Counts text: "text\tcount\n" per entry, in the map's (byte) order.
std::string format_counts_text(const CountMap& counts);
// Lines without a tab, with an empty text or with a count that is 0 or unreadable are skipped;
// a later line for the same text wins.
CountMap parse_counts_text(std::string_view text);

}  // namespace tavo::core
