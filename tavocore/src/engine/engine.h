#pragma once
// The state behind one engine handle.
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/embedding.h"
#include "engine/input_mappings.h"
#include "engine/stored_learning.h"
#include "engine/user_words.h"
#include "lexicon/dict.h"
#include "lexicon/freq.h"
#include "lexicon/fuzzy.h"
#include "storage/storage.h"
#include "text/text_keys.h"

namespace tavo::core {

// The texts of the latest candidates shown, behind a borrow flag so that an accidental
// re-entrant use fails loudly instead of corrupting the list.
class LastShown {
  public:
    static constexpr std::size_t kCapacity = 20;

    void replace(std::vector<std::string> texts);
    std::vector<std::string> snapshot() const;

  private:
    struct Borrow;
    std::vector<std::string> texts_;
    mutable bool borrowed_ = false;
};

// Semantic-similarity bonuses by candidate text, filled by the embedding worker on its own thread
// and read by the scorer; shared by reference count so that it outlives either side.
struct EmbeddingCache {
    std::mutex mutex;
    std::unordered_map<std::string, std::uint64_t, TextHash, std::equal_to<>> scores;
};

// Most texts kept in `Engine::context`; older ones are dropped.
inline constexpr std::size_t kContextCapacity = 30;

// How much each recent commit weighs when the context steers ranking, newest first: 0.85^k, and
// none once that falls below 0.01 or the context is full (so at most the 29 newest count).
std::span<const double> context_weights();

struct ContextPairs;
class ContextBonuses;

struct Engine {
    static constexpr std::uint32_t kMaxCorrectionsLimit = 20;

    // In memory over the built-in lexicon.
    Engine();
    // In memory over `lexicon`, kept as the base lexicon too.
    explicit Engine(Dict lexicon);

    // Ranker
    std::optional<std::array<double, 7>> ranker_weights;

    // The SQLite store; absent in memory mode.
    std::optional<Storage> storage;
    // What the learned tables held when last read or written; a flush writes the difference.
    StoredLearning stored;

    // Lexicon: `dict` is queried. In memory mode `base_dict` holds the system words it is rebuilt
    // from; with a store they are read again from the store instead, so the large lexicon is
    // held once.
    Dict dict;
    std::optional<Dict> base_dict;

    // Previous-commit context, newest last.
    std::vector<std::string> context;
    // What the keystrokes read of the context's word pairs, kept while neither changes.
    mutable std::shared_ptr<const ContextPairs> context_pairs_cache;
    // What the context added to the texts scored since it last changed.
    mutable std::shared_ptr<ContextBonuses> context_bonuses;

    FreqModel freq_model;

    // User data
    UserWords user_words;
    std::set<std::string, TextLess> blacklist;
    InputMappings input_mappings;
    // typed input → (phrase, weight): learned phrases offered while the input is typed
    std::unordered_map<std::string, std::vector<std::pair<std::string, std::uint32_t>>, TextHash,
                       std::equal_to<>>
        phrase_mappings;

    // Sentence guesses from the statistical model instead of the one-sentence decoder.
    bool sentence_model = false;

    // Corrections
    std::uint32_t max_corrections = 5;
    bool keyboard_correction_enabled = true;
    bool phonetic_correction_enabled = true;
    bool smart_correction_enabled = true;

    // Learning settings
    bool input_mapping_enabled = true;
    std::uint32_t auto_solidify_threshold = 0;
    std::int32_t bigram_cap = 8;

    FuzzyConfig fuzzy;

    // Embedding worker. Members are destroyed in reverse order: the sender first, which closes the
    // channel, then the worker, which finishes the requests still queued before it is joined.
    EmbeddingCallback embedding_callback = nullptr;
    std::jthread embedding_worker;
    std::optional<EmbeddingSender> embedding_sender;
    std::shared_ptr<EmbeddingCache> embedding_cache = std::make_shared<EmbeddingCache>();

    // Learned counts, pairs or readings changed since the last flush (user words and input
    // mappings keep their own account).
    bool dirty = false;

    LastShown last_shown;
};

}  // namespace tavo::core
