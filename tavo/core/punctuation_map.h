#pragma once
// Chinese full-width forms of ASCII punctuation, with quotes that alternate between opening and
// closing.
#include <optional>
#include <string>

namespace tavo::fe {

// One per process, so quotes alternate across every application; main thread only.
class PunctuationMap {
  public:
    // The text to insert for the typed character `c`, or nothing when it has no Chinese form
    // (letters, digits, space, anything outside ASCII).
    std::optional<std::string> convert(char32_t c);

  private:
    // True: the next quote opens. Never reset, as a user mid-quote may switch applications.
    bool doubleQuoteOpens_ = true;
    bool singleQuoteOpens_ = true;
};

}  // namespace tavo::fe
