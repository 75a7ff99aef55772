#include "engine/engine.h"

#include <stdexcept>

#include "builtin_lexicon.h"

namespace tavo::core {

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
    if (texts.size() > kCapacity) texts.resize(kCapacity);
    texts_ = std::move(texts);
}

std::vector<std::string> LastShown::snapshot() const {
    Borrow borrow(borrowed_);
    return texts_;
}

Engine::Engine() {
    base_dict.load_from_text(kBuiltinLexicon);
    dict = base_dict;
}

}  // namespace tavo::core
