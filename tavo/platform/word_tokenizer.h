#pragma once
// Cuts text into words, the platform's idea of them.
#include <string>
#include <string_view>
#include <vector>

namespace tavo::fe {

class WordTokenizer {
  public:
    virtual ~WordTokenizer() = default;
    // The pieces of the UTF-8 `text` between word boundaries, in order, including pieces that are
    // not words (spaces, punctuation); the empty list for the empty text. Main thread.
    virtual std::vector<std::string> split(std::string_view text) const = 0;
};

}  // namespace tavo::fe
