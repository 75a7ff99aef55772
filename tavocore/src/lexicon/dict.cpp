/*
 * Holds the lexicon as a trie keyed by syllables, with per-node word lists kept in descending
 * frequency. Dict::insert enters a word along its split reading and records its text once in a
 * text table, which holds the highest frequency, the reading that frequency came with, and the
 * other readings in more_readings_. One-syllable single characters are also filed in
 * single_chars_. Queries walk the trie, following exact, normalised or prefix-matched children,
 * gather pointers, then sort, merge equal neighbours and truncate; most results are cached in
 * memo_ under a MemoKey. Every insertion or removal clears the memo and bumps the version.
 * load_from_text turns TAB-separated lines into insert calls.
 */
#include "lexicon/dict.h"

#include <xxhash.h>

#include <algorithm>
#include <cstring>
#include <span>
#include <utility>

#include "lexicon/char_freq.h"
#include "text/text_keys.h"
#include "text/text_util.h"
#include "text/utf8.h"

namespace tavo::core {
namespace {

// The caps are 50 words for mixed queries and at most 20 single characters that only begin with
// the syllable. A lexicon line without a freq field is entered at 100.
constexpr std::size_t kMixedLimit = 50;
constexpr std::size_t kSingleCharPrefixLimit = 20;
constexpr std::uint32_t kDefaultLineFreq = 100;

// Depth-first walk over `steps` inputs with an explicit stack of (node, position). `match` gives
// the children a node follows for the input at a position; they are pushed in key order, so the
// last of them is visited first. The candidate order of every walking query depends on this.
template <class Match, class Visit>
void walk(const TrieNode& start, std::size_t steps, Match match, Visit visit) {
    std::vector<std::pair<const TrieNode*, std::size_t>> stack{{&start, 0}};
    while (!stack.empty()) {
        auto [node, pos] = stack.back();
        stack.pop_back();
        visit(*node, pos);
        // Nodes that have consumed every input are not expanded, so words below them come only
        // from what `visit` gathers itself, as collect does.
        if (pos == steps) continue;
        for (const TrieNode& child : match(*node, pos)) stack.emplace_back(&child, pos + 1);
    }
}

// Queries gather pointers into the trie and sort those: moving whole candidates through a stable
// sort costs more than the rest of a query. Only what survives is copied out.
using Refs = WordRefs;

void append_all(std::span<const LexiconWord> list, Refs& out) {
    for (const LexiconWord& c : list) out.push_back(&c);
}

// Appends the node's words and those below it, children in key order. The limit is checked on
// entering a node so that a one-letter abbreviation cannot copy the whole lexicon.
void collect(const TrieNode& node, Refs& out) {
    // The check runs before the node's words are appended, so one node with many words can take
    // the list past kCollectLimit. Only further nodes are then skipped.
    if (out.size() >= Dict::kCollectLimit) return;
    append_all(node.words, out);
    for (const TrieNode& child : node.children) collect(child, out);
}

void append_multi_char(const TrieNode& node, Refs& out) {
    for (const LexiconWord& c : node.words) {
        // Words of one character are left out.
        if (c.char_count() >= 2) out.push_back(&c);
    }
}

std::vector<std::string_view> split_chars(std::string_view text) {
    std::vector<std::string_view> chars;
    for (std::size_t pos = 0; pos < text.size();) {
        // Each piece is one UTF-8 sequence, sized from its lead byte. A sequence cut off at the
        // end of the text is clamped to the bytes that remain. For example, "zh" gives "z" and
        // "h".
        std::size_t len = std::min(utf8::sequence_length(static_cast<unsigned char>(text[pos])),
                                   text.size() - pos);
        chars.push_back(text.substr(pos, len));
        pos += len;
    }
    return chars;
}

// Sorts with each freq copied next to its pointer, so comparisons read one array instead of
// chasing pointers all over the trie.
void freq_sort(Refs::iterator first, Refs::iterator last) {
    struct Keyed {
        std::uint32_t freq;
        const LexiconWord* candidate;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(static_cast<std::size_t>(last - first));
    for (auto it = first; it != last; ++it) keyed.push_back({(*it)->freq, *it});
    // Descending freq with a stable sort, so words of equal freq keep the order in which they were
    // gathered. For walked queries that is the walk's order.
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const Keyed& a, const Keyed& b) { return a.freq > b.freq; });
    for (const Keyed& k : keyed) *first++ = k.candidate;
}

void dedup_neighbours(Refs& refs) {
    // Only adjacent entries with equal text merge, and the first is kept. The same text separated
    // by another word stays twice.
    auto end =
        std::unique(refs.begin(), refs.end(),
                    [](const LexiconWord* a, const LexiconWord* b) { return a->text == b->text; });
    refs.erase(end, refs.end());
}

void sort_by_freq_unique(Refs& refs) {
    freq_sort(refs.begin(), refs.end());
    dedup_neighbours(refs);
}

Refs finish(Refs& refs, std::size_t limit) {
    sort_by_freq_unique(refs);
    if (refs.size() > limit) refs.resize(limit);
    // The result is moved out of `refs`, which is then not read again by the callers shown.
    return std::move(refs);
}

// The token query's order: words with one character per token first, each group by freq
// (stable), then equal neighbours merged, then words over `max_chars` characters dropped. Those are
// set aside before sorting, as a long abbreviation collects far more of them than it keeps; each
// is remembered by its place in that order only to keep two equal words apart when it stood
// between them.
Refs order_token_matches(const Refs& found, std::size_t tokens, std::size_t max_chars) {
    struct Place {
        bool later_group;
        std::uint32_t freq;
        std::size_t index;  // in `found`: the tie-break of a stable sort
        // Words with exactly `tokens` characters come first, then higher freq, then the index in
        // `found`. This reproduces a stable sort of `found` by group and freq.
        bool operator<(const Place& o) const {
            if (later_group != o.later_group) return o.later_group;
            if (freq != o.freq) return freq > o.freq;
            return index < o.index;
        }
    };
    struct Kept {
        Place place;
        const LexiconWord* candidate;
    };
    std::vector<Kept> kept;
    std::vector<Place> dropped;
    for (std::size_t i = 0; i < found.size(); ++i) {
        const std::size_t chars = found[i]->char_count();
        // Every found word gets a place, whether it is kept or dropped, so dropped places can be
        // compared with kept ones.
        const Place place{chars != tokens, found[i]->freq, i};
        if (chars > max_chars) {
            dropped.push_back(place);
        } else {
            kept.push_back({place, found[i]});
        }
    }
    std::sort(kept.begin(), kept.end(),
              [](const Kept& a, const Kept& b) { return a.place < b.place; });

    Refs out;
    out.reserve(kept.size());
    const Kept* last = nullptr;
    for (const Kept& k : kept) {
        // Equal neighbours merge only when no dropped word's place lies strictly between them,
        // since in the full order that word would have kept them apart. Example: tokens 2,
        // max_chars 4, found A (3 chars, freq 50), B (5 chars, 40), A (3 chars, 30). B is dropped,
        // but its place falls between the two As, so both As stay.
        if (last != nullptr && last->candidate->text == k.candidate->text &&
            std::none_of(dropped.begin(), dropped.end(),
                         [&](const Place& d) { return last->place < d && d < k.place; })) {
            continue;
        }
        out.push_back(k.candidate);
        // `last` moves only when a word is output, so a merged word is always compared with the
        // copy that was kept.
        last = &k;
    }
    return out;
}

// Where a candidate of this freq goes in a freq-descending list: after every one not lower, which
// is where a stable sort would leave it.
using Words = std::vector<LexiconWord>;

LexiconWord* freq_position(LexiconWord* first, LexiconWord* last, std::uint32_t freq) {
    // With freqs 90, 50, 50, 10 and freq 50, it returns the fourth slot, after both 50s. Freq 95
    // returns the first slot.
    return std::upper_bound(first, last, freq,
                            [](std::uint32_t f, const LexiconWord& c) { return f > c.freq; });
}

// Pre-order in key order; on equal freq the first found stays.
void best_reading(const TrieNode& node, std::string_view text, const LexiconWord*& best) {
    for (const LexiconWord& c : node.words) {
        if (c.text == text && (best == nullptr || c.freq > best->freq)) best = &c;
    }
    // The whole trie is walked. Only find_pinyin calls this, and only when the text table holds no
    // reading.
    for (const TrieNode& child : node.children) best_reading(child, text, best);
}

// Any decimal number, signed or not, of any length: only whether it is zero matters.
std::optional<bool> parse_flag(std::string_view field) {
    // "+0" and "-000" give false; "2" and "-1" give true; "", "+" and "1.0" give no value, so the
    // caller falls back to the primary-reading table.
    if (field.starts_with('+') || field.starts_with('-')) field.remove_prefix(1);
    if (field.empty()) return std::nullopt;
    bool non_zero = false;
    for (char c : field) {
        if (c < '0' || c > '9') return std::nullopt;
        non_zero = non_zero || c != '0';
    }
    return non_zero;
}

// A memo key: a letter naming the lookup, then each argument with its length before it, so that
// two argument lists never share a key. Written into a buffer reused from one lookup to the next.
class MemoKey {
  public:
    MemoKey(std::string& buffer, char lookup) : key_(buffer) {
        // The shared buffer is cleared, so a second key started before the first is used would
        // overwrite it.
        key_.clear();
        key_.push_back(lookup);
    }
    MemoKey& add(std::size_t number) {
        // Most numbers are the lengths of syllables: one byte.
        if (number < 0xFF) {
            key_.push_back(static_cast<char>(number));
        } else {
            key_.push_back('\xFF');
            key_.append(reinterpret_cast<const char*>(&number), sizeof number);
        }
        return *this;
    }
    MemoKey& add(std::string_view part) {
        // Example: the single-character lookup of "shi" becomes 's', 3, "shi". The length prefix
        // keeps ("ab", "c") and ("a", "bc") apart.
        add(part.size());
        key_.append(part);
        return *this;
    }
    MemoKey& add(std::span<const std::string_view> parts) {
        // The count comes first, so an empty list and a list holding one empty part give different
        // keys.
        add(parts.size());
        for (std::string_view part : parts) add(part);
        return *this;
    }
    const std::string& str() const { return key_; }

