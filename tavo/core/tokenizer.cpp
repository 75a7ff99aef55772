/*
 * Cuts text into words with the platform word tokenizer, keeps the words holding a CJK ideograph,
 * and hands each neighbouring pair of those to the engine with a weight.
 */
#include "core/tokenizer.h"

namespace tavo::fe {

namespace {

// Decodes UTF-8 just far enough to see three-byte sequences: every character of
// U+4E00..U+9FFF is one, E4 B8 80 through E9 BF BF.
bool hasCjkIdeograph(std::string_view text) {
    // The scan moves a byte at a time; a start inside a sequence fails the lead-byte test and is
    // skipped.
    for (std::size_t i = 0; i + 2 < text.size(); ++i) {
        auto b0 = static_cast<unsigned char>(text[i]);
        auto b1 = static_cast<unsigned char>(text[i + 1]);
        auto b2 = static_cast<unsigned char>(text[i + 2]);
        if ((b0 & 0xF0) != 0xE0 || (b1 & 0xC0) != 0x80 || (b2 & 0xC0) != 0x80) continue;
        char32_t c = (char32_t(b0 & 0x0F) << 12) | (char32_t(b1 & 0x3F) << 6) | char32_t(b2 & 0x3F);
        if (c >= 0x4E00 && c <= 0x9FFF) return true;
    }
    return false;
}

}  // namespace

std::vector<std::string> Tokenizer::segmentChinese(std::string_view text) const {
    std::vector<std::string> words;
    for (std::string& piece : words_.split(text)) {
        if (hasCjkIdeograph(piece)) words.push_back(std::move(piece));
    }
    return words;
}

void Tokenizer::recordBigrams(std::string_view text, TavoEngine* engine, int weight) const {
    if (engine == nullptr) return;
    std::vector<std::string> words = segmentChinese(text);
    // Neighbours are counted after filtering, so two Chinese words separated only by Latin or
    // punctuation are recorded as a pair.
    for (std::size_t i = 1; i < words.size(); ++i) {
        tavo_engine_record_bigram_weighted(engine, words[i - 1].c_str(), words[i].c_str(), weight);
    }
}

}  // namespace tavo::fe
