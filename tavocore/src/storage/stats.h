#pragma once
// Row shapes of the learned statistics tables: selection counts, word pairs, per-reading counts
// and input mappings.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace tavo::core {

struct CountRow {
    std::string text;
    std::uint32_t count = 0;
};

struct BigramRow {
    std::string prev;
    std::string text;
    std::uint32_t count = 0;
};

struct PinyinCountRow {
    std::string text;
    std::string pinyin;
    std::uint32_t count = 0;
};

struct InputMappingRow {
    std::string input;
    std::string text;
    std::uint32_t count = 0;
};

// A change to one learned count: `delta` added to the stored count (clamped to the unsigned
// 32-bit range; the row is created when missing), or the row deleted.
struct CountChange {
    std::string first;   // text, or the first key column of a two-column key
    std::string second;  // the second key column; unused for user_counts
    std::int64_t delta = 0;
    bool erase = false;
};

struct StringPairHash {
    std::size_t operator()(const std::pair<std::string, std::string>& key) const {
        std::size_t h = std::hash<std::string>{}(key.first);
        return h ^
               (std::hash<std::string>{}(key.second) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2));
    }
};

// (text, pinyin) → count, or (input, text) → count.
using PairCountMap =
    std::unordered_map<std::pair<std::string, std::string>, std::uint32_t, StringPairHash>;

}  // namespace tavo::core
