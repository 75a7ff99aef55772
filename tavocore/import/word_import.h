#pragma once
// Words read from another input method's files become user words of an engine, and the user
// words leave as a list other input methods read. Shared by tavo-cli and the dictionary manager,
// over the engine's C interface alone.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "dict_readers.h"
#include "tavocore.h"

namespace tavo::dictimport {

// The count every imported word gets, whatever the file says. A file's counts are another
// program's scale (a cell dictionary's run to thousands) and would bury the words the user picks
// here; a word imported by the thousand is no sign of use either. Three picks' worth: the word is
// no longer "new" to the ranking and is offered ahead of unlearned words of its reading, while a
// word the user really picks keeps gaining on it (the learned-use bonus grows up to 15 picks).
inline constexpr std::uint32_t kImportedCount = 3;

enum class ImportMode {
    merge,      // user words stay; a word already there keeps its reading and gains the count
    overwrite,  // every user word is removed first; the file's words are the user words after
};

struct ImportReport {
    // Set when nothing was changed: the file is unusable, nothing in it could be imported in
    // overwrite mode, or the store failed.
    std::optional<std::string> error;
    std::string encoding;     // as ReadResult::encoding
    std::size_t added = 0;    // words that were not user words
    std::size_t known = 0;    // words that were: counted once more (merge) or replaced (overwrite)
    std::size_t removed = 0;  // overwrite: user words gone because the file does not list them
    // Words the file gave without a reading, read as the lexicon reads them.
    std::size_t readFromLexicon = 0;
    SkippedWords skipped;  // the reader's reasons and the import's own
    std::size_t skippedCount() const { return countAll(skipped); }
};

// Makes the words of `read` user words of `engine` (written to its database at once when it has
// one). Single characters, words listed twice and words whose reading cannot be found are
// skipped with their reason, beside what the reader skipped.
ImportReport importWords(TavoEngine* engine, const ReadResult& read, ImportMode mode);

struct ExportedList {
    std::string text;  // "word pin'yin count" lines, UTF-8, each ending with a line feed
    std::size_t words = 0;
    // User words left out: no reading, not even from the lexicon, or a space in the word.
    std::size_t skipped = 0;
};

// The user words as the phrase lists Linux pinyin input methods import: the word, its syllables
// joined by apostrophes, the count, separated by single spaces; sorted by word.
ExportedList exportWordList(TavoEngine* engine);

}  // namespace tavo::dictimport
