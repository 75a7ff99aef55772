#pragma once
// A small open-addressing map for what one keystroke looks up again and again: keys are two
// words, and a lookup is a multiply and a probe or two instead of a hash of text.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace tavo::core {

template <class Value>
class FlatMemo {
  public:
    // `a` must not be 0: that marks a free slot.
    const Value* find(std::uint64_t a, std::uint64_t b) const {
        if (slots_.empty()) return nullptr;
        const Slot& slot = slots_[slot_of(a, b)];
        return slot.a == a ? &slot.value : nullptr;
    }

    void put(std::uint64_t a, std::uint64_t b, Value value) {
        // Kept at most half full, so that probing stays short.
        if (2 * (used_ + 1) > slots_.size()) {
            std::vector<Slot> old(std::max<std::size_t>(64, 2 * slots_.size()));
            old.swap(slots_);
            used_ = 0;
            for (const Slot& s : old) {
                if (s.a != 0) put(s.a, s.b, s.value);
            }
        }
        Slot& slot = slots_[slot_of(a, b)];
        if (slot.a == 0) ++used_;
        slot = {a, b, value};
    }

    std::size_t size() const { return used_; }
    void clear() {
        slots_.clear();
        used_ = 0;
    }

  private:
    struct Slot {
        std::uint64_t a = 0;
        std::uint64_t b = 0;
        Value value{};
    };

    // The slot holding (a, b), or the free one where it goes.
    std::size_t slot_of(std::uint64_t a, std::uint64_t b) const {
        const std::size_t mask = slots_.size() - 1;
        std::size_t i = ((a ^ (b * 0xff51afd7ed558ccdull)) * 0x9e3779b97f4a7c15ull >> 32) & mask;
        while (slots_[i].a != 0 && (slots_[i].a != a || slots_[i].b != b)) i = (i + 1) & mask;
        return i;
    }

    std::vector<Slot> slots_;
    std::size_t used_ = 0;
};

}  // namespace tavo::core
