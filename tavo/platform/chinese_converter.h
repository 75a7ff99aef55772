#pragma once
// Turns simplified Chinese into one of the traditional standards. The engine only ever knows
// simplified text; what a user sees and receives passes through here.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavo::fe {

// Stored by its case name ("simplified", "hongkong").
enum class ChineseVariant { simplified, traditional, taiwan, hongkong };

std::string_view storedName(ChineseVariant variant);
// Nothing for a name that is none of the four.
std::optional<ChineseVariant> chineseVariantNamed(std::string_view name);

// Main thread only.
class ChineseConverter {
  public:
    virtual ~ChineseConverter() = default;
    // The UTF-8 `text` in `variant`, phrases converted as units. The text is returned unchanged
    // for the simplified variant, and for any variant whose conversion is unavailable.
    virtual std::string convert(std::string_view text, ChineseVariant variant) = 0;
    // Every form the single character `character` takes in `variant`, the usual one first
    // (干 → 幹, 乾, 干), with no form listed twice; empty when it has at most one or the
    // conversion is unavailable.
    virtual std::vector<std::string> characterForms(std::string_view character,
                                                    ChineseVariant variant) = 0;
};

}  // namespace tavo::fe
