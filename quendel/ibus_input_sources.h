#pragma once
// Input sources on Linux: the engines the IBus daemon lists. Enabled means named in the user's
// `preload-engines` setting and, on GNOME, in the desktop's input sources; selecting sets the
// daemon's global engine and, on GNOME, makes the engine the desktop's most recent source.
#include <memory>

#include "input_sources.h"

namespace quendel {

// Null when no IBus daemon answers on the session.
std::unique_ptr<InputSources> connect_ibus();

}  // namespace quendel
