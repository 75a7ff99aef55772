#pragma once
// Stable sorting by a key computed once per element instead of once per comparison.
#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

namespace tavo::core {

// Sorts `list` stably as std::stable_sort with the comparator
// `less(key(a), a, key(b), b)` would, but computes each key only once. The order is the same
// because `key` depends on nothing but its element.
template <class T, class KeyFn, class Less>
void stable_sort_by_key(std::vector<T>& list, KeyFn key, Less less) {
    if (list.size() < 2) return;
    using Key = decltype(key(list.front()));
    struct Entry {
        Key key;
        std::size_t index;
    };
    std::vector<Entry> entries;
    entries.reserve(list.size());
    for (std::size_t i = 0; i < list.size(); ++i) entries.push_back({key(list[i]), i});
    const auto entry_less = [&](const Entry& a, const Entry& b) {
        return less(a.key, list[a.index], b.key, list[b.index]);
    };
    if (std::is_sorted(entries.begin(), entries.end(), entry_less)) return;
    std::stable_sort(entries.begin(), entries.end(), entry_less);
    std::vector<T> sorted;
    sorted.reserve(list.size());
    for (const Entry& e : entries) sorted.push_back(std::move(list[e.index]));
    list = std::move(sorted);
}

}  // namespace tavo::core
