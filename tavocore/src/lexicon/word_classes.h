#pragma once
// Part-of-speech classes of words and how strongly one class leads to the next, read from the
// compiled-in class table (data/word_classes.txt).
#include <cstdint>
#include <string_view>
#include <vector>

#include "lexicon/text_table.h"

namespace tavo::core {

class WordClasses {
  public:
    // A class is a tag and a shape (one character or several): the two shapes of a tag lead to
    // and follow different words.
    using Class = std::uint16_t;
    static constexpr Class kStart = 0;  // before the first word

    // Parses the table's text; lines it does not understand are skipped. The words stay views
    // of `text`, which must outlive the table.
    explicit WordClasses(std::string_view text);

    // The compiled-in table, parsed once on first use.
    static const WordClasses& builtin();

    Class class_of(std::string_view word, std::size_t chars) const;
    // log P(next | prev) − log P(next) in nats; `unseen` for pairs the table does not hold.
    double link(Class prev, Class next, double unseen) const {
        if (links_.empty()) return unseen;  // a table without classes
        const float v = links_[static_cast<std::size_t>(prev) * classes_ + next];
        return v == kUnseen ? unseen : static_cast<double>(v);
    }
    std::size_t class_count() const { return classes_; }
    std::size_t word_count() const { return tags_.size(); }

  private:
    static constexpr float kUnseen = -1e30F;
    Class make(std::size_t tag, std::size_t shape) const {
        return static_cast<Class>(1 + tag * 2 + (shape > 1 ? 1 : 0));
    }

    std::size_t default_tag_ = 0;
    std::size_t classes_ = 1;
    std::vector<float> links_;
    // A hundred thousand words: views in one flat table, each word's tag in its `freq`.
    TextTable tags_;
};

// The class table text (tab-separated records), compiled in from data/word_classes.txt.
extern const std::string_view kWordClassesText;

}  // namespace tavo::core
