#pragma once
// The in-memory lexicon: a trie whose edges are syllables, a single-character table by
// syllable, and what is known per text (highest freq and its reading).
#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "lexicon/candidate.h"
#include "lexicon/filtered_map.h"
#include "lexicon/flat_memo.h"
#include "lexicon/lead_filter.h"
#include "lexicon/packed_array.h"
#include "lexicon/pinyin.h"
#include "lexicon/string_arena.h"
#include "lexicon/text_table.h"
#include "text/utf8.h"

namespace tavo::core {

// A word as the lexicon holds it. Its texts live in the lexicon's arena: valid as long as the
// lexicon or a copy of it, even after the word is removed.
struct LexiconWord {
    LexiconWord() = default;
    LexiconWord(ArenaText text, ArenaText pinyin, std::uint32_t freq, bool is_primary)
        : text(text), pinyin(pinyin), freq(freq), is_primary(is_primary) {
        count_chars();
    }

    ArenaText text;
    ArenaText pinyin;  // as inserted
    std::uint32_t freq = 0;
    bool is_primary = false;

    // Lookups ask most words how many characters they have; the count is kept in what would
    // otherwise be padding (a text of more than 65,534 characters is counted again each time).
    std::size_t char_count() const {
        return chars_ != kManyChars ? chars_ : utf8::char_count(text);
    }
    // After `text` is set other than through the constructor.
    void count_chars() {
        chars_ =
            static_cast<std::uint16_t>(std::min<std::size_t>(utf8::char_count(text), kManyChars));
    }

    Candidate candidate() const {
        return Candidate{std::string(text), std::string(pinyin), freq, is_primary};
    }

  private:
    static constexpr std::uint16_t kManyChars = 0xFFFF;
    std::uint16_t chars_ = 0;
};
static_assert(sizeof(LexiconWord) == 24);

// The syllable on a trie edge. Short ones (every syllable of the language) are held in the node
// itself, so that a binary search over a node's children reads nothing else; longer ones point to
// text their lexicon keeps.
class EdgeKey {
  public:
    static constexpr std::size_t kInline = 7;

    EdgeKey() = default;
    // `key` itself when it fits, else what `stored()` returns: the same text in the lexicon's
    // arena.
    template <class Store>
    EdgeKey(std::string_view key, Store&& stored);

    std::string_view view() const {
        const auto size = static_cast<unsigned char>(bytes_[kInline]);
        if (size != kFar) return {bytes_, size};
        return far().view();
    }

    // See order_prefix: an inline key's unused bytes are zero, so its number is one load.
    std::uint64_t order_prefix() const;

  private:
    static constexpr unsigned char kFar = 0xFF;

    // A far key's pointer, in the first 7 bytes: a user-space address on Linux fits in 56 bits.
    ArenaText far() const {
        std::uint64_t value = 0;
        std::memcpy(&value, bytes_, sizeof value);
        if constexpr (std::endian::native == std::endian::big) value = __builtin_bswap64(value);
        return ArenaText::at(reinterpret_cast<const char*>(value & ((std::uint64_t{1} << 56) - 1)));
    }
    void set_far(ArenaText stored);

    // A short key and its size in the last byte; a long one's pointer, with kFar there.
    alignas(8) char bytes_[kInline + 1] = {};
};
static_assert(sizeof(EdgeKey) == 8);

template <class Store>
EdgeKey::EdgeKey(std::string_view key, Store&& stored) {
    if (key.size() > kInline) {
        set_far(stored());
        return;
    }
    std::copy(key.begin(), key.end(), bytes_);
    bytes_[kInline] = static_cast<char>(key.size());
}

// The first 7 bytes, zero-padded, as a big-endian number shifted up a byte: two keys whose numbers
// differ order as their bytes do (a key that is a prefix of the other pads with the least byte),
// so most comparisons in a search over keys are one integer compare.
std::uint64_t order_prefix(std::string_view key);

inline std::uint64_t EdgeKey::order_prefix() const {
    if (static_cast<unsigned char>(bytes_[kInline]) == kFar)
        return tavo::core::order_prefix(view());
    std::uint64_t value;
    std::memcpy(&value, bytes_, sizeof value);
    if constexpr (std::endian::native == std::endian::little) value = __builtin_bswap64(value);
    return value & ~std::uint64_t{0xFF};
}

// Words as lookups gather them: pointers into the trie, valid until the lexicon next changes.
using WordRefs = std::vector<const LexiconWord*>;
std::vector<Candidate> to_candidates(const WordRefs& words);

struct TrieNode;

// Lookups the pipeline repeats (each keystroke asks again for the syllables before it, each
// segmentation and correction variant for the ones they share), remembered until the lexicon
// changes. A copy or a move starts empty: what is remembered points into one lexicon's trie.
class LookupMemo {
  public:
    LookupMemo() = default;
    LookupMemo(const LookupMemo&) {}
    LookupMemo(LookupMemo&&) noexcept {}
    LookupMemo& operator=(const LookupMemo&) {
        clear();
        return *this;
    }
    LookupMemo& operator=(LookupMemo&&) noexcept {
        clear();
        return *this;
    }