  private:
    std::string& key_;
};

}  // namespace

std::size_t LookupMemo::KeyHash::operator()(const std::string& key) const {
    // XXH3 runs over every byte of the key, the embedded lengths included.
    return static_cast<std::size_t>(XXH3_64bits(key.data(), key.size()));
}

const TrieNode* LookupMemo::child(const TrieNode& parent, std::string_view key) {
    // Child lookups are cached by parent address and packed key. A miss is cached too, as nullptr,
    // so a repeated unknown syllable costs one probe.
    const auto find = [&]() -> const TrieNode* {
        const auto found = child_exact(parent, key);
        return found.empty() ? nullptr : &found.front();
    };
    // The key's length, then its bytes: syllables fit, longer keys are searched every time.
    if (key.size() > 7) return find();
    // The length and up to seven key bytes are packed into one 64-bit value, which forms the
    // second half of the cache key.
    std::uint64_t packed = key.size();
    std::memcpy(reinterpret_cast<char*>(&packed) + 1, key.data(), key.size());
    const auto from = reinterpret_cast<std::uint64_t>(&parent);
    if (const TrieNode* const* known = children_.find(from, packed)) return *known;
    const TrieNode* found = find();
    make_room(0);
    children_.put(from, packed, found);
    return found;
}

std::vector<Candidate> to_candidates(const WordRefs& words) {
    std::vector<Candidate> out;
    out.reserve(words.size());
    // Each referenced word is copied out as a Candidate, in the same order.
    for (const LexiconWord* c : words) out.push_back(c->candidate());
    return out;
}

