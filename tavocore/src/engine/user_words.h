#pragma once
// The user words in memory and the rows that the next flush must write or delete for them. Every
// change goes through here, so a word's reading and its pending row never disagree.
#include <algorithm>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>

#include "lexicon/filtered_map.h"
#include "text/text_keys.h"

namespace tavo::core {

class UserWords {
  public:
    using Readings = std::unordered_map<std::string, std::string, TextHash, std::equal_to<>>;
    using TextSet = std::set<std::string, std::less<>>;

    const Readings& readings() const { return readings_; }
    std::size_t size() const { return readings_.size(); }
    bool contains(std::string_view text) const {
        return (lengths_ & length_bit(text.size())) != 0 && texts_.may_hold(text) &&
               readings_.contains(text);
    }
    // The reading of a user word; null when `text` is none. Valid until the next change.
    const std::string* reading_of(std::string_view text) const;

    // Makes `text` a user word under `reading` and queues its row.
    void put(std::string_view text, std::string_view reading);
    // Queues the row of `text` again, e.g. because its count changed. The text need not be a
    // user word yet: the flush then writes it with an empty reading.
    void queue_write(std::string_view text);
    // Ends a user word and queues its row's deletion; false when `text` was none.
    bool erase(std::string_view text);
    // Ends every user word, queuing each row's deletion.
    void erase_all();

    // A word as the table holds it: nothing is queued.
    void load(std::string text, std::string reading);
    // Forgets every word and every queued row, before the table is read again.
    void reset();

    // What the next flush writes: deletions first, then the rows to write.
    const TextSet& pending_deletes() const { return pending_deletes_; }
    const TextSet& pending_upserts() const { return pending_upserts_; }
    bool has_pending() const { return !pending_deletes_.empty() || !pending_upserts_.empty(); }
    void deletes_written() { pending_deletes_.clear(); }
    void upserts_written() { pending_upserts_.clear(); }

  private:
    static std::uint64_t length_bit(std::size_t bytes) {
        return std::uint64_t{1} << std::min<std::size_t>(bytes, 63);
    }
    // Lets `contains` answer for `text`, which has just become a user word.
    void remember(std::string_view text);

    Readings readings_;
    // The byte lengths some user word has (63 for any longer), so that a text of no such length
    // is answered without hashing it: the sentence decoder asks about hundreds of single
    // characters per keystroke, and user words are mostly longer. An erased word may leave its
    // bit behind, which only costs a lookup.
    std::uint64_t lengths_ = 0;
    // The same for the texts themselves, behind the lengths: once the user has taught long
    // phrases, most lengths have some user word.
    TextFilter texts_;
    TextSet pending_upserts_;
    TextSet pending_deletes_;
};

}  // namespace tavo::core
