#include "lexicon/lexicon_image.h"

#include <xxhash.h>

#include <cstring>
#include <memory>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

namespace tavo::core {
namespace {

// Layout, every number a little-endian u32 unless said:
//   header:  magic (8 bytes), format, flags (bit 0: scrambled), rows (u64), checksum (u64, the
//            XXH3 of the body), body size (u64)
//   body:    sizes: string bytes, nodes, trie words, single-character syllables, their words,
//   texts,
//            texts with more readings, those readings
//            strings (the bytes every text below is an offset and length into; each text's
//            bytes follow its size as ArenaText lays it out, and an empty one is 0, 0)
//            nodes in pre-order from the root: key, word count, child count
//            trie words in node order: text, pinyin, freq, primary
//            single-character syllables in their order: key, word count; then their words
//            texts: text, freq, reading
//            texts with more readings: text, reading count; then the readings
constexpr char kMagic[8] = {'T', 'A', 'V', 'O', 'L', 'E', 'X', '\0'};
constexpr std::size_t kHeaderSize = 8 + 4 + 4 + 8 + 8 + 8;
constexpr std::size_t kSizesSize = 8 * 4;
constexpr std::size_t kNodeSize = 4 * 4;
constexpr std::size_t kWordSize = 6 * 4;
constexpr std::size_t kSyllableSize = 3 * 4;
constexpr std::size_t kTextSize = 5 * 4;
constexpr std::size_t kMoreSize = 3 * 4;
constexpr std::size_t kReadingSize = 2 * 4;

// Only against damage, so the fastest good hash: the body is megabytes, read at every open.
std::uint64_t checksum(std::string_view body) {
    return XXH3_64bits(body.data(), body.size());
}

class Writer {
  public:
    void u32(std::uint64_t value) {
        for (int i = 0; i < 4; ++i) out_ += static_cast<char>((value >> (8 * i)) & 0xff);
    }
    void u64(std::uint64_t value) {
        u32(value & 0xffffffffu);
        u32(value >> 32);
    }
    // A text as offset and length into the string bytes, each distinct text stored once, after
    // its size as the arena keeps it, so that the lexicon can use it where it is read.
    void text(std::string_view s) {
        if (s.empty()) {
            u32(0);
            u32(0);
            return;
        }
        auto [it, added] = offsets_.try_emplace(s, 0);
        if (added) {
            char head[6];
            strings_.append(head, ArenaText::write_size(s.size(), head));
            it->second = strings_.size();
            strings_.append(s);
        }
        u32(it->second);
        u32(s.size());
    }
    void word(const LexiconWord& w) {
        text(w.text);
        text(w.pinyin);
        u32(w.freq);
        u32(w.is_primary ? 1 : 0);
    }
    std::string take_records() { return std::exchange(out_, {}); }
    const std::string& strings() const { return strings_; }

  private:
    std::string out_;
    std::string strings_;
    std::unordered_map<std::string_view, std::size_t> offsets_;
};

class MemorySource : public ImageSource {
  public:
    explicit MemorySource(std::string_view bytes) : bytes_(bytes) {}
    std::uint64_t size() const override { return bytes_.size(); }
    bool next(char* out, std::size_t n) override {
        if (n > bytes_.size()) return false;
        std::memcpy(out, bytes_.data(), n);
        bytes_.remove_prefix(n);
        return true;
    }

  private:
    std::string_view bytes_;
};

}  // namespace

// Numbers and texts from a source, a buffer at a time, with the checksum of what was read past
// the header. Reads past the end give zeros and mark the reader failed, so the callers, which
// check every count against the sizes first, need not check each number.
class LexiconImage::Reader {
  public:
    explicit Reader(ImageSource& source) : source_(source), left_(source.size()) {
        XXH3_64bits_reset(hash_.get());
    }

    bool has(std::uint64_t n) const { return left() >= n; }
    std::uint64_t left() const { return left_ + (end_ - pos_); }
    bool failed() const { return failed_; }

