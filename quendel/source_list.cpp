/*
 * Each edit takes the list by value, changes only entries equal to the given source, and returns
 * the copy.
 */
#include "source_list.h"

#include <algorithm>

namespace quendel {

DesktopSources with_source(DesktopSources sources, const DesktopSource& source) {
    if (std::find(sources.begin(), sources.end(), source) == sources.end()) {
        sources.push_back(source);
    }
    return sources;
}

DesktopSources with_source_first(DesktopSources sources, const DesktopSource& source) {
    // Erasing every equal entry before inserting makes duplicates anywhere collapse into the
    // single front entry.
    std::erase(sources, source);
    sources.insert(sources.begin(), source);
    return sources;
}

DesktopSources without_source(DesktopSources sources, const DesktopSource& source) {
    std::erase(sources, source);
    return sources;
}

}  // namespace quendel
