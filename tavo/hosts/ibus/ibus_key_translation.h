#pragma once
// IBus key events and rectangles turned into the controller's shapes. Pure functions and small
// state machines, so every rule is tested without a bus.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "hosts/key_tracking.h"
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
// The controller's code of the key: named keys and digits by keyval; a number-row key typed with
// Shift by keycode (Shift+3 still is the 3 key); everything else KeyCode::unmapped.
std::uint16_t keyCodeFor(std::uint32_t keyval, std::uint32_t keycode, bool shift);

// Builds KeyEvents from a stream of IBus keys; the modifier keys' own bits come from the shared
// tracker, as the X state holds the modifiers as they were before the event.
class KeyTranslator {
  public:
    KeyEvent translate(const IBusKey& key);
    // Forgets the Shift keys seen down (focus moved; their releases may never come).
    void reset() { modifiers_.reset(); }

  private:
    ModifierKeyTracker modifiers_;
};

// A rectangle in X root coordinates (y down) in the controller's screen coordinates: origin at
// the bottom-left of the primary display `primary` (given in root coordinates), y up.
Rect rootToYUp(const Rect& root, const Rect& primary);

// The application an IBus client name stands for: the program after the toolkit's prefix
// ("gtk3-im:gedit" → "gedit"). None for names that say nothing of the application: the daemon's
// own context, XIM, and GNOME Shell, which is the client of every application it serves.
std::optional<std::string> applicationOfClient(std::string_view clientName);

// The lookup table pages by rows of the candidate page: at most 9, while an IBus table page may
// hold no more than 16 (the library aborts on more), so the grid's rows are table pages of their
// own.
int lookupRowSize(int columns);

// The index in the candidate page of a click on the lookup table, which numbers the candidates of
// the table page shown: the row that holds the selection.
int pageIndexOfClick(int selectedIndex, int columns, unsigned clicked);

}  // namespace tavo::fe::ibus
