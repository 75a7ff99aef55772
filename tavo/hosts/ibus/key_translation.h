#pragma once
// IBus key events and rectangles turned into the controller's shapes. Pure functions and small
// state machines, so every rule is tested without a bus.
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "platform/geometry.h"
#include "platform/key_event.h"

namespace tavo::fe::ibus {

// A key as the daemon delivers it to process_key_event: X keyval, evdev keycode, X state.
struct IBusKey {
    std::uint32_t keyval = 0;
    std::uint32_t keycode = 0;
    std::uint32_t state = 0;
};

bool isRelease(const IBusKey& key);
// Shift, Control, Alt, Super, Meta, Caps Lock and AltGr (ISO_Level3_Shift).
bool isModifierKey(std::uint32_t keyval);
// The controller's modifier masks for the X modifiers in `state`. Lock, NumLock (Mod2), AltGr
// (Mod5) and the release flag carry no meaning for the controller.
std::uint32_t modifiersFromState(std::uint32_t state);
// The controller's code of the key: named keys by keyval, the number row by keycode (so Shift+3
// still is the 3 key), everything else KeyCode::unmapped.
std::uint16_t keyCodeFor(std::uint32_t keyval, std::uint32_t keycode);

// Builds KeyEvents from a stream of IBus keys. The X state holds the modifiers as they were
// before the event, so a modifier key's own bit is added on its press and removed on its release;
// the two Shift keys are tracked apart, so releasing one while the other is held keeps Shift.
class KeyTranslator {
  public:
    KeyEvent translate(const IBusKey& key);
    // Forgets the Shift keys seen down (focus moved; their releases may never come).
    void reset() { shiftLeft_ = shiftRight_ = false; }

  private:
    bool shiftLeft_ = false;
    bool shiftRight_ = false;
};

// The release of every consumed press is consumed too, matched by keycode: a release's keyval
// may differ from its press (Shift+3 goes down as numbersign and comes up as 3).
class ReleaseFilter {
  public:
    // Records the outcome of a press.
    void pressed(std::uint32_t keycode, bool consumed);
    // Whether the release of `keycode` is consumed; forgets the press either way.
    bool released(std::uint32_t keycode);

  private:
    std::set<std::uint32_t> consumed_;
};

// A rectangle in X root coordinates (y down) in the controller's screen coordinates: origin at
// the bottom-left of the primary display `primary` (given in root coordinates), y up.
Rect rootToYUp(const Rect& root, const Rect& primary);

// The application an IBus client name stands for: the program after the toolkit's prefix
// ("gtk3-im:gedit" → "gedit"). None for names that say nothing of the application: the daemon's
// own context, XIM, and GNOME Shell, which is the client of every application it serves.
std::optional<std::string> applicationOfClient(std::string_view clientName);

}  // namespace tavo::fe::ibus
