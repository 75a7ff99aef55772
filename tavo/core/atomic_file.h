#pragma once
// Whole-file replacement that a crash cannot leave half written.
#include <filesystem>
#include <string>
#include <string_view>

namespace tavo::fe {

// Writes `content` to a new file beside `path` and renames it over `path`, so readers see the old
// file or the new one, never a part. False on any failure, with the reason in `error` (may be
// null); `path` is then unchanged and the temporary file is gone.
bool writeFileAtomically(const std::filesystem::path& path, std::string_view content,
                         std::string* error);

// The whole file as bytes; false when it cannot be opened or read (a folder, a missing file).
bool readWholeFile(const std::filesystem::path& path, std::string& content, std::string* error);

}  // namespace tavo::fe
