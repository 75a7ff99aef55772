/*
 * Fills in the fakes whose answers need more than a field read: a width counted per character, and
 * table lookups keyed by range or index. Each lookup logs its argument in a mutable list, so a
 * test can check what const queries were made.
 */
#include "platform/fakes/fakes.h"

namespace tavo::fe {

double FakeTextMeasurer::width(std::string_view utf8, double pointSize) const {
    double w = 0;
    for (unsigned char c : utf8) {
        // Bytes of the form 10xxxxxx add nothing, so each character counts once: "a中" at 10 points
        // is 5 + 10 = 15.
        if (c < 0x80) {
            w += pointSize / 2;
        } else if ((c & 0xC0) != 0x80) {  // the lead byte of a multi-byte character
            w += pointSize;
        }
    }
    return w;
}

std::optional<Rect> FakeElement::boundsForRange(CharacterRange range) const {
    boundsAsked.push_back(range);
    // Only an exact (location, length) key matches; an overlapping range gives nothing.
    auto it = bounds.find({range.location, range.length});
    if (it == bounds.end()) return std::nullopt;
    return it->second;
}

std::optional<Rect> FakeCaretClient::attributesForCharacterIndex(long index) const {
    attributeIndicesAsked.push_back(index);
    auto it = lineRects.find(index);
    if (it == lineRects.end()) return std::nullopt;
    return it->second;
}

Rect FakeCaretClient::firstRectForCharacterRange(CharacterRange range) const {
    rangesAsked.push_back(range);
    auto it = rects.find({range.location, range.length});
    // A range with no entry gives an all-zero Rect, the value that stands for unknown.
    return it == rects.end() ? Rect{} : it->second;
}

}  // namespace tavo::fe
