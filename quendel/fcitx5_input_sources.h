#pragma once
// Input sources under fcitx5: the input methods fcitx5 lists through its D-Bus controller (the
// interface its own configuration tool uses). Enabled means in the current group; enabling adds
// the input method to the end of that group and fcitx5 saves it; selecting makes it the current
// input method.
#include <memory>

#include "input_sources.h"

namespace quendel {

// Null when no fcitx5 answers on the session bus.
std::unique_ptr<InputSources> connect_fcitx5();

}  // namespace quendel