    // What is remembered under `key`, computed by `compute` when nothing is.
    template <class Compute>
    const WordRefs& words(const std::string& key, Compute compute) {
        if (auto it = words_.find(key); it != words_.end()) return it->second;
        WordRefs found = compute();
        make_room(found.size());
        stored_ += found.size();
        return words_.emplace(key, std::move(found)).first->second;
    }
    // The child of `parent` under `key`, as child_exact finds it; null when there is none. A
    // step costs a binary search over the node's children, and every lookup steps down from the
    // root again: remembered by the parent and the key's bytes, it is a probe instead.
    const TrieNode* child(const TrieNode& parent, std::string_view key);
    void clear() {
        words_.clear();
        children_.clear();
        stored_ = 0;
    }

  private:
    // Keys are short; the library's string hash costs more than the lookup it serves.
    struct KeyHash {
        std::size_t operator()(const std::string& key) const;
    };
    static constexpr std::size_t kMaxEntries = 16384;
    static constexpr std::size_t kMaxStored = 1 << 18;

    // A bound on what is kept: past it, start over rather than track what is least used.
    void make_room(std::size_t more) {
        if (stored_ + more > kMaxStored || words_.size() + children_.size() >= kMaxEntries) clear();
    }

    std::unordered_map<std::string, WordRefs, KeyHash> words_;
    FlatMemo<const TrieNode*> children_;
    std::size_t stored_ = 0;
};

// The children's count comes first, which puts their pointer at offset 24, as the words' is at 8.
using TrieChildren = PackedArray<TrieNode, true>;

struct TrieNode {
    EdgeKey key;                     // syllable on the edge into this node
    PackedArray<LexiconWord> words;  // freq descending, stable
    TrieChildren children;           // sorted by key
};
static_assert(sizeof(TrieNode) == 32 && alignof(TrieNode) == 8);

// The blocks a loaded lexicon's arrays borrow: every node and every word of the image in two
// allocations instead of one per array, each with the allocator's header and rounding. A copy of a
// lexicon copies its arrays into their own storage, so it starts without blocks.
class TrieBlocks {
  public:
    TrieBlocks() = default;
    TrieBlocks(const TrieBlocks&) {}
    TrieBlocks(TrieBlocks&&) noexcept = default;
    TrieBlocks& operator=(const TrieBlocks& other) {
        if (&other != this) *this = TrieBlocks();
        return *this;
    }
    TrieBlocks& operator=(TrieBlocks&&) noexcept = default;

    // Room for this many nodes and words, handed out by the calls below.
    void reserve(std::size_t nodes, std::size_t words);
    // The next `count` nodes or words; null when fewer are left.
    TrieNode* take_nodes(std::size_t count);
    LexiconWord* take_words(std::size_t count);
    bool all_taken() const { return next_node_ == node_count_ && next_word_ == word_count_; }

  private:
    std::unique_ptr<TrieNode[]> nodes_;
    std::unique_ptr<LexiconWord[]> words_;
    std::size_t node_count_ = 0;
    std::size_t word_count_ = 0;
    std::size_t next_node_ = 0;
    std::size_t next_word_ = 0;
};

class Dict {
  public:
    static constexpr std::size_t kCollectLimit = 2000;
    static constexpr std::size_t kPrefixFilteredLimit = 50;
    static constexpr std::size_t kSingleCharInitialLimit = 15;
    static constexpr std::uint32_t kMaxFreq = 10000;

    void insert(std::string_view pinyin, std::string_view text, std::uint32_t freq,
                bool is_primary);

