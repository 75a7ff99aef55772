/*
 * Splits UTF-8 text into word pieces with one ICU word break iterator that the constructor builds
 * and every split reuses. The text is converted to UTF-16, each pair of adjacent boundaries yields
 * one piece converted back to UTF-8, and the iterator is detached from the text before returning.
 */
#include "platform/linux/icu_word_tokenizer.h"

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

namespace tavo::fe {

struct IcuWordTokenizer::Iterator {
    std::unique_ptr<icu::BreakIterator> words;
};

IcuWordTokenizer::IcuWordTokenizer() {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> words(
        icu::BreakIterator::createWordInstance(icu::Locale("zh", "CN"), status));
    // On failure iterator_ stays null, and split then returns the text as one piece.
    if (U_SUCCESS(status) && words)
        iterator_ = std::make_unique<Iterator>(Iterator{std::move(words)});
}

IcuWordTokenizer::~IcuWordTokenizer() = default;

std::vector<std::string> IcuWordTokenizer::split(std::string_view text) const {
    std::vector<std::string> pieces;
    if (text.empty()) return pieces;
    if (!iterator_) {
        pieces.emplace_back(text);
        return pieces;
    }
    icu::UnicodeString unicode = icu::UnicodeString::fromUTF8(
        icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    iterator_->words->setText(unicode);
    int32_t start = iterator_->words->first();
    // Each step spans the previous boundary to the next, so the pieces concatenated rebuild the
    // converted text, spaces and punctuation included.
    for (int32_t end = iterator_->words->next(); end != icu::BreakIterator::DONE;
         start = end, end = iterator_->words->next()) {
        std::string piece;
        unicode.tempSubStringBetween(start, end).toUTF8String(piece);
        pieces.push_back(std::move(piece));
    }
    // The iterator keeps a reference to `unicode`, which is about to go.
    iterator_->words->setText(icu::UnicodeString());
    return pieces;
}

}  // namespace tavo::fe
