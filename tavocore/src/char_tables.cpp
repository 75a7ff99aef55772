// placeholder until tools/ generates the tables
#include "char_tables.h"
namespace tavo::core::char_tables {
const std::span<const RankedChar> kRankedChars;
const std::span<const char32_t> kTier1;
const std::span<const char32_t> kTier2;
const std::span<const char32_t> kTier3;
const std::span<const CommonWord> kCommonWords;
}
