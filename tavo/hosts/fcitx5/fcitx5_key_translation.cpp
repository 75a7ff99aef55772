/*
 * Turns fcitx5's raw key events into the controller's KeyEvents. translate reads the X state bits
 * as modifier masks, then finds the controller's code by keysym, or by keycode for the number row.
 * Modifier keysyms go to the shared ModifierKeyTracker along with their own mask and Shift side;
 * every other key goes to characterKey with its UTF-8 text. releaseId gives the value a release is
 * matched to its press by.
 */
#include "hosts/fcitx5/fcitx5_key_translation.h"

#include <fcitx-utils/key.h>
#include <fcitx-utils/keysym.h>

#include <array>
#include <utility>

namespace tavo::fe::fcitx5 {

namespace {

// X keycodes (evdev + 8) of the number row, 1…9 then 0, and the controller's codes for them.
constexpr std::array<std::pair<std::uint32_t, std::uint16_t>, 10> kNumberRow{{
    {10, KeyCode::digit1},
    {11, KeyCode::digit2},
    {12, KeyCode::digit3},
    {13, KeyCode::digit4},
    {14, KeyCode::digit5},
    {15, KeyCode::digit6},
    {16, KeyCode::digit7},
    {17, KeyCode::digit8},
    {18, KeyCode::digit9},
    {19, KeyCode::digit0},
}};

// Turns the enum into raw bits so it can be tested against the client's uint32 state word.
constexpr std::uint32_t state(fcitx::KeyState s) {
    return static_cast<std::uint32_t>(s);
}

// The controller's mask a modifier key itself stands for; 0 for Caps Lock, Hyper and AltGr.
std::uint32_t ownMask(std::uint32_t sym) {
    // Meta counts as option, the same as Alt, as modifiersFromStates does with the state bits.
    switch (sym) {
        case FcitxKey_Shift_L:
        case FcitxKey_Shift_R:
            return ModifierMask::shift;
        case FcitxKey_Control_L:
        case FcitxKey_Control_R:
            return ModifierMask::control;
        case FcitxKey_Alt_L:
        case FcitxKey_Alt_R:
        case FcitxKey_Meta_L:
        case FcitxKey_Meta_R:
            return ModifierMask::option;
        case FcitxKey_Super_L:
        case FcitxKey_Super_R:
            return ModifierMask::command;
        default:
            return 0;
    }
}

// Only the two Shift keysyms have a side; the tracker uses it to tell which Shift went down or up.
ShiftKey shiftKey(std::uint32_t sym) {
    if (sym == FcitxKey_Shift_L) return ShiftKey::left;
    if (sym == FcitxKey_Shift_R) return ShiftKey::right;
    return ShiftKey::none;
}

}  // namespace

// Caps Lock, Hyper and AltGr are in this list but get 0 from ownMask, so they go through the
// tracker without adding a bit of their own.
bool isModifierKey(std::uint32_t sym) {
    switch (sym) {
        case FcitxKey_Shift_L:
        case FcitxKey_Shift_R:
        case FcitxKey_Control_L:
        case FcitxKey_Control_R:
        case FcitxKey_Alt_L:
        case FcitxKey_Alt_R:
        case FcitxKey_Super_L:
        case FcitxKey_Super_R:
        case FcitxKey_Meta_L:
        case FcitxKey_Meta_R:
        case FcitxKey_Hyper_L:
        case FcitxKey_Hyper_R:
        case FcitxKey_Caps_Lock:
        case FcitxKey_ISO_Level3_Shift:
            return true;
        default:
            return false;
    }
}

std::uint32_t modifiersFromStates(std::uint32_t states) {
    using fcitx::KeyState;
    std::uint32_t mask = 0;
    if (states & state(KeyState::Shift)) mask |= ModifierMask::shift;
    if (states & state(KeyState::Ctrl)) mask |= ModifierMask::control;
    // Alt and Meta both become option, so holding both sets it only once.
    if (states & (state(KeyState::Alt) | state(KeyState::Meta))) mask |= ModifierMask::option;
    // GTK reports Super both as Mod4 and as its own virtual bit.
    if (states & (state(KeyState::Super) | state(KeyState::Super2))) {
        mask |= ModifierMask::command;
    }
    return mask;
}

std::uint16_t keyCodeFor(std::uint32_t sym, std::uint32_t code, bool shift) {
    switch (sym) {
        case FcitxKey_Return:
            return KeyCode::returnKey;
        case FcitxKey_Tab:
        case FcitxKey_ISO_Left_Tab:
            return KeyCode::tab;
        case FcitxKey_space:
            return KeyCode::space;
        case FcitxKey_BackSpace:
            return KeyCode::deleteKey;
        case FcitxKey_Escape:
            return KeyCode::escape;
        case FcitxKey_Delete:
            return KeyCode::forwardDelete;
        case FcitxKey_Left:
            return KeyCode::leftArrow;
        case FcitxKey_Right:
            return KeyCode::rightArrow;
        case FcitxKey_Down:
            return KeyCode::downArrow;
        case FcitxKey_Up:
            return KeyCode::upArrow;
        default:
            break;
    }
    // Keycode 0 (a client that sends none) matches no entry and stays unmapped. The codes in the
    // table are distinct, so at most one entry matches even though the loop does not break.
    // Example: Shift+3 arrives as keycode 12, which gives digit3 whatever keysym the layout
    // produced.
    std::uint16_t rowDigit = KeyCode::unmapped;
    for (const auto& [rowCode, digit] : kNumberRow) {
        if (rowCode == code) rowDigit = digit;
    }
    return digitKeyCode(sym, rowDigit, shift);
}

// Example: code 12 gives 12; code 0 with sym 0x41 gives 0x80000041, which no keycode can equal.
std::uint32_t releaseId(const Fcitx5Key& key) {
    // Keysyms and keycodes kept apart: X keycodes stay below 256.
    return key.code != 0 ? key.code : (key.sym | 0x80000000u);
}

KeyEvent KeyTranslator::translate(const Fcitx5Key& key) {
    // The modifiers are worked out first because the Shift bit also decides how a number-row key
    // is coded.
    const std::uint32_t modifiers = modifiersFromStates(key.states);
    const std::uint16_t code =
        keyCodeFor(key.sym, key.code, (modifiers & ModifierMask::shift) != 0);
    // Modifier keys never reach characterKey; the tracker builds their event from the press or
    // release.
    if (isModifierKey(key.sym)) {
        return modifiers_.modifierChanged(code, modifiers, ownMask(key.sym), shiftKey(key.sym),
                                          key.release);
    }
    return characterKey(code, modifiers,
                        fcitx::Key::keySymToUTF8(static_cast<fcitx::KeySym>(key.sym)), key.release);
}

}  // namespace tavo::fe::fcitx5
