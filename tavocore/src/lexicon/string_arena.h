#pragma once
// Append-only storage for the lexicon's texts. What it hands out stays valid as long as the arena
// lives, whatever is added or removed afterwards, so the lexicon can keep views instead of strings.
#include <cstddef>
#include <memory>
#include <mutex>
#include <string_view>
#include <vector>

namespace tavo::core {

class StringArena {
  public:
    // A copy of `text` owned by the arena. Copies of a lexicon share its arena, so this is locked.
    std::string_view add(std::string_view text);
    // Takes `bytes` over as they are; views into them stay valid like those `add` returns.
    std::string_view adopt(std::unique_ptr<char[]> bytes, std::size_t size);

  private:
    static constexpr std::size_t kChunkBytes = 64 * 1024;

    std::mutex mutex_;
    std::vector<std::unique_ptr<char[]>> chunks_;
    std::size_t room_ = 0;  // bytes still free at the end of the last chunk
};

}  // namespace tavo::core
