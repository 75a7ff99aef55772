#pragma once
// Whether any text of a set begins with a given text and goes on past it. The scorer looks up the
// newest committed text followed by each candidate in the lexicon; a commit is mostly a phrase no
// lexicon text begins with, and asking this once per commit spares every such lookup, each a
// cache miss into the lexicon's largest table.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace tavo::core {

// One bit per hash of each text's leading characters, the whole text left out: a text that leads
// no other may still be let through, but one that leads a text added never is. Removing a text
// leaves its bits, so the filter never forgets a lead that is still there.
class LeadFilter {
  public:
    // Whether some text added may begin with `text` and go on (always for the empty text).
    bool may_lead(std::string_view text) const;
    // Whether the leads of `texts` texts fit without letting too many others through.
    bool has_room_for(std::size_t texts) const { return texts * kBitsPerText <= bits_.size() * 64; }
    // Empties the filter, with room for the leads of `texts` texts.
    void resize(std::size_t texts);
    void add(std::string_view text);

  private:
    // About half the texts of a lexicon lead another, so this lets about one text in ten through
    // that leads none: 128 KB for the seed lexicon.
    static constexpr std::size_t kBitsPerText = 5;

    std::size_t bit_of(std::uint64_t hash) const { return hash >> shift_; }

    std::vector<std::uint64_t> bits_;  // empty: every text may lead
    unsigned shift_ = 64;
};

}  // namespace tavo::core
