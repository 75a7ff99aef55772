#pragma once
// tavo-cli --import: adds the words of a file from another input method to the user words.
#include <string>

#include "tavocore.h"

namespace tavo::cli {

// Reads `path` (a cell dictionary or a plain word list), adds its words to the engine's user
// words (counts added to words already there) and writes them to its database, then prints what
// was added and what was skipped and why. A file that cannot be read as a whole changes nothing.
// Returns the exit status: 0, or 1 when nothing could be imported from the file.
int import_dictionary_file(TavoEngine* engine, const std::string& path);

}  // namespace tavo::cli
