#pragma once
// What the lexicon knows per text, in one flat table: open addressing with linear probing, so a
// lexicon of 170,000 texts costs one allocation instead of one per text, and a third less memory.
// Texts and readings are views whose bytes the owner keeps alive (the lexicon's arena).
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace tavo::core {

class TextTable {
  public:
    // Fields ending in _ are the table's own; freq and the reading are the lexicon's to change.
    struct Entry {
        const char* text_ = nullptr;
        const char* reading_ = nullptr;
        std::uint32_t freq = 0;
        std::uint32_t text_size_ = 0;
        std::uint32_t reading_size_ = 0;
        std::uint32_t hash_ = 0;  // never 0 in a used slot

        std::string_view text() const { return {text_, text_size_}; }
        std::string_view reading() const { return {reading_, reading_size_}; }
        void set_reading(std::string_view reading) {
            reading_ = reading.data();
            reading_size_ = static_cast<std::uint32_t>(reading.size());
        }
    };
    static_assert(sizeof(Entry) == 32);

    Entry* find(std::string_view text);
    const Entry* find(std::string_view text) const;
    // The entry of `text`; a new one (freq 0, no reading) is keyed by `stored`, which must equal
    // `text` and outlive the table.
    template <class Store>
    Entry& find_or_add(std::string_view text, Store&& stored);
    // False when `text` was there already.
    bool add(std::string_view stored, std::uint32_t freq, std::string_view reading);
    void erase(Entry& entry);

    // Room for this many texts without growing.
    void reserve(std::size_t texts);
    std::size_t size() const { return size_; }

    template <class Visit>
    void for_each(Visit&& visit) const {
        for (const Entry& e : slots_) {
            if (e.hash_ != 0) visit(e);
        }
    }

  private:
    static std::uint32_t hash_of(std::string_view text);
    std::size_t home(std::uint32_t hash) const;
    std::size_t slot_of(std::string_view text, std::uint32_t hash) const;
    Entry& place(std::size_t slot, std::string_view stored, std::uint32_t hash);
    void grow_for(std::size_t texts);

    std::vector<Entry> slots_;
    std::size_t size_ = 0;
};

template <class Store>
TextTable::Entry& TextTable::find_or_add(std::string_view text, Store&& stored) {
    grow_for(size_ + 1);
    const std::uint32_t hash = hash_of(text);
    const std::size_t slot = slot_of(text, hash);
    if (slots_[slot].hash_ != 0) return slots_[slot];
    return place(slot, stored(), hash);
}

}  // namespace tavo::core
