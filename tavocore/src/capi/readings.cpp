// The reading of a text as the lexicon knows it, for words that arrive without one.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "capi/arguments.h"
#include "capi/handle.h"
#include "text/utf8.h"

using tavo::core::ffi::text_arg;
using tavo::core::ffi::to_owned;
namespace core = tavo::core;
namespace utf8 = tavo::core::utf8;

namespace {

// Pieces longer than this are not looked up inside a longer text: few words are, and a hostile
// text of thousands of characters must not cost a lookup per pair of positions.
constexpr std::size_t kLongestPiece = 8;

// The lexicon keeps, per text, the reading it holds most often. A text it knows reads as it does
// there. Otherwise the text is cut from the left into the longest pieces the lexicon knows, so
// that a known word inside it (银行 in 银行卡) keeps its reading; a character left on its own is
// read with its most frequent reading, since nothing around it tells which one is meant.
std::optional<std::string> reading_for_text(const core::Engine& engine, std::string_view text) {
    if (text.empty()) return std::nullopt;
    if (auto whole = engine.dict.find_pinyin(text)) return whole;
    std::string reading;
    for (std::size_t pos = 0; pos < text.size();) {
        std::vector<std::size_t> ends;  // after 1, 2 ... characters from pos
        for (std::size_t at = pos; at < text.size() && ends.size() < kLongestPiece;) {
            utf8::next(text, at);
            ends.push_back(at);
        }
        std::optional<std::string> piece;
        auto end = ends.rbegin();
        for (; end != ends.rend(); ++end) {
            if ((piece = engine.dict.find_pinyin(text.substr(pos, *end - pos)))) break;
        }
        if (!piece) return std::nullopt;
        if (!reading.empty()) reading += ' ';
        reading += *piece;
        pos = *end;
    }
    return reading;
}

}  // namespace

extern "C" {

char* tavo_engine_reading_for_text(TavoEngine* engine, const char* text) noexcept {
    auto word = text_arg(text);
    if (engine == nullptr || !word) return nullptr;
    auto reading = reading_for_text(engine->engine, *word);
    return reading ? to_owned(*reading) : nullptr;
}

}  // extern "C"
