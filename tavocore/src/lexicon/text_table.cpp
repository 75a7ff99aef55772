/*
 * Keeps one entry per distinct text in a single vector of slots, probed linearly from a home slot
 * derived from a nonzero 32-bit hash; a zero hash marks a free slot. Each insertion calls grow_for
 * first, which holds the used share at or under 80 percent, so a free slot always ends a probe.
 * erase shifts later entries back and grow_for rebuilds the vector, so both move entries and can
 * leave earlier Entry pointers stale.
 */
#include "lexicon/text_table.h"

#include <algorithm>
#include <functional>
#include <utility>

namespace tavo::core {
namespace {

// At most this share of the slots is used; linear probing stays short below it.
constexpr std::size_t kLoadPercent = 80;

}  // namespace

template <class Text, class Reading>
std::uint32_t BasicTextTable<Text, Reading>::hash_of(std::string_view text) {
    // Folds the high half of the hash into the low 32 bits; setting the lowest bit makes every
    // stored hash odd, so never 0.
    const std::size_t h = std::hash<std::string_view>{}(text);
    // 0 marks a free slot.
    return static_cast<std::uint32_t>(h ^ (h >> 32)) | 1u;
}

template <class Text, class Reading>
std::size_t BasicTextTable<Text, Reading>::home(std::uint32_t hash) const {
    // Multiplies and shifts instead of taking a remainder: hash 0x80000000 in 16 slots gives
    // (0x80000000 * 16) >> 32 = 8.
    return static_cast<std::size_t>((std::uint64_t{hash} * slots_.size()) >> 32);
}

// The slot holding `text`, else the free slot where it would go.
template <class Text, class Reading>
std::size_t BasicTextTable<Text, Reading>::slot_of(std::string_view text,
                                                   std::uint32_t hash) const {
    std::size_t slot = home(hash);
    for (;;) {
        const Entry& e = slots_[slot];
        if (e.hash_ == 0 || (e.hash_ == hash && e.text() == text)) return slot;
        if (++slot == slots_.size()) slot = 0;
    }
}

template <class Text, class Reading>
auto BasicTextTable<Text, Reading>::find(std::string_view text) -> Entry* {
    return const_cast<Entry*>(std::as_const(*this).find(text));
}

template <class Text, class Reading>
auto BasicTextTable<Text, Reading>::find(std::string_view text) const -> const Entry* {
    if (size_ == 0) return nullptr;
    const std::size_t slot = slot_of(text, hash_of(text));
    return slots_[slot].hash_ != 0 ? &slots_[slot] : nullptr;
}

template <class Text, class Reading>
auto BasicTextTable<Text, Reading>::place(std::size_t slot, Text stored, std::uint32_t hash)
    -> Entry& {
    Entry& e = slots_[slot];
    e = Entry{};
    e.text_ = stored;
    e.hash_ = hash;
    ++size_;
    return e;
}

template <class Text, class Reading>
bool BasicTextTable<Text, Reading>::add(Text stored, std::uint32_t freq, Reading reading) {
    // Grows before probing, so the slot found below is still the right one when place fills it; a
    // rebuild in between would move it.
    grow_for(size_ + 1);
    const std::string_view text = stored;
    const std::uint32_t hash = hash_of(text);
    const std::size_t slot = slot_of(text, hash);
    if (slots_[slot].hash_ != 0) return false;
    Entry& e = place(slot, stored, hash);
    e.freq = freq;
    e.set_reading(reading);
    return true;
}

// Backward-shift deletion: entries after the hole move up unless that would put them before
// their home slot, so lookups never need tombstones.
template <class Text, class Reading>
void BasicTextTable<Text, Reading>::erase(Entry& entry) {
    std::size_t hole = static_cast<std::size_t>(&entry - slots_.data());
    std::size_t next = hole;
    for (;;) {
        if (++next == slots_.size()) next = 0;
        const Entry& e = slots_[next];
        if (e.hash_ == 0) break;
        const std::size_t want = home(e.hash_);
        // An entry stays when its home lies cyclically in (hole, next]: with hole 3 and next 5,
        // home 4 stays and home 2 moves into the hole; in 16 slots with hole 14 and next 1, homes
        // 15, 0 and 1 stay.
        const bool stays =
            hole <= next ? (hole < want && want <= next) : (hole < want || want <= next);
        if (stays) continue;
        slots_[hole] = e;
        hole = next;
    }
    slots_[hole] = Entry{};
    --size_;
}

template <class Text, class Reading>
void BasicTextTable<Text, Reading>::reserve(std::size_t texts) {
    grow_for(texts);
}

template <class Text, class Reading>
void BasicTextTable<Text, Reading>::grow_for(std::size_t texts) {
    // With 16 slots, 12 texts fit (1200 <= 1280), while 13 grow the table to max(13 * 100 / 80 +
    // 1, 32) = 32 slots; an empty table asked for one text gets the 16-slot minimum.
    if (texts * 100 <= slots_.size() * kLoadPercent) return;
    const std::size_t wanted = std::max(texts * 100 / kLoadPercent + 1, slots_.size() * 2);
    std::vector<Entry> old =
        std::exchange(slots_, std::vector<Entry>(std::max<std::size_t>(wanted, 16)));
    for (const Entry& e : old) {
        if (e.hash_ == 0) continue;
        // The old texts are all distinct, so each only needs a free slot, found with its stored
        // hash and no text comparison.
        std::size_t slot = home(e.hash_);
        while (slots_[slot].hash_ != 0) {
            if (++slot == slots_.size()) slot = 0;
        }
        slots_[slot] = e;
    }
}

template class BasicTextTable<TextRef>;
template class BasicTextTable<ArenaText, ArenaText>;

}  // namespace tavo::core
