#pragma once
// tavo-cli --import and --export: the user words from and to other input methods' word lists.
#include <string>

#include "tavocore.h"
#include "word_import.h"

namespace tavo::cli {

// Reads `path` (a cell dictionary or a plain word list) and makes its words user words as `mode`
// says, written to the engine's database, then prints what was added, what was skipped and why,
// and how many readings came from the lexicon. A file that cannot be read as a whole changes
// nothing. Returns the exit status: 0, or 1 when nothing could be imported from the file.
int import_dictionary_file(TavoEngine* engine, const std::string& path,
                           dictimport::ImportMode mode);

// Writes the user words to `path` as a word list other input methods import and prints how many.
// Returns the exit status: 0, or 1 when the file cannot be written (it is then left as it was).
int export_word_list(TavoEngine* engine, const std::string& path);

}  // namespace tavo::cli
