#pragma once
// What commits teach that is counted rather than listed: per-text counts and recency, the
// reading a single character was committed with, and which word followed which.
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "text/text_keys.h"

namespace tavo::core {

// The recency record of one key.
struct RecentEntry {
    std::uint64_t last = 0;   // the owning tick when last refreshed
    std::uint32_t score = 0;  // each refresh adds 1000 after decaying the old value

    bool operator==(const RecentEntry&) const = default;
};

// `entry.score` aged to tick `now`: ×17/20 per step, truncating every step, 0 past 40 steps.
std::uint32_t decayed_score(const RecentEntry& entry, std::uint64_t now);

// The class token ("PRON", "DEGREE", "AUX") a previous word is pooled under, or `prev` itself.
std::string_view equiv_prev(std::string_view prev);

using CountMap = std::map<std::string, std::uint32_t, TextLess>;

// The per-text counts: an ordered map with a filter of the texts it holds in front. The candidate
// orderings and the decoder ask about hundreds of texts per keystroke, and nearly all of them were
// never committed: the filter turns those away without a walk down the tree. Every way a text can
// get in passes the filter, so it never turns away a text that is there.
class CountTable {
  public:
    using iterator = CountMap::iterator;
    using const_iterator = CountMap::const_iterator;

    CountTable() = default;
    CountTable(const CountTable& other) = default;
    CountTable& operator=(const CountTable& other) = default;
    CountTable& operator=(CountMap map);

    const CountMap& map() const { return map_; }
    bool empty() const { return map_.empty(); }
    std::size_t size() const { return map_.size(); }
    // Iterators change counts, never texts.
    iterator begin() { return map_.begin(); }
    iterator end() { return map_.end(); }
    const_iterator begin() const { return map_.begin(); }
    const_iterator end() const { return map_.end(); }

    const_iterator find(std::string_view text) const {
        return may_hold(text) ? map_.find(text) : map_.end();
    }
    bool contains(std::string_view text) const { return find(text) != map_.end(); }

    void insert_or_assign(std::string_view text, std::uint32_t count);
    // The entry of `text`, made with a count of 0 if there is none.
    iterator find_or_add(std::string_view text);
    std::uint32_t& operator[](std::string_view text) { return find_or_add(text)->second; }
    void erase(const_iterator it) { map_.erase(it); }
    void clear() { *this = CountMap{}; }

  private:
    bool may_hold(std::string_view text) const;
    void admit(std::string_view text);
    void rebuild();

    CountMap map_;
    std::vector<std::uint64_t> filter_;  // two bits per text; empty for an empty table
};

// The word-pair counts after one previous text, found once and read for many next texts.
struct BigramsAfter {
    const CountMap* exact = nullptr;   // pairs stored under the text itself
    const CountMap* pooled = nullptr;  // pairs stored under its class token, if it has one

    // The exact count, else half (rounded up) of the pooled one, else 0.
    std::uint32_t count(std::string_view next) const;
};

struct FreqModel {
    CountTable counts;
    std::map<std::string, RecentEntry, TextLess> recency;
    // (text, reading) → count
    std::map<TextPair, std::uint32_t, TextPairLess> pinyin_counts;
    std::map<TextPair, RecentEntry, TextPairLess> pinyin_recency;
    // previous text (or its class token) → next text → count
    std::map<std::string, CountMap, TextLess> bigrams;
    std::uint64_t tick = 0;         // advanced by every `record`
    std::uint64_t pinyin_tick = 0;  // advanced by every `record_pinyin`
    bool dirty = false;

    // Counts a commit of `text` (the empty text too) and refreshes its recency.
    void record(std::string_view text);
    // Counts a single character committed with `reading`, on the reading clock.
    void record_pinyin(std::string_view text, std::string_view reading);
    // Counts `next` following `prev`; a class member's pairs are stored under its token only.
    void record_bigram(std::string_view prev, std::string_view next);
    // As `record_bigram` with `weight` added modulo 2^32; a zero weight changes nothing.
    void record_bigram_weighted(std::string_view prev, std::string_view next, std::int32_t weight);
    // Drops `text` from the counts and its recency; marks the model dirty either way.
    void forget(std::string_view text);
    std::vector<std::pair<std::string, std::uint32_t>> counts_snapshot() const;

    // Readers; an absent key reads as 0.
    std::uint32_t count(std::string_view text) const;
    std::uint32_t pinyin_count(std::string_view text, std::string_view reading) const;
    // The pair count, else half (rounded up) of the count under `prev`'s class token.
    std::uint32_t bigram_count(std::string_view prev, std::string_view next) const {
        return bigrams_after(prev).count(next);
    }
    BigramsAfter bigrams_after(std::string_view prev) const;
    // Recency of a text at the current `tick`.
    std::uint32_t recent_score(std::string_view text) const;
    // Recency of a (text, reading) pair at the current `pinyin_tick`.
    std::uint32_t pinyin_recent_score(std::string_view text, std::string_view reading) const;
};

}  // namespace tavo::core
