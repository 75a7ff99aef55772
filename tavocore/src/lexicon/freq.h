#pragma once
// What commits teach that is counted rather than listed: per-text counts and recency, the
// reading a single character was committed with, and which word followed which.
#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "lexicon/filtered_map.h"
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

// The per-text counts, and the counts per (text, reading), filtered by their texts.
using CountTable = FilteredMap<CountMap, WholeKeyText>;
using PairCountTable = FilteredMap<std::map<TextPair, std::uint32_t, TextPairLess>, FirstKeyText>;
// The recency records, filtered likewise: nearly every text a keystroke scores was never committed.
using RecencyTable = FilteredMap<std::map<std::string, RecentEntry, TextLess>, WholeKeyText>;
using PairRecencyTable = FilteredMap<std::map<TextPair, RecentEntry, TextPairLess>, FirstKeyText>;

// The word-pair counts after one previous text, found once and read for many next texts.
struct BigramsAfter {
    const CountMap* exact = nullptr;   // pairs stored under the text itself
    const CountMap* pooled = nullptr;  // pairs stored under its class token, if it has one

    // The exact count, else the pooled one's share, else 0.
    std::uint32_t count(std::string_view next) const;
    // What a pooled count gives each member: half, rounded up, computed in 32 bits as the stored
    // count is.
    static std::uint32_t pooled_share(std::uint32_t pooled) { return (pooled + 1u) / 2; }
    // The same maps, so the same counts.
    bool operator==(const BigramsAfter&) const = default;
};

// previous text (or its class token) → next text → count
using BigramMap = std::map<std::string, CountMap, TextLess>;

struct FreqModel {
    CountTable counts;
    RecencyTable recency;
    // (text, reading) → count
    PairCountTable pinyin_counts;
    PairRecencyTable pinyin_recency;
    // The word pairs; every change goes through `change_bigrams`, which moves their version on.
    const BigramMap& bigrams() const { return bigrams_; }
    BigramMap& change_bigrams() {
        bigrams_version_.bump();
        return bigrams_;
    }
    std::uint64_t bigrams_version() const { return bigrams_version_.value(); }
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
    // False only when no pair has `next` as its next text, so that every count of it is 0: the
    // decoder asks about hundreds of words per keystroke, nearly all of them never followed
    // anything.
    bool may_follow(std::string_view next) const { return pair_filters().nexts.may_hold(next); }
    // Recency of a text at the current `tick`.
    std::uint32_t recent_score(std::string_view text) const {
        return live_recency().score_of(text, tick);
    }
    // Recency of a (text, reading) pair at the current `pinyin_tick`.
    std::uint32_t pinyin_recent_score(std::string_view text, std::string_view reading) const;

  private:
    BigramMap bigrams_;
    Version bigrams_version_;
    // The texts the pairs are stored under and the texts that follow them, while `version` is
    // the pairs' version; found again on the first read after any change but a recorded pair.
    struct PairFilters {
        TextFilter prevs;
        TextFilter nexts;
        std::size_t held = 0;  // pairs set into each, counted with repeats
        std::uint64_t version = 0;
    };
    const PairFilters& pair_filters() const {
        return filters_.version == bigrams_version() ? filters_ : refill_pair_filters();
    }
    const PairFilters& refill_pair_filters() const;
    mutable PairFilters filters_;

    // The recency records young enough to read above 0, while `version` and `tick` are the
    // table's and the model's: at most one per tick of the last 40, where the table keeps
    // every text ever committed. Kept up to date by `record`, found again after any other change.
    class LiveRecency {
      public:
        std::uint32_t score_of(std::string_view text, std::uint64_t now) const;
        bool current(const RecencyTable& table, std::uint64_t now) const {
            return version_ == table.version() && tick_ == now;
        }
        void refill(const RecencyTable& table, std::uint64_t now);
        // After `text` (a key of `table`) was refreshed to `entry` at `now`, when the records
        // were current for the table as it was before.
        void refreshed(std::string_view text, const RecentEntry& entry, const RecencyTable& table,
                       std::uint64_t now);

      private:
        static std::size_t mark_of(std::string_view text);
        void mark_all();

        std::vector<std::pair<std::string_view, RecentEntry>> entries_;  // keys of the table
        std::array<std::uint64_t, 4> marks_{};  // by mark_of, of every text in `entries_`
        std::uint64_t version_ = 0;
        std::uint64_t tick_ = 0;
    };
    const LiveRecency& live_recency() const {
        if (!live_.current(recency, tick)) live_.refill(recency, tick);
        return live_;
    }
    mutable LiveRecency live_;
};

}  // namespace tavo::core
