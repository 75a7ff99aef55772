#pragma once
// What is known per text, in one flat table: open addressing with linear probing, so a lexicon of
// 170,000 texts costs one allocation instead of one per text, and a third less memory. The owner
// keeps the texts' bytes alive: views of its own (TextRef, entries of 20 bytes), or the lexicon's
// arena (ArenaText), whose texts take one pointer, which leaves room for a reading in 24 bytes.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include "lexicon/string_arena.h"

namespace tavo::core {

// A view of a text its table's owner keeps, in 12 bytes aligned to 4 (the pointer is read as
// bytes), so that an entry of a table without readings takes 20.
class TextRef {
  public:
    TextRef() = default;
    // Implicit, as a view stands for the text it views.
    TextRef(std::string_view text) : size_(static_cast<std::uint32_t>(text.size())) {
        const char* const data = text.data();
        std::memcpy(data_, &data, sizeof data);
    }
    operator std::string_view() const {
        const char* data;
        std::memcpy(&data, data_, sizeof data);
        return {data, size_};
    }

  private:
    char data_[sizeof(const char*)] = {};
    std::uint32_t size_ = 0;
};

// The entries of a table that keeps no reading.
struct NoReading {};

template <class Text, class Reading = NoReading>
class BasicTextTable {
  public:
    // Fields ending in _ are the table's own; freq and the reading are the owner's to change.
    struct Entry {
        Text text_;
        std::uint32_t freq = 0;
        std::uint32_t hash_ = 0;  // never 0 in a used slot
        [[no_unique_address]] Reading reading_;

        std::string_view text() const { return text_; }
        // The text as the table holds it, for an owner that keeps it elsewhere too.
        Text stored_text() const { return text_; }
        Reading reading() const { return reading_; }
        void set_reading(Reading reading) { reading_ = reading; }
    };
    static_assert(sizeof(Entry) <= 24);

    Entry* find(std::string_view text);
    const Entry* find(std::string_view text) const;
    // The entry of `text`; a new one (freq 0, no reading) is keyed by what `stored` returns, which
    // must equal `text` and outlive the table.
    template <class Store>
    Entry& find_or_add(std::string_view text, Store&& stored);
    // False when `text` was there already.
    bool add(Text stored, std::uint32_t freq, Reading reading = {});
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
    Entry& place(std::size_t slot, Text stored, std::uint32_t hash);
    void grow_for(std::size_t texts);

    std::vector<Entry> slots_;
    std::size_t size_ = 0;
};

template <class Text, class Reading>
template <class Store>
auto BasicTextTable<Text, Reading>::find_or_add(std::string_view text, Store&& stored) -> Entry& {
    grow_for(size_ + 1);
    const std::uint32_t hash = hash_of(text);
    const std::size_t slot = slot_of(text, hash);
    if (slots_[slot].hash_ != 0) return slots_[slot];
    return place(slot, stored(), hash);
}

// Texts the owner keeps as views, with a number each.
using TextTable = BasicTextTable<TextRef>;
// The lexicon's texts, each with its reading.
using LexiconTextTable = BasicTextTable<ArenaText, ArenaText>;

extern template class BasicTextTable<TextRef>;
extern template class BasicTextTable<ArenaText, ArenaText>;

}  // namespace tavo::core