void EdgeKey::set_far(ArenaText stored) {
    // The tag kFar goes in the top byte. Big-endian hosts byte-swap the value, so bytes_ holds it
    // in little-endian order on every host, with the tag in the last byte.
    auto value = reinterpret_cast<std::uint64_t>(stored.data());
    value |= std::uint64_t{kFar} << 56;
    if constexpr (std::endian::native == std::endian::big) value = __builtin_bswap64(value);
    std::memcpy(bytes_, &value, sizeof value);
}

// Children are sorted by key, so an exact key is a binary search and the keys sharing a prefix
// form one contiguous run.
std::uint64_t order_prefix(std::string_view key) {
    // The first seven bytes are placed high byte first, and the lowest byte stays 0, so comparing
    // two values as integers orders them like their leading bytes. "sh" packs to
    // 0x7368000000000000, which is below 0x7368690000000000 for "shi". Keys that tie here need the
    // full comparison.
    std::uint64_t value = 0;
    const std::size_t n = std::min<std::size_t>(key.size(), 7);
    for (std::size_t i = 0; i < n; ++i) {
        value |= std::uint64_t{static_cast<unsigned char>(key[i])} << (56 - 8 * i);
    }
    return value;
}

std::span<const TrieNode> child_exact(const TrieNode& node, std::string_view key) {
    // The key's prefix is packed once. Each step compares the child's stored prefix and reads the
    // full bytes only on a tie. The result is a span of one node, or empty when no child has
    // exactly this key.
    const std::uint64_t key_prefix = order_prefix(key);
    auto it = std::lower_bound(node.children.begin(), node.children.end(), key,
                               [&](const TrieNode& n, std::string_view k) {
                                   const std::uint64_t n_prefix = n.key.order_prefix();
                                   if (n_prefix != key_prefix) return n_prefix < key_prefix;
                                   return compare_bytes(n.key.view(), k) < 0;
                               });
    if (it == node.children.end() || it->key.view() != key) return {};
    return {&*it, 1};
}

