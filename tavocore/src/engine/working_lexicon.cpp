#include "engine/working_lexicon.h"

#include <algorithm>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "lexicon/builtin_lexicon.h"
#include "lexicon/char_freq.h"
#include "lexicon/lexicon_image.h"

namespace tavo::core {

namespace {

// The image as the database keeps it, read a piece at a time.
class StoredImage : public ImageSource {
  public:
    explicit StoredImage(sqlite::BlobReader& blob) : blob_(blob) {}
    std::uint64_t size() const override { return blob_.size(); }
    bool next(char* out, std::size_t n) override {
        if (!blob_.read(out, n, offset_).ok()) return false;
        offset_ += n;
        return true;
    }

  private:
    sqlite::BlobReader& blob_;
    std::uint64_t offset_ = 0;
};

Status build_system_trie(Storage& store, std::optional<Dict>& trie) {
    auto rows = store.tavodict_count();
    if (!rows.ok()) return rows.error();
    if (rows.value() == 0) {
        trie.emplace().load_from_text(kBuiltinLexicon);
        return {};
    }
    auto scrambled = store.is_scrambled();
    if (!scrambled.ok()) return scrambled.error();
    const ImageStamp stamp{static_cast<std::uint64_t>(rows.value()), scrambled.value()};

    // A read failure is no reason to fail: the rows are the source either way.
    (void)store.read_lexicon_image([&](sqlite::BlobReader& blob) {
        StoredImage image(blob);
        std::string refusal;
        trie = LexiconImage::read(image, stamp, refusal);
        if (!trie) std::cerr << "[lexicon] stored image not used (" << refusal << "); rebuilt\n";
    });
    if (trie) return {};

    Dict built;
    built.reserve(static_cast<std::size_t>(rows.value()));
    auto read = store.each_trie_row(
        [&](const TrieRow& row) { built.insert(row.pinyin, row.word, row.freq, row.is_primary); });
    if (!read.ok()) return read.error();
    trie = std::move(built);
    // Without it the next open builds again; a failed write, or rows changed by another
    // connection meanwhile, costs no more than that.
    return store.write_lexicon_image(LexiconImage::write(*trie, stamp));
}

}  // namespace

Result<Dict> load_system_trie(Storage& store) {
    std::optional<Dict> trie;
    // One transaction: the image kept is of the rows read.
    auto done = store.in_one_transaction([&] { return build_system_trie(store, trie); });
    if (trie) return std::move(*trie);
    return done.error();
}

Status rebuild_dict(Engine& engine) {
    if (engine.storage) {
        auto trie = load_system_trie(*engine.storage);
        if (!trie.ok()) return trie.error();
        engine.dict = std::move(trie.value());
    } else if (engine.base_dict) {
        engine.dict = *engine.base_dict;
    }
    // Sorted, so that words of equal frequency land in the same order on every rebuild.
    std::vector<std::pair<std::string_view, std::string_view>> words(
        engine.user_words.readings().begin(), engine.user_words.readings().end());
    std::sort(words.begin(), words.end());
    for (const auto& [text, reading] : words) {
        engine.dict.insert(reading, text, user_word_trie_freq(engine.dict, text, reading), true);
    }
    return {};
}

std::uint32_t user_word_trie_freq(const Dict& dict, std::string_view text,
                                  std::string_view reading) {
    if (auto freq = dict.find_freq(reading, text)) return *freq;
    return std::max<std::uint32_t>(compute_freq(text), 1);
}

}  // namespace tavo::core
