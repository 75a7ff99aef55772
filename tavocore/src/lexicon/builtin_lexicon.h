#pragma once
#include <string_view>

namespace tavo::core {

// The built-in lexicon text (reading TAB text TAB freq per line), compiled in from
// data/builtin_lexicon.txt.
extern const std::string_view kBuiltinLexicon;

}  // namespace tavo::core
