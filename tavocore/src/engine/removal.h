#pragma once
// Removing a candidate for good: every trace of the text goes from the lexicon and the learned
// data, and the text is blacklisted, in the store at once.
#include <string_view>

#include "engine/engine.h"

namespace tavo::core {

void remove(Engine& engine, std::string_view text);

}  // namespace tavo::core
