#include "hosts/key_tracking.h"

#include <utility>

namespace tavo::fe {

KeyEvent ModifierKeyTracker::modifierChanged(std::uint16_t keyCode, std::uint32_t modifiers,
                                             std::uint32_t own, ShiftKey shift, bool release) {
    KeyEvent event;
    event.kind = KeyEventKind::flagsChanged;
    event.keyCode = keyCode;
    event.modifiers = modifiers;
    if (shift == ShiftKey::left) shiftLeft_ = !release;
    if (shift == ShiftKey::right) shiftRight_ = !release;
    if (own == ModifierMask::shift) {
        // The state says Shift when either key was down before (or, under Wayland, not even
        // then); only the tracked keys say whether one still is.
        event.modifiers &= ~ModifierMask::shift;
        if (shiftLeft_ || shiftRight_) event.modifiers |= ModifierMask::shift;
    } else if (release) {
        event.modifiers &= ~own;
    } else {
        event.modifiers |= own;
    }
    return event;
}

KeyEvent characterKey(std::uint16_t keyCode, std::uint32_t modifiers, std::string characters,
                      bool release) {
    KeyEvent event;
    event.kind = release ? KeyEventKind::other : KeyEventKind::keyDown;
    event.keyCode = keyCode;
    event.modifiers = modifiers;
    event.charactersIgnoringModifiers = characters;
    event.characters = std::move(characters);
    return event;
}

std::uint16_t digitKeyCode(std::uint32_t keysym, std::uint16_t rowDigit, bool shift) {
    if (keysym >= '0' && keysym <= '9') return keyCodeForDigit(static_cast<int>(keysym - '0'));
    if (!shift || rowDigit == KeyCode::unmapped) return KeyCode::unmapped;
    // Latin-1 keysyms are their code points. A letter says what the key is; the symbols a number
    // row carries with Shift (!"#§ and the like) do not.
    const bool letter = (keysym >= 'A' && keysym <= 'Z') || (keysym >= 'a' && keysym <= 'z') ||
                        (keysym >= 0xC0 && keysym <= 0xFF && keysym != 0xD7 && keysym != 0xF7);
    return keysym < 0x100 && !letter ? rowDigit : KeyCode::unmapped;
}

void ReleaseFilter::pressed(std::uint32_t keycode, bool consumed) {
    if (consumed) {
        consumed_.insert(keycode);
    } else {
        consumed_.erase(keycode);
    }
}

bool ReleaseFilter::released(std::uint32_t keycode) {
    return consumed_.erase(keycode) > 0;
}

}  // namespace tavo::fe