std::span<const TrieNode> children_with_prefix(const TrieNode& node, std::string_view prefix) {
    // lower_bound finds the first child not below the prefix. Keys sharing the prefix sort
    // together from there, so partition_point ends the run at the first key that does not start
    // with it. An empty prefix spans all children.
    auto first = std::lower_bound(
        node.children.begin(), node.children.end(), prefix,
        [](const TrieNode& n, std::string_view p) { return compare_bytes(n.key.view(), p) < 0; });
    auto last = std::partition_point(first, node.children.end(), [&](const TrieNode& n) {
        return n.key.view().starts_with(prefix);
    });
    return {first, last};
}

std::vector<std::string_view> split_syllables(std::string_view reading) {
    return split_unicode_space(reading);
}

void freq_sort(std::vector<Candidate>& list) {
    // This is the Candidate counterpart of the pointer sort: stable, with descending freq.
    std::stable_sort(list.begin(), list.end(),
                     [](const Candidate& a, const Candidate& b) { return a.freq > b.freq; });
}

void dedup_neighbours(std::vector<Candidate>& list) {
    auto end = std::unique(list.begin(), list.end(),
                           [](const Candidate& a, const Candidate& b) { return a.text == b.text; });
    list.erase(end, list.end());
}

void TrieBlocks::reserve(std::size_t nodes, std::size_t words) {
    // Both arrays are replaced and the cursors reset, so nodes and words handed out before are
    // freed along with the old arrays.
    nodes_ = std::make_unique<TrieNode[]>(nodes);
    words_ = std::make_unique<LexiconWord[]>(words);
    node_count_ = nodes;
    word_count_ = words;
    next_node_ = 0;
    next_word_ = 0;
}

TrieNode* TrieBlocks::take_nodes(std::size_t count) {
    // The test compares against what remains, so it cannot overflow. A request larger than what
    // remains returns nullptr and takes nothing.
    if (count > node_count_ - next_node_) return nullptr;
    next_node_ += count;
    return nodes_.get() + (next_node_ - count);
}

LexiconWord* TrieBlocks::take_words(std::size_t count) {
    if (count > word_count_ - next_word_) return nullptr;
    next_word_ += count;
    return words_.get() + (next_word_ - count);
}

ArenaText Dict::intern(std::string_view text) {
    // The arena is created on first use and shared through a shared_ptr. The returned ArenaText
    // points into it.
    if (!arena_) arena_ = std::make_shared<StringArena>();
    return arena_->add(text);
}

void Dict::note_leads(std::string_view text) {
    // This is called only for a text just added to texts_. When there is no room, the leads are
    // regrown to twice the text count and refilled from the table, which already contains the new
    // text, so it is not added a second time.
    if (leads_.has_room_for(texts_.size())) {
        leads_.add(text);
        return;
    }
    make_room_for_leads(2 * texts_.size());
}

void Dict::make_room_for_leads(std::size_t texts) {
    // When the room is missing, every entry of texts_ is added again after the resize.
    if (leads_.has_room_for(texts)) return;
    leads_.resize(texts);
    texts_.for_each([&](const LexiconTextTable::Entry& entry) { leads_.add(entry.text()); });
}

