#pragma once
// Append-only storage for the lexicon's texts. What it hands out stays valid as long as the arena
// lives, whatever is added or removed afterwards, so the lexicon can keep references instead of
// strings.
#include <compare>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <vector>

namespace tavo::core {

// A text the arena holds, as one pointer: its size is written just before its bytes. The lexicon
// keeps a few hundred thousand of these in its words and its text table, where a view would take
// twice the room.
class ArenaText {
  public:
    ArenaText() = default;

    std::string_view view() const {
        const auto byte = [&](std::ptrdiff_t i) { return static_cast<unsigned char>(at_[i]); };
        const std::uint32_t size = byte(-2) | (byte(-1) << 8);
        if (size != kLong) return {at_, size};
        return {at_, byte(-6) | (byte(-5) << 8) | (byte(-4) << 16) |
                         (static_cast<std::uint32_t>(byte(-3)) << 24)};
    }
    // The text whose bytes are at `data`: what data() gave of a text the arena holds.
    static ArenaText at(const char* data) { return ArenaText(data); }

    operator std::string_view() const { return view(); }
    const char* data() const { return at_; }
    std::size_t size() const { return view().size(); }
    bool empty() const { return size() == 0; }
    const char* begin() const { return at_; }
    const char* end() const { return at_ + size(); }

    // Equal texts of one lexicon are mostly the same bytes: no need to read them.
    friend bool operator==(ArenaText a, ArenaText b) {
        return a.at_ == b.at_ || a.view() == b.view();
    }
    friend bool operator==(ArenaText a, std::string_view b) { return a.view() == b; }
    friend auto operator<=>(ArenaText a, ArenaText b) { return a.view() <=> b.view(); }
    friend auto operator<=>(ArenaText a, std::string_view b) { return a.view() <=> b; }

    // How many bytes a text of `size` bytes takes with its size, and that layout written at `out`;
    // the text's bytes then go at the returned place.
    static std::size_t stored_size(std::size_t size);
    static char* write_size(std::size_t size, char* out);
    // The text of `size` bytes at `offset` in `block`, which holds it as write_size laid it out
    // (the empty text at offset 0, with nothing written); none when the block does not.
    static std::optional<ArenaText> in(std::string_view block, std::size_t offset,
                                       std::size_t size);

  private:
    friend class StringArena;
    static constexpr std::uint32_t kLong = 0xFFFF;
    static constexpr char kEmpty[2] = {};

    explicit ArenaText(const char* at) : at_(at) {}

    const char* at_ = kEmpty + sizeof kEmpty;
};

class StringArena {
  public:
    // A copy of `text` owned by the arena. Copies of a lexicon share its arena, so this is locked.
    ArenaText add(std::string_view text);
    // Takes `bytes` over as they are; texts in them (see ArenaText::in) stay valid like those `add`
    // returns.
    std::string_view adopt(std::unique_ptr<char[]> bytes, std::size_t size);

  private:
    static constexpr std::size_t kChunkBytes = 64 * 1024;

    std::mutex mutex_;
    std::vector<std::unique_ptr<char[]>> chunks_;
    std::size_t room_ = 0;  // bytes still free at the end of the last chunk
};

}  // namespace tavo::core
