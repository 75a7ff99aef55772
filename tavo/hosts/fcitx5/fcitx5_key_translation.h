#pragma once
// fcitx5's key events turned into the controller's. Pure functions and small state machines, so
// every rule is tested without a running fcitx5.
#include <cstdint>

#include "hosts/key_tracking.h"
#include "platform/key_event.h"

namespace tavo::fe::fcitx5 {

// A key as fcitx5 hands it to the engine (its raw key, before fcitx5 normalises it): X keysym, X
// modifier state as the client reported it, X keycode (the evdev code plus 8), and whether the
// key went up.
struct Fcitx5Key {
    std::uint32_t sym = 0;
    std::uint32_t states = 0;
    std::uint32_t code = 0;
    bool release = false;
};

// Shift, Control, Alt, Super, Meta, Hyper, Caps Lock and AltGr (ISO_Level3_Shift).
bool isModifierKey(std::uint32_t sym);
// The controller's modifier masks for fcitx5's states. Caps Lock, NumLock, AltGr (Mod5), Hyper
// and the repeat flag carry no meaning for the controller.
std::uint32_t modifiersFromStates(std::uint32_t states);
// The controller's code of the key: named keys and digits by keysym; a number-row key typed with
// Shift by keycode (Shift+3 still is the 3 key); everything else KeyCode::unmapped.
std::uint16_t keyCodeFor(std::uint32_t sym, std::uint32_t code, bool shift);

// What pairs a release with its press: the keycode, or the keysym for clients that send no
// keycode (then Shift+3 released as 3 is not paired with its press as numbersign).
std::uint32_t releaseId(const Fcitx5Key& key);

// Builds KeyEvents from a stream of fcitx5 keys; the modifier keys' own bits come from the
// shared tracker (under Wayland a lone Shift release comes without the Shift bit at all).
class KeyTranslator {
  public:
    KeyEvent translate(const Fcitx5Key& key);
    // Forgets the Shift keys seen down (focus moved; their releases may never come).
    void reset() { modifiers_.reset(); }

  private:
    ModifierKeyTracker modifiers_;
};

}  // namespace tavo::fe::fcitx5