    std::uint32_t u32() {
        // Millions of numbers per open: the buffer is refilled once per many thousand of them.
        if (end_ - pos_ < 4 && !fill(4)) return 0;
        std::uint32_t value = 0;
        for (int i = 0; i < 4; ++i) {
            value |= static_cast<std::uint32_t>(static_cast<unsigned char>(buffer_[pos_ + i]))
                     << (8 * i);
        }
        pos_ += 4;
        return value;
    }
    std::uint64_t u64() {
        const std::uint64_t low = u32();
        return low | (std::uint64_t{u32()} << 32);
    }
    // The next `n` bytes into `out`, straight from the source past what is buffered.
    bool bytes(char* out, std::uint64_t n) {
        if (!has(n)) return fail();
        const std::size_t buffered = std::min<std::uint64_t>(n, end_ - pos_);
        std::memcpy(out, buffer_.data() + pos_, buffered);
        pos_ += buffered;
        const std::uint64_t rest = n - buffered;
        if (rest == 0) return true;
        if (!source_.next(out + buffered, rest)) return fail();
        left_ -= rest;
        if (hashing_) XXH3_64bits_update(hash_.get(), out + buffered, rest);
        return true;
    }
    // From here on, what is read counts towards the checksum.
    void start_checksum() {
        hashing_ = true;
        XXH3_64bits_update(hash_.get(), buffer_.data() + pos_, end_ - pos_);
    }
    // The checksum of everything read since start_checksum, once the rest is read too.
    std::uint64_t checksum_of_all() {
        while (left_ > 0 && fill(std::min<std::uint64_t>(left_, kBuffer))) pos_ = end_;
        return XXH3_64bits_digest(hash_.get());
    }

  private:
    static constexpr std::size_t kBuffer = 64 * 1024;

    bool fail() {
        failed_ = true;
        return false;
    }
    // At least `n` (at most kBuffer) bytes buffered from pos_.
    [[gnu::noinline]] bool fill(std::size_t n) {
        if (end_ - pos_ >= n) return true;
        if (left() < n) return fail();
        std::memmove(buffer_.data(), buffer_.data() + pos_, end_ - pos_);
        end_ -= pos_;
        pos_ = 0;
        const std::size_t more = std::min<std::uint64_t>(kBuffer - end_, left_);
        if (!source_.next(buffer_.data() + end_, more)) return fail();
        if (hashing_) XXH3_64bits_update(hash_.get(), buffer_.data() + end_, more);
        end_ += more;
        left_ -= more;
        return true;
    }

    ImageSource& source_;
    std::uint64_t left_;  // still in the source
    std::vector<char> buffer_ = std::vector<char>(kBuffer);
    std::size_t pos_ = 0;
    std::size_t end_ = 0;
    std::unique_ptr<XXH3_state_t, decltype(&XXH3_freeState)> hash_{XXH3_createState(),
                                                                   &XXH3_freeState};
    bool hashing_ = false;
    bool failed_ = false;
};

// Reads the body into `dict`; false on anything inconsistent.
class LexiconImage::Builder {
  public:
    Builder(Reader& in, std::string_view strings, Dict& dict)
        : in_(in), strings_(strings), dict_(dict) {}

    bool text(ArenaText& out) {
        const std::uint32_t offset = in_.u32();
        const std::uint32_t size = in_.u32();
        const std::optional<ArenaText> found = ArenaText::in(strings_, offset, size);
        if (!found) return false;
        out = *found;
        return true;
    }
    bool text(std::string_view& out) {
        ArenaText found;
        if (!text(found)) return false;
        out = found;
        return true;
    }
    bool word(LexiconWord& w) {
        if (!text(w.text) || !text(w.pinyin)) return false;
        w.count_chars();
        w.freq = in_.u32();
        const std::uint32_t primary = in_.u32();
        if (primary > 1 || w.pinyin.empty()) return false;
        w.is_primary = primary == 1;
        return true;
    }
    // Words are kept freq-descending: insertions find their place by it.
    bool words(PackedArray<LexiconWord>& out) {
        for (std::size_t i = 0; i < out.size(); ++i) {
            if (!word(out[i])) return false;
            if (i > 0 && out[i].freq > out[i - 1].freq) return false;
        }
        return true;
    }
    // The node's key and room for its words and children, which come later.
    bool node(TrieNode& node) {
        ArenaText key;
        if (!text(key)) return false;
        node.key = EdgeKey(key, [&] { return key; });
        const std::uint32_t count = in_.u32();
        const std::uint32_t children = in_.u32();
        TrieNode* const child_nodes = dict_.blocks_.take_nodes(children);
        LexiconWord* const words = dict_.blocks_.take_words(count);
        if (child_nodes == nullptr || words == nullptr) return false;
        node.words = PackedArray<LexiconWord>::borrowing(words, count);
        node.children = TrieChildren::borrowing(child_nodes, children);
        return true;
    }