void Dict::insert(std::string_view pinyin, std::string_view text, std::uint32_t freq,
                  bool is_primary) {
    // The memo is cleared and the version bumped before any change, including on the early return
    // below. Frequencies above kMaxFreq are stored as kMaxFreq.
    memo_.clear();
    version_.bump();
    freq = std::min(freq, kMaxFreq);
    const auto syllables = split_syllables(pinyin);
    // A reading with no syllables enters nothing, not even the text table.
    if (syllables.empty()) return;

    // One copy of each text; a new one is entered at 0, so an insertion at freq 0 sets no reading.
    const std::size_t texts_before = texts_.size();
    LexiconTextTable::Entry& known = texts_.find_or_add(text, [&] { return intern(text); });
    // A change in size means find_or_add created the entry, so only new texts are noted.
    if (texts_.size() != texts_before) note_leads(text);
    const ArenaText stored_text = known.stored_text();

    TrieNode* node = &root_;
    for (std::string_view s : syllables) {
        // One child per syllable is found or created, and each node's children stay sorted by key
        // so the binary searches of the queries hold. The syllables are used exactly as given, not
        // normalised.
        auto it = std::lower_bound(
            node->children.begin(), node->children.end(), s,
            [](const TrieNode& n, std::string_view k) { return n.key.view() < k; });
        if (it == node->children.end() || it->key.view() != s) {
            const EdgeKey key(s, [&] { return intern(s); });
            it = node->children.insert(it, TrieNode{key, {}, {}});
        }
        node = &*it;
    }
    // The list stays freq-sorted by placing each change where a stable sort would put it, so a
    // large load never re-sorts a node's list. Its words mostly share one reading, kept once.
    auto& list = node->words;
    ArenaText stored_pinyin;
    auto same = list.end();
    // A word with the same reading lends its interned copy. If its text matches too, it is the
    // word to update.
    for (auto it = list.begin(); it != list.end(); ++it) {
        if (it->pinyin != pinyin) continue;
        stored_pinyin = it->pinyin;
        if (it->text == text) {
            same = it;
            break;
        }
    }
    if (stored_pinyin.empty()) stored_pinyin = intern(pinyin);
    // An existing word keeps the higher freq and becomes primary if any insertion said so. A
    // raised freq rotates it forward: with freqs 90, 50, 20, raising the 20 to 60 moves it between
    // 90 and 50.
    if (same != list.end()) {
        same->is_primary = same->is_primary || is_primary;
        if (freq > same->freq) {
            same->freq = freq;
            std::rotate(freq_position(list.begin(), same, freq), same, same + 1);
        }
    } else {
        list.insert(freq_position(list.begin(), list.end(), freq),
                    LexiconWord{stored_text, stored_pinyin, freq, is_primary});
    }

    // One-syllable, one-character words are also filed under the syllable as typed. That list is
    // unsorted and keeps, per text, the highest freq and the primary flag.
    if (syllables.size() == 1 && utf8::char_count(text) == 1) {
        auto entry = std::find_if(single_chars_.begin(), single_chars_.end(),
                                  [&](const auto& e) { return e.first == syllables[0]; });
        if (entry == single_chars_.end()) {
            entry = single_chars_.emplace(single_chars_.end(), std::string(syllables[0]), Words{});
        }
        auto& chars = entry->second;
        auto known = std::find_if(chars.begin(), chars.end(),
                                  [&](const LexiconWord& c) { return c.text == text; });
        if (known != chars.end()) {
            known->freq = std::max(known->freq, freq);
            known->is_primary = known->is_primary || is_primary;
        } else {
            chars.push_back(LexiconWord{stored_text, stored_pinyin, freq, is_primary});
        }
    }

    // The table keeps the highest freq and its reading, and every other reading goes to
    // more_readings_. Example: a text under "a" at 10, then under "b" at 30, ends with "b" at 30
    // and "a" in more_readings_. A new text inserted at 0 keeps an empty reading and has its
    // reading only in more_readings_.
    std::string_view other = stored_pinyin;
    if (freq > known.freq) {
        known.freq = freq;
        other = known.reading();
        known.set_reading(stored_pinyin);
    }
    if (!other.empty() && other != known.reading()) {
        auto& more = more_readings_[stored_text];
        if (std::find(more.begin(), more.end(), other) == more.end()) more.push_back(other);
    }
}

std::span<const LexiconWord> Dict::words_at(std::span<const std::string_view> syllables) const {
    // Each syllable is normalised before its step. words_spelled below uses the syllables exactly
    // as given.
    const TrieNode* node = follow(syllables, true);
    if (node == nullptr) return {};
    return node->words;
}

std::span<const LexiconWord> Dict::words_spelled(
    std::span<const std::string_view> syllables) const {
    const TrieNode* node = follow(syllables, false);
    if (node == nullptr) return {};
    return node->words;
}

const TrieNode* Dict::follow(std::span<const std::string_view> syllables, bool normalise) const {
    // Each step goes through memo_. A missing child ends the walk with nullptr, and an empty
    // syllable list returns the root.
    const TrieNode* node = &root_;
    for (std::string_view s : syllables) {
        node = memo_.child(*node, normalise ? normalize_syllable(s) : s);
        if (node == nullptr) return nullptr;
    }
    return node;
}

const TrieNode* Dict::child(const TrieNode& node, std::string_view syllable) const {
    return memo_.child(node, normalize_syllable(syllable));
}

std::vector<Candidate> Dict::query(const std::vector<std::string_view>& syllables) const {
    // The node's words are copied as they stand: descending freq, with no limit and no merging of
    // equal texts.
    const auto words = words_at(syllables);
    std::vector<Candidate> out;
    out.reserve(words.size());
    for (const LexiconWord& w : words) out.push_back(w.candidate());
    return out;
}

std::vector<Candidate> Dict::query_tokens(const std::vector<Token>& tokens,
                                          std::size_t max_chars) const {
    return to_candidates(match_tokens(tokens, max_chars));
}

