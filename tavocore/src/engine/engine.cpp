/*
 * Implements the borrow-flag guard behind LastShown, the table of context weights and the Engine
 * constructors. Each LastShown access holds a Borrow for its duration, so a nested access throws
 * instead of touching the list mid-change.
 */
#include "engine/engine.h"

#include <cmath>
#include <stdexcept>

#include "lexicon/builtin_lexicon.h"

namespace tavo::core {

// Sets the flag for its lifetime and throws std::logic_error when the flag is already set. The
// destructor clears it, even when an exception unwinds.
struct LastShown::Borrow {
    explicit Borrow(bool& flag) : flag_(flag) {
        if (flag_) throw std::logic_error("last-shown candidates already borrowed");
        flag_ = true;
    }
    ~Borrow() { flag_ = false; }
    Borrow(const Borrow&) = delete;
    Borrow& operator=(const Borrow&) = delete;

  private:
    bool& flag_;
};

void LastShown::replace(std::vector<std::string> texts) {
    Borrow borrow(borrowed_);
    // Only the first 20 texts are kept.
    if (texts.size() > kCapacity) texts.resize(kCapacity);
    texts_ = std::move(texts);
}

std::vector<std::string> LastShown::snapshot() const {
    Borrow borrow(borrowed_);
    return texts_;
}

std::span<const double> context_weights() {
    // Computed once, on first call. 0.85^28 ≈ 0.0106 stays, and 0.85^29 ≈ 0.0090 stops the loop,
    // leaving 29 weights.
    static const std::vector<double> weights = [] {
        constexpr double kDecay = 0.85;
        constexpr double kMinWeight = 0.01;
        std::vector<double> out;
        for (std::size_t k = 0; k < kContextCapacity; ++k) {
            const double weight = std::pow(kDecay, static_cast<double>(k));
            if (weight < kMinWeight) break;
            out.push_back(weight);
        }
        return out;
    }();
    return weights;
}

namespace {

Dict builtin_lexicon() {
    Dict lexicon;
    lexicon.load_from_text(kBuiltinLexicon);
    return lexicon;
}

}  // namespace

Engine::Engine() : Engine(builtin_lexicon()) {}

// `dict` is declared before `base_dict`, so it copies `lexicon` before the move; reordering those
// members would leave `dict` copying a moved-from Dict.
Engine::Engine(Dict lexicon) : dict(lexicon), base_dict(std::move(lexicon)) {}

}  // namespace tavo::core
