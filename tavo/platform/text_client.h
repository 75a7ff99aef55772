#pragma once
// The text view that receives the composition and the committed text. A host implements one per
// client (input context) and gives it to the controller as a shared pointer; the controller keeps
// only a weak one, so a client that went away is skipped silently.
#include <optional>
#include <string>
#include <string_view>

#include "platform/caret_client.h"

namespace tavo::fe {

class TextClient : public CaretClient {
  public:
    // Shows `text` as the composition (marked text): one clause, underlined with a single line.
    // `selection` is the caret inside it (location = its length in characters puts the caret
    // after it); `replacement` is {kNotFound, 0} for "where the marked text is or the caret".
    // The empty text removes the marked text without inserting anything.
    virtual void setMarkedText(std::string_view text, CharacterRange selection,
                               CharacterRange replacement) = 0;
    // Inserts `text` at the caret, replacing the marked text, which ends.
    virtual void insertText(std::string_view text, CharacterRange replacement) = 0;
};

}  // namespace tavo::fe
