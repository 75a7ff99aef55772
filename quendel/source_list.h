#pragma once
// GNOME's lists of input sources, as the desktop stores them: pairs of a kind ("xkb" or "ibus")
// and a name. The user owns these lists, so every change here touches only the one entry asked
// for and keeps the others where they were.
#include <string>
#include <vector>

namespace quendel {

struct DesktopSource {
    std::string type;
    std::string name;
    bool operator==(const DesktopSource&) const = default;
};

using DesktopSources = std::vector<DesktopSource>;

// `sources` with `source` at its end, unless it is on it already.
DesktopSources with_source(DesktopSources sources, const DesktopSource& source);

// `sources` with `source` first and nowhere else: the desktop takes the first entry of its
// most-recently-used list as the one in use.
DesktopSources with_source_first(DesktopSources sources, const DesktopSource& source);

// `sources` without any entry equal to `source`.
DesktopSources without_source(DesktopSources sources, const DesktopSource& source);

}  // namespace quendel