WordRefs Dict::match_tokens(const std::vector<Token>& tokens, std::size_t max_chars) const {
    // The key covers max_chars, the token count, and each token's kind and text, so a cached list
    // is reused only for an identical call.
    MemoKey key(memo_key_, 't');
    key.add(max_chars).add(tokens.size());
    for (const Token& t : tokens) key.add(static_cast<std::size_t>(t.kind)).add(t.text);
    return memo_.words(key.str(), [&] { return compute_match_tokens(tokens, max_chars); });
}

WordRefs Dict::compute_match_tokens(const std::vector<Token>& tokens, std::size_t max_chars) const {
    const std::size_t n = tokens.size();
    // A syllable token follows the one child with the normalised key. Any other token kind follows
    // every child whose key starts with the token's text.
    auto match = [&](const TrieNode& node, std::size_t pos) {
        const Token& t = tokens[pos];
        if (t.kind != Token::Kind::Syllable) return children_with_prefix(node, t.text);
        const TrieNode* next = child(node, t.text);
        return next == nullptr ? std::span<const TrieNode>() : std::span<const TrieNode>(next, 1);
    };
    // With no tokens, all_of is true and the root is already the end node, so the whole lexicon is
    // collected up to kCollectLimit.
    const bool all_initials = std::all_of(tokens.begin(), tokens.end(), [](const Token& t) {
        return t.kind == Token::Kind::Initial;
    });

    // Words spelled by all the tokens, then those spelled by a prefix of them; one walk finds both.
    const bool with_prefixes = !all_initials && n >= 2;
    Refs out, prefix_words;
    walk(root_, n, match, [&](const TrieNode& node, std::size_t pos) {
        // When every token is an initial, each end node contributes itself and everything below
        // it. Otherwise it contributes only its multi-character words. Nodes after the first token
        // and before the end add their multi-character words behind the full matches.
        if (pos == n) {
            if (all_initials) {
                collect(node, out);
            } else {
                append_multi_char(node, out);
            }
        } else if (with_prefixes && pos >= 1) {
            append_multi_char(node, prefix_words);
        }
    });
    out.insert(out.end(), prefix_words.begin(), prefix_words.end());
    return order_token_matches(out, n, max_chars);
}

WordRefs Dict::abbreviation_heads(std::span<const Token> tokens, std::size_t limit) const {
    MemoKey key(memo_key_, 'h');
    key.add(limit).add(tokens.size());
    for (const Token& t : tokens) key.add(static_cast<std::size_t>(t.kind)).add(t.text);
    return memo_.words(key.str(), [&] { return compute_abbreviation_heads(tokens, limit); });
}

WordRefs Dict::compute_abbreviation_heads(std::span<const Token> tokens, std::size_t limit) const {
    // A run of initials fans out over every syllable they start, and the words of deeper runs are
    // few: past this many nodes the rest is not followed.
    constexpr std::size_t kFrontierLimit = 1024;
    // The walk is breadth-first, one token per level. Children beyond kFrontierLimit on a level
    // are dropped in the order reached, and an empty level ends with no words.
    std::vector<const TrieNode*> frontier{&root_};
    std::vector<const TrieNode*> next;
    for (const Token& t : tokens) {
        next.clear();
        for (const TrieNode* node : frontier) {
            const auto children = t.kind == Token::Kind::Syllable
                                      ? child_exact(*node, normalize_syllable(t.text))
                                      : children_with_prefix(*node, t.text);
            for (const TrieNode& c : children) {
                if (next.size() < kFrontierLimit) next.push_back(&c);
            }
        }
        frontier.swap(next);
        if (frontier.empty()) return {};
    }
    WordRefs heads;
    for (const TrieNode* node : frontier) {
        // Each node's words are in descending frequency: only its head can make the cut.
        const std::size_t take = std::min(node->words.size(), limit);
        for (std::size_t k = 0; k < take; ++k) heads.push_back(&node->words[k]);
    }
    if (heads.size() > limit) {
        // nth_element keeps the `limit` highest freqs but leaves them unordered. With at most
        // `limit` heads they stay in frontier order, so the result is never sorted by freq.
        std::nth_element(
            heads.begin(), heads.begin() + static_cast<std::ptrdiff_t>(limit), heads.end(),
            [](const LexiconWord* a, const LexiconWord* b) { return a->freq > b->freq; });
        heads.resize(limit);
    }
    return heads;
}