    // Pre-order with an explicit stack: an image cannot make the reader recurse deeply.
    bool trie(std::uint64_t nodes, std::uint64_t words) {
        if (nodes == 0) return false;
        // Every node but the root is some node's child: read as their parents hand them out.
        dict_.blocks_.reserve(nodes - 1, words);
        struct Frame {
            TrieNode* node;
            std::size_t next;  // the child read next
        };
        if (!node(dict_.root_)) return false;
        std::vector<Frame> stack{{&dict_.root_, 0}};
        while (!stack.empty()) {
            Frame& top = stack.back();
            TrieChildren& siblings = top.node->children;
            if (top.next == siblings.size()) {
                stack.pop_back();
                continue;
            }
            TrieNode& child = siblings[top.next++];
            if (!node(child)) return false;
            // Children are searched by key, so they must stay strictly ordered.
            if (child.key.view().empty() ||
                (top.next > 1 && !(siblings[top.next - 2].key.view() < child.key.view()))) {
                return false;
            }
            stack.push_back({&child, 0});
        }
        if (!dict_.blocks_.all_taken()) return false;
        // The words follow in the nodes' order, which a second walk repeats.
        std::vector<TrieNode*> walk{&dict_.root_};
        while (!walk.empty()) {
            TrieNode* next = walk.back();
            walk.pop_back();
            if (!this->words(next->words)) return false;
            for (std::size_t i = next->children.size(); i-- > 0;) {
                walk.push_back(&next->children[i]);
            }
        }
        return true;
    }

    bool single_chars(std::uint64_t syllables, std::uint64_t words) {
        std::vector<std::uint32_t> counts;
        for (std::uint64_t i = 0; i < syllables; ++i) {
            std::string_view key;
            if (!text(key) || key.empty()) return false;
            dict_.single_chars_.emplace_back(std::string(key), std::vector<LexiconWord>{});
            counts.push_back(in_.u32());
        }
        std::uint64_t budget = words;
        for (std::size_t i = 0; i < counts.size(); ++i) {
            auto& list = dict_.single_chars_[i].second;
            if (counts[i] > budget) return false;
            budget -= counts[i];
            list.resize(counts[i]);
            for (LexiconWord& w : list) {
                if (!word(w)) return false;
            }
        }
        return budget == 0;
    }

    bool texts(std::uint64_t count) {
        dict_.reserve(count);
        for (std::uint64_t i = 0; i < count; ++i) {
            ArenaText key;
            ArenaText reading;
            if (!text(key)) return false;
            const std::uint32_t freq = in_.u32();
            if (!text(reading) || !dict_.texts_.add(key, freq, reading)) return false;
            dict_.note_leads(key);
        }
        return true;
    }

    bool more_readings(std::uint64_t texts, std::uint64_t readings) {
        std::vector<std::pair<std::string_view, std::uint32_t>> counts;
        for (std::uint64_t i = 0; i < texts; ++i) {
            std::string_view key;
            if (!text(key)) return false;
            counts.emplace_back(key, in_.u32());
        }
        std::uint64_t budget = readings;
        for (const auto& [key, count] : counts) {
            if (count == 0 || count > budget || dict_.texts_.find(key) == nullptr) return false;
            budget -= count;
            auto [entry, added] = dict_.more_readings_.try_emplace(key);
            if (!added) return false;
            entry->second.resize(count);
            for (std::string_view& reading : entry->second) {
                if (!text(reading) || reading.empty()) return false;
            }
        }
        return budget == 0;
    }