    // The words of exactly these syllables, in the trie's order; valid until the next change.
    std::span<const LexiconWord> words_at(std::span<const std::string_view> syllables) const;
    // The words whose reading is exactly these syllables, byte for byte (words_at respells ü).
    std::span<const LexiconWord> words_spelled(std::span<const std::string_view> syllables) const;
    // The node one syllable below `node`, as words_at steps; null when there is none.
    const TrieNode* child(const TrieNode& node, std::string_view syllable) const;
    std::vector<Candidate> query(const std::vector<std::string_view>& syllables) const;
    // Words longer than `max_chars` characters are left out; the rest is what an unbounded query
    // lists, in its order.
    std::vector<Candidate> query_tokens(
        const std::vector<Token>& tokens,
        std::size_t max_chars = std::numeric_limits<std::size_t>::max()) const;
    // What query_tokens lists, as pointers into the trie (valid until the next change), for
    // callers that re-sort and keep only a few.
    WordRefs match_tokens(const std::vector<Token>& tokens, std::size_t max_chars) const;
    // The `limit` most frequent words over `tokens` (syllables, initials and zh/ch/sh), at most
    // `limit` from each node they reach, in no set order; remembered like the lookups above, since
    // a sentence over a run of initials asks again at every keystroke for every span it had.
    WordRefs abbreviation_heads(std::span<const Token> tokens, std::size_t limit) const;
    std::vector<Candidate> query_jianpin(std::string_view letters) const;
    std::vector<Candidate> query_mixed(const std::vector<std::string_view>& syllables,
                                       std::string_view letters) const;
    std::vector<Candidate> query_prefix_filtered(const std::vector<std::string_view>& syllables,
                                                 std::string_view partial) const;
    std::vector<Candidate> query_single_chars(std::string_view syllable) const;
    // The same three lists as pointers into the trie, for callers that keep few of them.
    WordRefs mixed_words(const std::vector<std::string_view>& syllables,
                         std::string_view letters) const;
    WordRefs prefix_filtered_words(const std::vector<std::string_view>& syllables,
                                   std::string_view partial) const;
    WordRefs single_char_words(std::string_view syllable) const;
    std::vector<Candidate> query_single_char_by_initial(std::string_view letter) const;

    void remove_by_text(std::string_view text);
    std::optional<std::string> find_pinyin(std::string_view text) const;
    std::optional<std::uint32_t> find_freq(std::string_view pinyin, std::string_view text) const;
    std::optional<std::uint32_t> long_word_freq(std::string_view text) const;
    // False only when no text of the lexicon begins with `text` and goes on: then no long word
    // starts with it.
    bool may_lead(std::string_view text) const { return leads_.may_lead(text); }

    void load_from_text(std::string_view text);
    // Room for this many distinct texts, so a large load does not rehash as it grows, and for
    // the words a user adds over a long time: without it the first word learned after a load
    // doubles the table, megabytes held for good and twice that while it moves.
    void reserve(std::size_t texts) {
        texts_.reserve(texts + texts / 8);
        make_room_for_leads(texts + texts / 8);
    }

    const TrieNode& root() const { return root_; }

    // Differs after every change and in every copy, for a caller that keeps what it read across
    // keystrokes.
    std::uint64_t version() const { return version_.value(); }

  private:
    friend class LexiconImage;

    ArenaText intern(std::string_view text);
    // After `text` entered the text table.
    void note_leads(std::string_view text);
    // Fills the lead filter again from the text table if it lacks room for this many texts.
    void make_room_for_leads(std::size_t texts);
    // The node the syllables lead to from the root (keys compared after `normalize_syllable` when
    // `normalise`); null when there is none.
    const TrieNode* follow(std::span<const std::string_view> syllables, bool normalise) const;
    WordRefs compute_match_tokens(const std::vector<Token>& tokens, std::size_t max_chars) const;
    WordRefs compute_abbreviation_heads(std::span<const Token> tokens, std::size_t limit) const;
    WordRefs compute_mixed_words(const std::vector<std::string_view>& syllables,
                                 std::string_view letters) const;
    WordRefs compute_prefix_filtered_words(const std::vector<std::string_view>& syllables,
                                           std::string_view partial) const;
    WordRefs compute_single_char_words(std::string_view syllable) const;

    std::shared_ptr<StringArena> arena_ = std::make_shared<StringArena>();
    // Before the trie, which borrows from it.
    TrieBlocks blocks_;
    TrieNode root_;
    std::vector<std::pair<std::string, std::vector<LexiconWord>>> single_chars_;
    // The frequency map and the reading map in one: the highest freq inserted for a text, and the
    // reading of the insertion that raised it (empty while it is 0: a reading is never empty).
    // Texts and readings are the arena's.
    LexiconTextTable texts_;
    LeadFilter leads_;  // of every text in texts_, and of some removed since
    // The other readings of the few texts entered under more than one (or first at freq 0), so
    // that a removal visits only the nodes that hold the text.
    std::unordered_map<std::string_view, std::vector<std::string_view>> more_readings_;
    // A lexicon is read by one thread at a time, as its engine is.
    mutable LookupMemo memo_;
    Version version_;
    mutable std::string memo_key_;
};

// The child of `node` whose key is exactly `key` (empty span when none), and the children whose
// keys start with `prefix` (children are sorted by key, so they form one run).
std::span<const TrieNode> child_exact(const TrieNode& node, std::string_view key);
std::span<const TrieNode> children_with_prefix(const TrieNode& node, std::string_view prefix);

// The syllables of a reading: its pieces between runs of white space (Unicode White_Space, as
// everywhere readings are split).
std::vector<std::string_view> split_syllables(std::string_view reading);

// Stable sort by freq descending.
void freq_sort(std::vector<Candidate>& list);
// Removes each candidate whose text equals that of its neighbour before it.
void dedup_neighbours(std::vector<Candidate>& list);

}  // namespace tavo::core