std::vector<Candidate> Dict::query_jianpin(std::string_view letters) const {
    // Each character of `letters` follows children whose key starts with it, and every node
    // reached after the last character adds its whole subtree. The result is not memoised and is
    // limited only by collect.
    const auto chars = split_chars(letters);
    Refs out;
    walk(
        root_, chars.size(),
        [&](const TrieNode& node, std::size_t pos) {
            return children_with_prefix(node, chars[pos]);
        },
        [&](const TrieNode& node, std::size_t pos) {
            if (pos == chars.size()) collect(node, out);
        });
    sort_by_freq_unique(out);
    return to_candidates(out);
}

std::vector<Candidate> Dict::query_mixed(const std::vector<std::string_view>& syllables,
                                         std::string_view letters) const {
    return to_candidates(mixed_words(syllables, letters));
}

WordRefs Dict::mixed_words(const std::vector<std::string_view>& syllables,
                           std::string_view letters) const {
    MemoKey key(memo_key_, 'm');
    key.add(syllables).add(letters);
    return memo_.words(key.str(), [&] { return compute_mixed_words(syllables, letters); });
}

WordRefs Dict::compute_mixed_words(const std::vector<std::string_view>& syllables,
                                   std::string_view letters) const {
    // Empty letters give nothing. The syllables are followed as spelled; then each letter matches
    // children by prefix, and only words at exactly that depth count, not their subtrees.
    if (letters.empty()) return {};
    const TrieNode* start = follow(syllables, false);
    if (start == nullptr) return {};
    const auto chars = split_chars(letters);
    Refs out;
    walk(
        *start, chars.size(),
        [&](const TrieNode& node, std::size_t pos) {
            return children_with_prefix(node, chars[pos]);
        },
        [&](const TrieNode& node, std::size_t pos) {
            if (pos == chars.size()) append_all(node.words, out);
        });
    return finish(out, kMixedLimit);
}

std::vector<Candidate> Dict::query_prefix_filtered(const std::vector<std::string_view>& syllables,
                                                   std::string_view partial) const {
    return to_candidates(prefix_filtered_words(syllables, partial));
}

WordRefs Dict::prefix_filtered_words(const std::vector<std::string_view>& syllables,
                                     std::string_view partial) const {
    MemoKey key(memo_key_, 'p');
    key.add(syllables).add(partial);
    return memo_.words(key.str(),
                       [&] { return compute_prefix_filtered_words(syllables, partial); });
}

WordRefs Dict::compute_prefix_filtered_words(const std::vector<std::string_view>& syllables,
                                             std::string_view partial) const {
    // The syllables are normalised, and the partial last syllable selects the children whose key
    // starts with it: "zh" spans "zhang" and "zhong". Only words at those children are taken, not
    // those deeper down, and an empty partial takes every child.
    const TrieNode* node = follow(syllables, true);
    if (node == nullptr) return {};
    Refs out;
    for (const TrieNode& child : children_with_prefix(*node, partial)) {
        append_all(child.words, out);
    }
    return finish(out, Dict::kPrefixFilteredLimit);
}

std::vector<Candidate> Dict::query_single_chars(std::string_view syllable) const {
    return to_candidates(single_char_words(syllable));
}

WordRefs Dict::single_char_words(std::string_view syllable) const {
    MemoKey key(memo_key_, 's');
    key.add(syllable);
    return memo_.words(key.str(), [&] { return compute_single_char_words(syllable); });
}

WordRefs Dict::compute_single_char_words(std::string_view syllable) const {
    // Keys are compared with the normalised syllable. Equal keys form the exact group, and longer
    // keys beginning with it form a second group, sorted and capped on its own. The exact group
    // comes first whatever the freqs, and the final merge can only join a text that ends one group
    // and starts the next.
    const std::string_view s = normalize_syllable(syllable);
    Refs exact;
    Refs longer;
    for (const auto& [key, list] : single_chars_) {
        if (key == s) {
            append_all(list, exact);
        } else if (key.size() > s.size() && key.starts_with(s)) {
            append_all(list, longer);
        }
    }
    sort_by_freq_unique(exact);
    sort_by_freq_unique(longer);
    if (longer.size() > kSingleCharPrefixLimit) longer.resize(kSingleCharPrefixLimit);
    exact.insert(exact.end(), longer.begin(), longer.end());
    dedup_neighbours(exact);
    return exact;
}

std::vector<Candidate> Dict::query_single_char_by_initial(std::string_view letter) const {
    MemoKey key(memo_key_, 'i');
    key.add(letter);
    return to_candidates(memo_.words(key.str(), [&] {
        // `letter` is compared unnormalised with the keys, which are the syllables as inserted.
        Refs out;
        for (const auto& [syllable, list] : single_chars_) {
            if (syllable.starts_with(letter)) append_all(list, out);
        }
        return finish(out, Dict::kSingleCharInitialLimit);
    }));
}

