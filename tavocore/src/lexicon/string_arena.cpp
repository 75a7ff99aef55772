#include "lexicon/string_arena.h"

#include <algorithm>
#include <cstring>

namespace tavo::core {

std::string_view StringArena::add(std::string_view text) {
    if (text.empty()) return {};
    std::lock_guard lock(mutex_);
    if (text.size() > room_) {
        const std::size_t size = std::max(kChunkBytes, text.size());
        chunks_.push_back(std::make_unique_for_overwrite<char[]>(size));
        room_ = size;
    }
    // The last chunk fills from its end down, so no separate fill mark is needed.
    char* const at = chunks_.back().get() + (room_ - text.size());
    std::memcpy(at, text.data(), text.size());
    room_ -= text.size();
    return {at, text.size()};
}

std::string_view StringArena::adopt(std::unique_ptr<char[]> bytes, std::size_t size) {
    std::lock_guard lock(mutex_);
    const std::string_view view(bytes.get(), size);
    // In front, so that the last chunk keeps taking what `add` is given.
    chunks_.insert(chunks_.begin(), std::move(bytes));
    return view;
}

}  // namespace tavo::core
