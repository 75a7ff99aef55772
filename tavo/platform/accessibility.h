#pragma once
// The accessibility tree of other applications: enough of it to find the text caret.
//
// Rectangles here are top-left based: the origin is the top-left corner of the primary display
// and y grows downwards, as accessibility services report them. Callers convert.
#include <memory>
#include <optional>
#include <vector>

#include "platform/geometry.h"

namespace tavo::fe {

// A range of characters in an element's text; `location` counts from 0.
struct CharacterRange {
    long location = 0;
    long length = 0;
    friend bool operator==(const CharacterRange&, const CharacterRange&) = default;
};

// The roles the caret search cares about; everything else is `other`.
enum class AccessibleRole { textArea, textField, staticText, webArea, group, other };

class AccessibleElement {
  public:
    virtual ~AccessibleElement() = default;
    virtual AccessibleRole role() const = 0;
    // The selection, or the caret as an empty range; none when the element has no text.
    virtual std::optional<CharacterRange> selectedTextRange() const = 0;
    // The caret offset; none when the element does not report one as a number.
    virtual std::optional<long> insertionPoint() const = 0;
    // The top-left based bounds of `range`; none when the element cannot tell.
    virtual std::optional<Rect> boundsForRange(CharacterRange range) const = 0;
    // Children in document order. Each call may query the application again.
    virtual std::vector<std::shared_ptr<const AccessibleElement>> children() const = 0;
};

class Accessibility {
  public:
    virtual ~Accessibility() = default;
    // The element of application `pid` that has the keyboard focus; none when the application
    // exposes no accessibility tree, has no focused element, or access is not allowed.
    virtual std::shared_ptr<const AccessibleElement> focusedElement(long pid) const = 0;
    // The top-left based frame (position and size) of the focused window of application `pid`.
    virtual std::optional<Rect> focusedWindowFrame(long pid) const = 0;
};

}  // namespace tavo::fe