void Dict::remove_by_text(std::string_view text) {
    memo_.clear();
    version_.bump();
    // Every text in the trie has an entry, and its readings lead to every node that holds it.
    LexiconTextTable::Entry* const info = texts_.find(text);
    if (info == nullptr) return;
    // The table's reading plus more_readings_ cover every reading the text was inserted under.
    std::vector<std::string_view> readings;
    if (!info->reading().empty()) readings.push_back(info->reading());
    if (auto more = more_readings_.find(text); more != more_readings_.end()) {
        readings.insert(readings.end(), more->second.begin(), more->second.end());
        more_readings_.erase(more);
    }
    const auto held = [&](const LexiconWord& c) { return c.text == text; };
    for (std::string_view reading : readings) {
        const auto syllables = split_syllables(reading);
        TrieNode* node = &root_;
        // Paths are followed with unnormalised syllables, matching how insert built them. A path
        // that no longer exists is skipped, and emptied nodes are not pruned.
        for (std::string_view s : syllables) {
            auto next = child_exact(*node, s);
            if (next.empty()) {
                node = nullptr;
                break;
            }
            node = const_cast<TrieNode*>(next.data());
        }
        if (node != nullptr) node->words.erase_if(held);
        // Only a one-syllable reading can have filed the text in single_chars_.
        if (syllables.size() != 1) continue;
        for (auto& [key, chars] : single_chars_) {
            if (key == syllables[0]) std::erase_if(chars, held);
        }
    }
    // The table entry goes last, after every node and single-character list has dropped the text.
    texts_.erase(*info);
}

std::optional<std::string> Dict::find_pinyin(std::string_view text) const {
    // Every text in the trie has an entry, so an unknown text needs no walk; only one inserted at
    // freq 0 has an entry without a reading.
    const LexiconTextTable::Entry* const info = texts_.find(text);
    if (info == nullptr) return std::nullopt;
    if (!info->reading().empty()) return std::string(info->reading());
    const LexiconWord* best = nullptr;
    best_reading(root_, text, best);
    if (best == nullptr) return std::nullopt;
    return std::string(best->pinyin);
}

std::optional<std::uint32_t> Dict::find_freq(std::string_view pinyin, std::string_view text) const {
    const TrieNode* node = follow(split_syllables(pinyin), true);
    if (node == nullptr) return std::nullopt;
    // A node's list is in descending freq, so the first match is the highest freq this text has at
    // that reading.
    for (const LexiconWord& c : node->words) {
        if (c.text == text) return c.freq;
    }
    return std::nullopt;
}

std::optional<std::uint32_t> Dict::long_word_freq(std::string_view text) const {
    // The table's freq only rises in insert, so it is the highest freq given for the text, or 0 if
    // it was only inserted at 0.
    if (const LexiconTextTable::Entry* const info = texts_.find(text)) return info->freq;
    return std::nullopt;
}

void Dict::load_from_text(std::string_view text) {
    // Lines end at '\n' with an optional '\r', and their TAB-separated fields are reading, word,
    // freq and primary flag. Lines with fewer than two fields, blank ones included, are skipped.
    // Example: "di\t地\t500" is primary by the table, "de\t地\t500" is not, and "de\t地\t500\t1" is
    // primary by its flag.
    std::size_t line_start = 0;
    while (line_start < text.size()) {
        std::size_t line_end = text.find('\n', line_start);
        if (line_end == std::string_view::npos) line_end = text.size();
        std::string_view line = text.substr(line_start, line_end - line_start);
        line_start = line_end + 1;
        if (line.ends_with('\r')) line.remove_suffix(1);

        std::vector<std::string_view> fields;
        for (std::size_t pos = 0;;) {
            std::size_t tab = line.find('\t', pos);
            fields.push_back(line.substr(pos, tab == std::string_view::npos ? tab : tab - pos));
            if (tab == std::string_view::npos) break;
            pos = tab + 1;
        }
        if (fields.size() < 2) continue;

        const std::string_view reading = fields[0];
        const std::string_view word = fields[1];
        // A missing or unparsable freq becomes kDefaultLineFreq.
        const std::uint32_t freq =
            fields.size() > 2 ? parse_u32(fields[2]).value_or(kDefaultLineFreq) : kDefaultLineFreq;
        std::optional<bool> primary = fields.size() > 3 ? parse_flag(fields[3]) : std::nullopt;
        // A missing or unreadable flag is decided by the primary-reading table for the word's
        // first character.
        if (!primary) primary = is_primary_reading(utf8::first_char(word), reading);
        insert(reading, word, freq, *primary);
    }
}

}  // namespace tavo::core
