#pragma once
// One key event as the input controller sees it. Every host translates its own events into this
// shape: the key codes and modifier masks are those of the platform the key handling was first
// written for, so the controller's rules read the same on every platform.
#include <cstdint>
#include <optional>
#include <string>

namespace tavo::fe {

enum class KeyEventKind { keyDown, flagsChanged, other };

// Virtual key codes of the keys the controller treats by code.
namespace KeyCode {
inline constexpr std::uint16_t returnKey = 36;
inline constexpr std::uint16_t tab = 48;
inline constexpr std::uint16_t space = 49;
inline constexpr std::uint16_t deleteKey = 51;  // Backspace
inline constexpr std::uint16_t escape = 53;
inline constexpr std::uint16_t forwardDelete = 117;
inline constexpr std::uint16_t leftArrow = 123;
inline constexpr std::uint16_t rightArrow = 124;
inline constexpr std::uint16_t downArrow = 125;
inline constexpr std::uint16_t upArrow = 126;
// The top-row digit keys 1…9, then 0 (which selects nothing).
inline constexpr std::uint16_t digit1 = 18, digit2 = 19, digit3 = 20, digit4 = 21, digit5 = 23,
                               digit6 = 22, digit7 = 26, digit8 = 28, digit9 = 25, digit0 = 29;
// A code no key of interest has: hosts give it to keys known by their characters alone.
inline constexpr std::uint16_t unmapped = 0xFFFF;
}  // namespace KeyCode

// The digit 1…9 of a top-row number key; nothing for every other key, the 0 key and the keypad
// included.
std::optional<int> digitFor(std::uint16_t keyCode);
// The key code of the top-row key for `digit` 0…9; KeyCode::unmapped for anything else.
std::uint16_t keyCodeForDigit(int digit);

namespace ModifierMask {
inline constexpr std::uint32_t shift = 0x20000;
inline constexpr std::uint32_t control = 0x40000;
inline constexpr std::uint32_t option = 0x80000;
inline constexpr std::uint32_t command = 0x100000;
// Control, Option or Command: a key with any of them is a shortcut, never typing.
inline constexpr std::uint32_t others = control | option | command;
}  // namespace ModifierMask

struct KeyEvent {
    KeyEventKind kind = KeyEventKind::keyDown;
    std::uint16_t keyCode = KeyCode::unmapped;
    std::uint32_t modifiers = 0;
    // UTF-8 text the key produces with its modifiers.
    std::string characters;
    // The same with Control, Option and Command ignored but Shift applied.
    std::string charactersIgnoringModifiers;

    bool has(std::uint32_t mask) const { return (modifiers & mask) != 0; }
};

}  // namespace tavo::fe
