#pragma once
// What the caret search asks of the text client that receives the composition. A host's text
// client implements this beside its key and text operations.
#include <optional>
#include <string>

#include "platform/accessibility.h"
#include "platform/geometry.h"

namespace tavo::fe {

// The location of a range that does not exist.
inline constexpr long kNotFound = 0x7fffffffffffffffL;

class CaretClient {
  public:
    virtual ~CaretClient() = default;
    // The marked (composition) range and the selection; location kNotFound when absent.
    virtual CharacterRange markedRange() const = 0;
    virtual CharacterRange selectedRange() const = 0;
    // Whether attributesForCharacterIndex is answered at all.
    virtual bool respondsToAttributesForCharacterIndex() const { return false; }
    // The line-height rectangle of the character at `index`; none when the client returned no
    // attributes.
    virtual std::optional<Rect> attributesForCharacterIndex(long /*index*/) const {
        return std::nullopt;
    }
    // The rectangle of the first line of `range`; all zero when unknown.
    virtual Rect firstRectForCharacterRange(CharacterRange range) const = 0;
    // The application the client belongs to, as the input method framework names it (the
    // program name an IBus client reports); none when it does not say.
    virtual std::optional<std::string> applicationID() const { return std::nullopt; }
    // The client's process, when the client can name it.
    virtual std::optional<long> processIdentifier() const { return std::nullopt; }
};

}  // namespace tavo::fe
