#pragma once
// Cuts committed Chinese text into words and teaches the engine which word follows which.
#include <string>
#include <string_view>
#include <vector>

#include "platform/word_tokenizer.h"
#include "tavocore.h"

namespace tavo::fe {

// Main thread only; the word tokenizer must outlive it.
class Tokenizer {
  public:
    explicit Tokenizer(const WordTokenizer& words) : words_(words) {}

    // The words of `text` that hold at least one CJK unified ideograph (U+4E00..U+9FFF), in
    // order; punctuation, Latin and digits drop out.
    std::vector<std::string> segmentChinese(std::string_view text) const;
    // Adds `weight` to the pair count of every two neighbouring words of `text`. Nothing without
    // an engine or with fewer than two words.
    void recordBigrams(std::string_view text, TavoEngine* engine, int weight) const;

  private:
    const WordTokenizer& words_;
};

}  // namespace tavo::fe
