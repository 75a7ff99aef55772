#pragma once
// Reading a dictionary file the user chose, and counting what a user calls characters.
#include <filesystem>
#include <string>
#include <string_view>

namespace tavo::fe {

// The file as UTF-8 text. False, with a description for the user in `error`, when it cannot be
// read, is not UTF-8, or holds a NUL byte (a binary file: the engine would see only the text
// before the first NUL and import a part of it silently).
bool readUtf8TextFile(const std::filesystem::path& path, std::string& text, std::string& error);

// Whether some line of `text` could be a dictionary row: not empty, not a "#" comment, with a tab
// between two cells. A file without one imports nothing, and an overwriting import of it would
// empty the dictionary.
bool hasDictionaryRows(std::string_view text);

// User-perceived characters (grapheme clusters) of UTF-8 `text`.
int graphemeCount(std::string_view text);

}  // namespace tavo::fe
