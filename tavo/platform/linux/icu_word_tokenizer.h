#pragma once
// Word boundaries from ICU's dictionary-based word break iterator for Simplified Chinese.
#include <memory>

#include "platform/word_tokenizer.h"

namespace tavo::fe {

class IcuWordTokenizer final : public WordTokenizer {
  public:
    IcuWordTokenizer();
    ~IcuWordTokenizer() override;
    // Invalid UTF-8 sequences come back as U+FFFD. When ICU could not make an iterator, the
    // whole text is one piece.
    std::vector<std::string> split(std::string_view text) const override;

  private:
    // Holds ICU's iterator, made once: building it loads the break dictionaries.
    struct Iterator;
    std::unique_ptr<Iterator> iterator_;
};

}  // namespace tavo::fe
