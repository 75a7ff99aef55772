#pragma once
// Input sources on Linux: the engines the IBus daemon lists. Enabled means named in the user's
// `preload-engines` setting; selecting sets the daemon's global engine.
#include <memory>

#include "input_sources.h"

namespace quendel {

// Null when no IBus daemon answers on the session.
std::unique_ptr<InputSources> connect_ibus();

}  // namespace quendel
