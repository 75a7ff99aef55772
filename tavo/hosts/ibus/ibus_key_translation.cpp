/*
 * Turns the IBus daemon's key triples into the controller's KeyEvents, and maps root rectangles,
 * client names and lookup-table clicks into the controller's terms. translate derives a key code
 * from keyval and keycode, then modifier masks from the X state. Modifier keys go to the
 * KeyTranslator's ModifierKeyTracker, which keeps the Shift keys' state from one call to the next.
 * Every other key becomes a character event carrying its keyval's UTF-8 text. The remaining
 * functions keep no state.
 */
#include "hosts/ibus/ibus_key_translation.h"

#include <ibus.h>

#include <algorithm>
#include <array>
#include <utility>

namespace tavo::fe::ibus {

namespace {

// evdev keycodes of the number row, 1…9 then 0, and the controller's codes for the same keys.
constexpr std::array<std::pair<std::uint32_t, std::uint16_t>, 10> kNumberRow{{
    {2, KeyCode::digit1},
    {3, KeyCode::digit2},
    {4, KeyCode::digit3},
    {5, KeyCode::digit4},
    {6, KeyCode::digit5},
    {7, KeyCode::digit6},
    {8, KeyCode::digit7},
    {9, KeyCode::digit8},
    {10, KeyCode::digit9},
    {11, KeyCode::digit0},
}};

// The controller's mask a modifier key itself stands for; 0 for Caps Lock and AltGr.
std::uint32_t ownMask(std::uint32_t keyval) {
    // Meta maps to option just as Alt does, matching modifiersFromState, which folds Mod1 and the
    // Meta bit together.
    switch (keyval) {
        case IBUS_KEY_Shift_L:
        case IBUS_KEY_Shift_R:
            return ModifierMask::shift;
        case IBUS_KEY_Control_L:
        case IBUS_KEY_Control_R:
            return ModifierMask::control;
        case IBUS_KEY_Alt_L:
        case IBUS_KEY_Alt_R:
        case IBUS_KEY_Meta_L:
        case IBUS_KEY_Meta_R:
            return ModifierMask::option;
        case IBUS_KEY_Super_L:
        case IBUS_KEY_Super_R:
            return ModifierMask::command;
        default:
            return 0;
    }
}

ShiftKey shiftKey(std::uint32_t keyval) {
    if (keyval == IBUS_KEY_Shift_L) return ShiftKey::left;
    if (keyval == IBUS_KEY_Shift_R) return ShiftKey::right;
    return ShiftKey::none;
}

std::string utf8(std::uint32_t keyval) {
    const gunichar c = ibus_keyval_to_unicode(keyval);
    // Keyvals with no Unicode character, such as the arrows, give empty text.
    if (c == 0) return {};
    // Six bytes is the most g_unichar_to_utf8 writes, and it writes no terminator, so the string
    // is built from the returned length.
    char out[6];
    const gint n = g_unichar_to_utf8(c, out);
    return std::string(out, static_cast<std::size_t>(n));
}

}  // namespace

bool isRelease(const IBusKey& key) {
    // Only the release bit is looked at; the other state bits are ignored here.
    return (key.state & IBUS_RELEASE_MASK) != 0;
}

bool isModifierKey(std::uint32_t keyval) {
    switch (keyval) {
        case IBUS_KEY_Shift_L:
        case IBUS_KEY_Shift_R:
        case IBUS_KEY_Control_L:
        case IBUS_KEY_Control_R:
        case IBUS_KEY_Alt_L:
        case IBUS_KEY_Alt_R:
        case IBUS_KEY_Super_L:
        case IBUS_KEY_Super_R:
        case IBUS_KEY_Meta_L:
        case IBUS_KEY_Meta_R:
        case IBUS_KEY_Caps_Lock:
        case IBUS_KEY_ISO_Level3_Shift:
            return true;
        default:
            return false;
    }
}

std::uint32_t modifiersFromState(std::uint32_t state) {
    std::uint32_t mask = 0;
    if (state & IBUS_SHIFT_MASK) mask |= ModifierMask::shift;
    if (state & IBUS_CONTROL_MASK) mask |= ModifierMask::control;
    // Either bit yields the mask, so a layout that sets only Mod1 or only Meta, or only Super or
    // only Mod4, still counts.
    if (state & (IBUS_MOD1_MASK | IBUS_META_MASK)) mask |= ModifierMask::option;
    if (state & (IBUS_SUPER_MASK | IBUS_MOD4_MASK)) mask |= ModifierMask::command;
    return mask;
}

std::uint16_t keyCodeFor(std::uint32_t keyval, std::uint32_t keycode, bool shift) {
    switch (keyval) {
        case IBUS_KEY_Return:
            return KeyCode::returnKey;
        case IBUS_KEY_Tab:
        case IBUS_KEY_ISO_Left_Tab:
            return KeyCode::tab;
        case IBUS_KEY_space:
            return KeyCode::space;
        case IBUS_KEY_BackSpace:
            return KeyCode::deleteKey;
        case IBUS_KEY_Escape:
            return KeyCode::escape;
        case IBUS_KEY_Delete:
            return KeyCode::forwardDelete;
        case IBUS_KEY_Left:
            return KeyCode::leftArrow;
        case IBUS_KEY_Right:
            return KeyCode::rightArrow;
        case IBUS_KEY_Down:
            return KeyCode::downArrow;
        case IBUS_KEY_Up:
            return KeyCode::upArrow;
        default:
            break;
    }
    // Keycodes off the number row leave rowDigit unmapped, and digitKeyCode then maps only digit
    // keysyms.
    std::uint16_t rowDigit = KeyCode::unmapped;
    for (const auto& [rowCode, digit] : kNumberRow) {
        // For Shift+3, keycode 4 gives digit3 and keyval numbersign (0x23). The shift flag is set
        // and the keysym is a non-letter below 0x100, so the result is digit3.
        if (rowCode == keycode) rowDigit = digit;
    }
    return digitKeyCode(keyval, rowDigit, shift);
}

KeyEvent KeyTranslator::translate(const IBusKey& key) {
    // The shift flag comes from the state before the event, so a shifted number-row symbol is
    // recognised while Shift is held.
    const std::uint16_t code =
        keyCodeFor(key.keyval, key.keycode, (key.state & IBUS_SHIFT_MASK) != 0);
    const std::uint32_t modifiers = modifiersFromState(key.state);
    // Caps Lock and AltGr have own mask 0, so their events carry only the state's bits.
    if (isModifierKey(key.keyval)) {
        return modifiers_.modifierChanged(code, modifiers, ownMask(key.keyval),
                                          shiftKey(key.keyval), isRelease(key));
    }
    return characterKey(code, modifiers, utf8(key.keyval), isRelease(key));
}

Rect rootToYUp(const Rect& root, const Rect& primary) {
    // The new y is the distance from the display's bottom to the rectangle's bottom edge. With
    // primary.maxY() 1080, root y 200 and height 20, y is 860.
    return {root.x - primary.x, primary.maxY() - root.y - root.height, root.width, root.height};
}

std::optional<std::string> applicationOfClient(std::string_view clientName) {
    // Only the first colon splits the name; a name with no colon is taken whole as the program.
    const std::size_t colon = clientName.find(':');
    const std::string_view program =
        colon == std::string_view::npos ? clientName : clientName.substr(colon + 1);
    if (program.empty() || program == "fake" || program == "xim" || program == "gnome-shell") {
        return std::nullopt;
    }
    return std::string(program);
}

int lookupRowSize(int columns) {
    // Column counts below 1 give 1 and counts above 9 give 9, so each table page stays well under
    // the 16-entry limit.
    return std::clamp(columns, 1, 9);
}

int pageIndexOfClick(int selectedIndex, int columns, unsigned clicked) {
    const int row = lookupRowSize(columns);
    // Rounds the selection down to its row's start, then adds the clicked offset. With 4 columns
    // and selection 6, the row starts at 4, so a click on 1 gives 5. A negative selection counts
    // as 0.
    return std::max(selectedIndex, 0) / row * row + static_cast<int>(clicked);
}

}  // namespace tavo::fe::ibus