  private:
    Reader& in_;
    std::string_view strings_;
    Dict& dict_;
};

// The trie's nodes in pre-order; their words are gathered in the same order.
class LexiconImage::Layout {
  public:
    static void write_trie(Writer& out, std::vector<const LexiconWord*>& words,
                           const TrieNode& root, std::uint64_t& nodes) {
        std::vector<const TrieNode*> stack{&root};
        while (!stack.empty()) {
            const TrieNode* node = stack.back();
            stack.pop_back();
            ++nodes;
            out.text(node->key.view());
            out.u32(node->words.size());
            out.u32(node->children.size());
            for (const LexiconWord& w : node->words) words.push_back(&w);
            for (std::size_t i = node->children.size(); i-- > 0;) {
                stack.push_back(&node->children[i]);
            }
        }
    }
};

std::string LexiconImage::write(const Dict& dict, const ImageStamp& stamp) {
    Writer out;
    std::vector<const LexiconWord*> trie_words;
    std::uint64_t nodes = 0;
    Layout::write_trie(out, trie_words, dict.root_, nodes);
    for (const LexiconWord* w : trie_words) out.word(*w);
    std::uint64_t single_char_words = 0;
    for (const auto& [key, list] : dict.single_chars_) {
        out.text(key);
        out.u32(list.size());
        single_char_words += list.size();
    }
    for (const auto& entry : dict.single_chars_) {
        for (const LexiconWord& w : entry.second) out.word(w);
    }
    dict.texts_.for_each([&](const LexiconTextTable::Entry& info) {
        out.text(info.text());
        out.u32(info.freq);
        out.text(info.reading());
    });
    std::uint64_t more_readings = 0;
    for (const auto& [text, readings] : dict.more_readings_) {
        out.text(text);
        out.u32(readings.size());
        more_readings += readings.size();
    }
    for (const auto& entry : dict.more_readings_) {
        for (std::string_view reading : entry.second) out.text(reading);
    }
    const std::string records = out.take_records();

    Writer sizes;
    sizes.u32(out.strings().size());
    sizes.u32(nodes);
    sizes.u32(trie_words.size());
    sizes.u32(dict.single_chars_.size());
    sizes.u32(single_char_words);
    sizes.u32(dict.texts_.size());
    sizes.u32(dict.more_readings_.size());
    sizes.u32(more_readings);
    const std::string body = sizes.take_records() + out.strings() + records;

    Writer header;
    header.u32(kFormat);
    header.u32(stamp.scrambled ? 1 : 0);
    header.u64(stamp.rows);
    header.u64(checksum(body));
    header.u64(body.size());
    return std::string(kMagic, sizeof kMagic) + header.take_records() + body;
}

bool LexiconImage::read_body(Reader& in, Dict& dict) {
    if (!in.has(kSizesSize)) return false;
    const std::uint64_t string_bytes = in.u32();
    const std::uint64_t nodes = in.u32();
    const std::uint64_t trie_words = in.u32();
    const std::uint64_t syllables = in.u32();
    const std::uint64_t single_char_words = in.u32();
    const std::uint64_t texts = in.u32();
    const std::uint64_t more_texts = in.u32();
    const std::uint64_t more_readings = in.u32();
    const std::uint64_t expected = string_bytes + nodes * kNodeSize + trie_words * kWordSize +
                                   syllables * kSyllableSize + single_char_words * kWordSize +
                                   texts * kTextSize + more_texts * kMoreSize +
                                   more_readings * kReadingSize;
    if (expected != in.left()) return false;

    // The strings go straight into the lexicon's own arena; the records are read a buffer at a
    // time.
    auto owned = std::make_unique_for_overwrite<char[]>(string_bytes);
    if (!in.bytes(owned.get(), string_bytes)) return false;
    const std::string_view strings = dict.arena_->adopt(std::move(owned), string_bytes);

    Builder body(in, strings, dict);
    return body.trie(nodes, trie_words) && body.single_chars(syllables, single_char_words) &&
           body.texts(texts) && body.more_readings(more_texts, more_readings);
}

std::optional<Dict> LexiconImage::read(std::string_view bytes, const ImageStamp& stamp,
                                       std::string& refusal) {
    MemorySource source(bytes);
    return read(source, stamp, refusal);
}

std::optional<Dict> LexiconImage::read(ImageSource& source, const ImageStamp& stamp,
                                       std::string& refusal) {
    Reader in(source);
    char magic[sizeof kMagic];
    if (!in.has(kHeaderSize) || !in.bytes(magic, sizeof magic) ||
        std::memcmp(magic, kMagic, sizeof kMagic) != 0) {
        refusal = "not a lexicon image";
        return std::nullopt;
    }
    if (in.u32() != kFormat) {
        refusal = "written by another version";
        return std::nullopt;
    }
    ImageStamp found;
    const std::uint32_t flags = in.u32();
    found.scrambled = (flags & 1) != 0;
    found.rows = in.u64();
    const std::uint64_t sum = in.u64();
    const std::uint64_t body_size = in.u64();
    if (found != stamp) {
        refusal = "built from other rows";
        return std::nullopt;
    }
    // The body is checked as it is read: a damaged one is refused at the end. Reading it first
    // is safe, as every count, offset and order is checked on the way.
    in.start_checksum();
    const bool sized = body_size == in.left();
    std::optional<Dict> dict;
    if (sized) {
        dict.emplace();
        if (!read_body(in, *dict)) dict.reset();
    }
    if (!sized || in.checksum_of_all() != sum || in.failed()) {
        refusal = "damaged (checksum)";
        return std::nullopt;
    }
    if (!dict) {
        refusal = "damaged (inconsistent contents)";
        return std::nullopt;
    }
    refusal.clear();
    return dict;
}

}  // namespace tavo::core
