#pragma once
// Part-of-speech classes of words and how strongly one class leads to the next, read from the
// compiled-in class table (data/word_classes.txt).
#include <cstdint>
#include <string_view>
#include <vector>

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
    std::size_t word_count() const { return words_; }

  private:
    static constexpr float kUnseen = -1e30F;
    Class make(std::size_t tag, std::size_t shape) const {
        return static_cast<Class>(1 + tag * 2 + (shape > 1 ? 1 : 0));
    }

    // A named word: where its bytes are in the table's text, and its tag. A hundred thousand of
    // them are looked up on every keystroke, so each is 8 bytes in one flat table (open
    // addressing, linear probing), and only a slot whose size and hash bits match reads the text.
    struct Slot {
        std::uint32_t offset = 0;
        std::uint16_t check = 0;  // bits of the word's hash
        std::uint8_t size = 0;    // 0 marks a free slot
        std::uint8_t tag = 0;
    };
    static_assert(sizeof(Slot) == 8);

    // The slot of `word`, else the free slot where it would go.
    std::size_t slot_of(std::string_view word, std::uint64_t hash) const;
    // A word named twice keeps its first tag.
    void add(std::string_view word, std::size_t tag);

    std::string_view text_;
    std::size_t default_tag_ = 0;
    std::size_t classes_ = 1;
    std::vector<float> links_;
    std::vector<Slot> slots_;
    std::size_t words_ = 0;
};

// The class table text (tab-separated records), compiled in from data/word_classes.txt.
extern const std::string_view kWordClassesText;

}  // namespace tavo::core
