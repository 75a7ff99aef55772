#include "lexicon/text_table.h"

#include <algorithm>
#include <functional>
#include <utility>

namespace tavo::core {
namespace {

// At most this share of the slots is used; linear probing stays short below it.
constexpr std::size_t kLoadPercent = 80;

}  // namespace

std::uint32_t TextTable::hash_of(std::string_view text) {
    const std::size_t h = std::hash<std::string_view>{}(text);
    // 0 marks a free slot.
    return static_cast<std::uint32_t>(h ^ (h >> 32)) | 1u;
}

std::size_t TextTable::home(std::uint32_t hash) const {
    return static_cast<std::size_t>((std::uint64_t{hash} * slots_.size()) >> 32);
}

// The slot holding `text`, else the free slot where it would go.
std::size_t TextTable::slot_of(std::string_view text, std::uint32_t hash) const {
    std::size_t slot = home(hash);
    for (;;) {
        const Entry& e = slots_[slot];
        if (e.hash_ == 0 || (e.hash_ == hash && e.text() == text)) return slot;
        if (++slot == slots_.size()) slot = 0;
    }
}

TextTable::Entry* TextTable::find(std::string_view text) {
    return const_cast<Entry*>(std::as_const(*this).find(text));
}

const TextTable::Entry* TextTable::find(std::string_view text) const {
    if (size_ == 0) return nullptr;
    const std::size_t slot = slot_of(text, hash_of(text));
    return slots_[slot].hash_ != 0 ? &slots_[slot] : nullptr;
}

TextTable::Entry& TextTable::place(std::size_t slot, std::string_view stored, std::uint32_t hash) {
    Entry& e = slots_[slot];
    e = Entry{};
    e.text_ = stored.data();
    e.text_size_ = static_cast<std::uint32_t>(stored.size());
    e.hash_ = hash;
    ++size_;
    return e;
}

bool TextTable::add(std::string_view stored, std::uint32_t freq, std::string_view reading) {
    grow_for(size_ + 1);
    const std::uint32_t hash = hash_of(stored);
    const std::size_t slot = slot_of(stored, hash);
    if (slots_[slot].hash_ != 0) return false;
    Entry& e = place(slot, stored, hash);
    e.freq = freq;
    e.set_reading(reading);
    return true;
}

// Backward-shift deletion: entries after the hole move up unless that would put them before
// their home slot, so lookups never need tombstones.
void TextTable::erase(Entry& entry) {
    std::size_t hole = static_cast<std::size_t>(&entry - slots_.data());
    std::size_t next = hole;
    for (;;) {
        if (++next == slots_.size()) next = 0;
        const Entry& e = slots_[next];
        if (e.hash_ == 0) break;
        const std::size_t want = home(e.hash_);
        const bool stays =
            hole <= next ? (hole < want && want <= next) : (hole < want || want <= next);
        if (stays) continue;
        slots_[hole] = e;
        hole = next;
    }
    slots_[hole] = Entry{};
    --size_;
}

void TextTable::reserve(std::size_t texts) {
    grow_for(texts);
}

void TextTable::grow_for(std::size_t texts) {
    if (texts * 100 <= slots_.size() * kLoadPercent) return;
    const std::size_t wanted = std::max(texts * 100 / kLoadPercent + 1, slots_.size() * 2);
    std::vector<Entry> old =
        std::exchange(slots_, std::vector<Entry>(std::max<std::size_t>(wanted, 16)));
    for (const Entry& e : old) {
        if (e.hash_ == 0) continue;
        std::size_t slot = home(e.hash_);
        while (slots_[slot].hash_ != 0) {
            if (++slot == slots_.size()) slot = 0;
        }
        slots_[slot] = e;
    }
}

}  // namespace tavo::core
