#pragma once
// What every host that receives raw X key events needs besides its protocol's own tables: the
// modifier keys' own bits, Shift tracked per key, and releases paired with consumed presses. The
// IBus and fcitx5 hosts translate their protocol's fields and hand the rest to these.
#include <cstdint>
#include <set>
#include <string>

#include "platform/key_event.h"

namespace tavo::fe {

// Which of the two Shift keys a modifier key is, if either.
enum class ShiftKey { none, left, right };

// Builds the event of a modifier key. The protocols give the modifiers as they were before the
// event, and under Wayland a lone Shift release may come without the Shift bit at all; so a
// modifier key's own bit is set from its press and release, and the two Shift keys are tracked
// apart, so releasing one while the other is held keeps Shift.
class ModifierKeyTracker {
  public:
    // `modifiers`: the controller's masks for the state before the event. `own`: the mask the key
    // itself stands for, 0 for keys without one (Caps Lock, AltGr).
    KeyEvent modifierChanged(std::uint16_t keyCode, std::uint32_t modifiers, std::uint32_t own,
                             ShiftKey shift, bool release);
    // Forgets the Shift keys seen down (focus moved; their releases may never come).
    void reset() { shiftLeft_ = shiftRight_ = false; }

  private:
    bool shiftLeft_ = false;
    bool shiftRight_ = false;
};

// The event of any other key: `characters` already carry Shift and Caps Lock, as X keysyms do.
KeyEvent characterKey(std::uint16_t keyCode, std::uint32_t modifiers, std::string characters,
                      bool release);

// The controller's digit code of a key, from its X keysym first: a digit keysym is that digit
// whatever keycode carries it, since a virtual keyboard (and some on-screen and remote-desktop
// keyboards) uploads a keymap of its own whose keycodes are not the physical ones. `rowDigit` is
// the digit code the keycode has on a physical number row, if any; it is used only for a key typed
// with Shift whose keysym is the shifted symbol (Shift+3 as numbersign), which says nothing of the
// digit. KeyCode::unmapped for every other key.
std::uint16_t digitKeyCode(std::uint32_t keysym, std::uint16_t rowDigit, bool shift);

// The release of every consumed press is consumed too, matched by keycode: a release's keysym
// may differ from its press (Shift+3 goes down as numbersign and may come up as 3).
class ReleaseFilter {
  public:
    // Records the outcome of a press.
    void pressed(std::uint32_t keycode, bool consumed);
    // Whether the release of `keycode` is consumed; forgets the press either way.
    bool released(std::uint32_t keycode);
    void clear() { consumed_.clear(); }

  private:
    std::set<std::uint32_t> consumed_;
};

}  // namespace tavo::fe
