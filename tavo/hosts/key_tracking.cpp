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
