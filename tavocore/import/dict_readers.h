#pragma once
// Readers of the word lists users bring from other input methods: cell dictionaries (".scel")
// and plain lists in UTF-8, UTF-16 (with a byte-order mark) or GB18030. They only read: the
// caller decides what to add. A file that cannot be read as a whole gives an error and no words,
// so an import of it changes nothing.
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavo::dictimport {

// Larger files are refused before they are read: the largest cell dictionaries hold a few
// hundred thousand words in well under this.
inline constexpr std::uintmax_t kMaxFileBytes = 64u << 20;

struct ImportedWord {
    std::string text;     // UTF-8
    std::string reading;  // syllables separated by single spaces; empty when the file had none
    std::uint32_t count = 1;
    friend bool operator==(const ImportedWord&, const ImportedWord&) = default;
};

// Words left out, by reason ("not Chinese", "reading is not pinyin" ...).
using SkippedWords = std::map<std::string, std::size_t>;
std::size_t countAll(const SkippedWords& skipped);

struct ReadResult {
    // Set when the file as a whole is unusable; `words` is then empty.
    std::optional<std::string> error;
    std::vector<ImportedWord> words;
    SkippedWords skipped;
    // What the bytes were read as: "scel", "UTF-8", "UTF-16LE", "UTF-16BE" or "GB18030".
    std::string encoding;
    std::size_t skippedCount() const { return countAll(skipped); }
};

// The characters (scalar values) of a valid UTF-8 text.
std::size_t characterCount(std::string_view text);

// True when `bytes` begin as a cell dictionary does.
bool looksLikeScel(std::string_view bytes);

// A cell dictionary: its header, its table of pinyin syllables, then groups of words sharing a
// reading, each word with its own extension record. Every offset and length is checked against
// the file; a truncated or inconsistent file is an error.
ReadResult readScel(std::string_view bytes);

// A plain list, one word per line: the word alone, or with its reading (full pinyin, syllables
// separated by spaces or apostrophes, before or after the word) and a count. Lines that are
// empty or start with '#' are ignored. The encoding is detected: a byte-order mark, else valid
// UTF-8, else GB18030; a file holding NUL bytes without a UTF-16 mark, or lines in two encodings,
// is refused with the reason.
ReadResult readWordList(std::string_view bytes);

// Reads `path` with the reader its content asks for (a cell dictionary by its signature, a list
// otherwise); a missing, unreadable or too large file is an error.
ReadResult readDictionaryFile(const std::string& path);

}  // namespace tavo::dictimport
