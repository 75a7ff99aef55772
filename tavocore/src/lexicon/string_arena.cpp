/*
 * Lays out each text with its size just before its bytes, so one pointer recovers both. add copies
 * texts into the last chunk under the mutex; adopt keeps whole blocks, whose texts in() checks.
 */
#include "lexicon/string_arena.h"

#include <algorithm>
#include <cstring>

namespace tavo::core {

std::size_t ArenaText::stored_size(std::size_t size) {
    // Sizes below 0xFFFF take two bytes and longer ones six: 10 bytes store as 12, and 70000 as
    // 70006.
    return size + (size < kLong ? 2 : 6);
}

char* ArenaText::write_size(std::size_t size, char* out) {
    const auto put = [&](std::uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i) *out++ = static_cast<char>((value >> (8 * i)) & 0xff);
    };
    // A long size goes first in four bytes, then kLong as the two-byte marker that view() reads
    // first.
    if (size >= kLong) put(static_cast<std::uint32_t>(size), 4);
    put(static_cast<std::uint32_t>(std::min<std::size_t>(size, kLong)), 2);
    return out;
}

std::optional<ArenaText> ArenaText::in(std::string_view block, std::size_t offset,
                                       std::size_t size) {
    if (size == 0) return offset == 0 ? std::optional(ArenaText()) : std::nullopt;
    const std::size_t head = stored_size(size) - size;
    // The header must fit before offset, the text must fit inside the block, and the header must
    // match what write_size writes.
    if (offset < head || offset > block.size() || size > block.size() - offset) return std::nullopt;
    char expected[6];
    const std::size_t written = static_cast<std::size_t>(write_size(size, expected) - expected);
    if (block.substr(offset - head, head) != std::string_view(expected, written)) {
        return std::nullopt;
    }
    return ArenaText(block.data() + offset);
}

ArenaText StringArena::add(std::string_view text) {
    if (text.empty()) return {};
    const std::size_t stored = ArenaText::stored_size(text.size());
    std::lock_guard lock(mutex_);
    // A text that does not fit opens a new chunk of at least its stored size, abandoning the old
    // chunk's remaining room.
    if (stored > room_) {
        const std::size_t size = std::max(kChunkBytes, stored);
        chunks_.push_back(std::make_unique_for_overwrite<char[]>(size));
        room_ = size;
    }
    // The last chunk fills from its end down, so no separate fill mark is needed.
    char* const at = ArenaText::write_size(text.size(), chunks_.back().get() + (room_ - stored));
    std::memcpy(at, text.data(), text.size());
    room_ -= stored;
    return ArenaText(at);
}

std::string_view StringArena::adopt(std::unique_ptr<char[]> bytes, std::size_t size) {
    std::lock_guard lock(mutex_);
    const std::string_view view(bytes.get(), size);
    // In front, so that the last chunk keeps taking what `add` is given.
    chunks_.insert(chunks_.begin(), std::move(bytes));
    return view;
}

}  // namespace tavo::core
