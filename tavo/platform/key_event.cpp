#include "platform/key_event.h"

#include <array>
#include <utility>

namespace tavo::fe {

namespace {

// The number row, digit by key code; the codes follow the keyboard's physical layout, not the
// digits' order.
constexpr std::array<std::pair<std::uint16_t, int>, 9> digitKeyMap{{
    {KeyCode::digit1, 1},
    {KeyCode::digit2, 2},
    {KeyCode::digit3, 3},
    {KeyCode::digit4, 4},
    {KeyCode::digit5, 5},
    {KeyCode::digit6, 6},
    {KeyCode::digit7, 7},
    {KeyCode::digit8, 8},
    {KeyCode::digit9, 9},
}};

}  // namespace

std::optional<int> digitFor(std::uint16_t keyCode) {
    for (const auto& [code, digit] : digitKeyMap) {
        if (code == keyCode) return digit;
    }
    return std::nullopt;
}

std::uint16_t keyCodeForDigit(int digit) {
    if (digit == 0) return KeyCode::digit0;
    for (const auto& [code, d] : digitKeyMap) {
        if (d == digit) return code;
    }
    return KeyCode::unmapped;
}

}  // namespace tavo::fe
