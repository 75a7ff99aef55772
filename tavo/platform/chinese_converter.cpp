/*
 * Maps each Chinese variant to the name it is stored under, and back, by a linear scan of one
 * four-entry table, so both directions always agree.
 */
#include "platform/chinese_converter.h"

#include <array>
#include <utility>

namespace tavo::fe {

namespace {

constexpr std::array<std::pair<ChineseVariant, std::string_view>, 4> kNames = {{
    {ChineseVariant::simplified, "simplified"},
    {ChineseVariant::traditional, "traditional"},
    {ChineseVariant::taiwan, "taiwan"},
    {ChineseVariant::hongkong, "hongkong"},
}};

}  // namespace

std::string_view storedName(ChineseVariant variant) {
    for (const auto& [v, name] : kNames) {
        if (v == variant) return name;
    }
    // Only a value outside the four listed variants reaches this line, and it is stored as
    // simplified.
    return "simplified";
}

std::optional<ChineseVariant> chineseVariantNamed(std::string_view name) {
    for (const auto& [v, stored] : kNames) {
        if (stored == name) return v;
    }
    // Matching is exact and case-sensitive, so "Simplified" or an empty name gives nothing.
    return std::nullopt;
}

}  // namespace tavo::fe
