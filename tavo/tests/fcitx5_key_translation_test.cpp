// fcitx5 keys as the controller sees them: the raw key of fcitx5's event, with X keysyms, the X
// state before the event and X keycodes (evdev + 8), as the D-Bus, X11 and Wayland front ends of
// fcitx5 pass them on.
#include <fcitx-utils/keysym.h>
#include <gtest/gtest.h>

#include <vector>

#include "hosts/fcitx5/fcitx5_key_translation.h"
#include "tests/key_translation_cases.h"

namespace tavo::fe::fcitx5 {
namespace {

// X core modifier bits of the state word as fcitx5 passes it on. Shift, Lock, Control, Mod1, Mod2,
// Mod4 and Mod5 keep their X positions, so bit 5 (Mod3) has no constant here.
constexpr std::uint32_t kShift = 1 << 0;
// Caps Lock's bit. The cases expect it to add nothing to the mask, because the keysym already
// carries the case: FcitxKey_A with kLock gives text "A" and no modifiers.
constexpr std::uint32_t kLock = 1 << 1;
// Control's bit. It maps to ModifierMask::control both on a plain key and as the state of a
// modifier key's release.
constexpr std::uint32_t kCtrl = 1 << 2;
// Alt's bit (Mod1). The cases expect ModifierMask::option for it, the same as for kMeta.
constexpr std::uint32_t kAlt = 1 << 3;
// NumLock's bit (Mod2). It is expected to drop out of the mask, and a keypad digit under it still
// yields KeyCode::unmapped with text "1".
constexpr std::uint32_t kNumLock = 1 << 4;
// Super's bit (Mod4), expected as ModifierMask::command.
constexpr std::uint32_t kSuper = 1 << 6;
// Mod5, where AltGr sits. The cases expect it to be no modifier, leaving only the text, as with
// "@" under kMod5.
constexpr std::uint32_t kMod5 = 1 << 7;
// A bit above the X core mask that the cases send alongside kSuper. Together the two still give
// ModifierMask::command alone.
constexpr std::uint32_t kSuper2 = 1 << 26;
// Also above the X core mask. Alone it is expected as ModifierMask::option.
constexpr std::uint32_t kMeta = 1 << 28;
// Auto-repeat flag in the top bit. 1u keeps the shift in unsigned arithmetic, since 1 << 31 on int
// would reach the sign bit. A repeated letter is expected to translate like a first press.
constexpr std::uint32_t kRepeat = 1u << 31;

using Case = KeyCase<Fcitx5Key>;

// Each case lists a name, then the key as {keysym, state, keycode} with an optional fourth value
// true for a release, then the expected event kind, KeyCode, ModifierMask and text. KeyCode
// follows the keysym, not the keycode: FcitxKey_2 on code 57 gives digit2, FcitxKey_n on code 10
// gives unmapped, and FcitxKey_3 with code 0 still gives digit3.
TEST(Fcitx5KeyTranslation, SingleEvents) {
    // Among these cases only Return, Tab, space, BackSpace, Escape, Delete, the arrows and the
    // number-row digits get a KeyCode; keypad digits and keypad Enter stay unmapped. A mapped key
    // can still have empty text, as the arrows and ISO_Left_Tab do.
    const std::vector<Case> cases = {
        {"letter n, X keycode 57",
         {FcitxKey_n, 0, 57},
         KeyEventKind::keyDown,
         KeyCode::unmapped,
         0,
         "n"},
        {"Caps Lock is in the keysym, the lock bit ignored",
         {FcitxKey_A, kLock, 38},
         KeyEventKind::keyDown,
         KeyCode::unmapped,
         0,
         "A"},
        {"an auto-repeated letter is still a letter",
         {FcitxKey_n, kRepeat, 57},
         KeyEventKind::keyDown,
         KeyCode::unmapped,
         0,
         "n"},
        {"letter release is 'other'",
         {FcitxKey_n, 0, 57, true},
         KeyEventKind::other,
         KeyCode::unmapped,
         0,
         "n"},
        {"Shift+3 arrives as numbersign on the 3 key",
         {FcitxKey_numbersign, kShift, 12},
         KeyEventKind::keyDown,
         KeyCode::digit3,
         ModifierMask::shift,
         "#"},
        {"number row 1", {FcitxKey_1, 0, 10}, KeyEventKind::keyDown, KeyCode::digit1, 0, "1"},
        {"number row 5", {FcitxKey_5, 0, 14}, KeyEventKind::keyDown, KeyCode::digit5, 0, "5"},
        {"number row 9", {FcitxKey_9, 0, 18}, KeyEventKind::keyDown, KeyCode::digit9, 0, "9"},
        {"number row 0", {FcitxKey_0, 0, 19}, KeyEventKind::keyDown, KeyCode::digit0, 0, "0"},
        {"a digit from a client that sends no keycode is still a digit",
         {FcitxKey_3, 0, 0},
         KeyEventKind::keyDown,
         KeyCode::digit3,
         0,
         "3"},
        {"a letter on the 1 key's code under a virtual keymap",
         {FcitxKey_n, 0, 10},
         KeyEventKind::keyDown,
         KeyCode::unmapped,
         0,
         "n"},
        {"a digit on a letter's code under a virtual keymap",
         {FcitxKey_2, 0, 57},
         KeyEventKind::keyDown,
         KeyCode::digit2,
         0,
         "2"},
        {"Shift+A on the 4 key's code under a virtual keymap",
         {FcitxKey_A, kShift, 13},
         KeyEventKind::keyDown,
         KeyCode::unmapped,
         ModifierMask::shift,
         "A"},
        {"keypad 1 with NumLock never selects",
         {FcitxKey_KP_1, kNumLock, 87},
         KeyEventKind::keyDown,
         KeyCode::unmapped,
         0,
         "1"},
        {"Return", {FcitxKey_Return, 0, 36}, KeyEventKind::keyDown, KeyCode::returnKey, 0, "\r"},
        {"keypad Enter stays unmapped",
         {FcitxKey_KP_Enter, 0, 104},
         KeyEventKind::keyDown,
         KeyCode::unmapped,
         0,
         ""},
        {"Tab", {FcitxKey_Tab, 0, 23}, KeyEventKind::keyDown, KeyCode::tab, 0, "\t"},
        {"Shift+Tab is ISO_Left_Tab",
         {FcitxKey_ISO_Left_Tab, kShift, 23},
         KeyEventKind::keyDown,
         KeyCode::tab,
         ModifierMask::shift,
         ""},
        {"space", {FcitxKey_space, 0, 65}, KeyEventKind::keyDown, KeyCode::space, 0, " "},
        {"BackSpace",
         {FcitxKey_BackSpace, 0, 22},
         KeyEventKind::keyDown,
         KeyCode::deleteKey,
         0,
         "\b"},
        {"Super+BackSpace as GTK sends it (Super and its virtual bit)",
         {FcitxKey_BackSpace, kSuper2 | kSuper, 22},
         KeyEventKind::keyDown,
         KeyCode::deleteKey,
         ModifierMask::command,
         "\b"},
        {"Escape", {FcitxKey_Escape, 0, 9}, KeyEventKind::keyDown, KeyCode::escape, 0, "\x1b"},
        {"Delete is forward delete",
         {FcitxKey_Delete, 0, 119},
         KeyEventKind::keyDown,
         KeyCode::forwardDelete,
         0,
         "\x7f"},
        {"Left", {FcitxKey_Left, 0, 113}, KeyEventKind::keyDown, KeyCode::leftArrow, 0, ""},
        {"Right", {FcitxKey_Right, 0, 114}, KeyEventKind::keyDown, KeyCode::rightArrow, 0, ""},
        {"Down", {FcitxKey_Down, 0, 116}, KeyEventKind::keyDown, KeyCode::downArrow, 0, ""},
        {"Up", {FcitxKey_Up, 0, 111}, KeyEventKind::keyDown, KeyCode::upArrow, 0, ""},
        {"Control+a",
         {FcitxKey_a, kCtrl, 38},
         KeyEventKind::keyDown,
         KeyCode::unmapped,
         ModifierMask::control,
         "a"},
        {"Alt",
         {FcitxKey_a, kAlt, 38},
         KeyEventKind::keyDown,
         KeyCode::unmapped,
         ModifierMask::option,
         "a"},
        {"Meta",
         {FcitxKey_a, kMeta, 38},
         KeyEventKind::keyDown,
         KeyCode::unmapped,
         ModifierMask::option,
         "a"},
        {"Super alone",
         {FcitxKey_a, kSuper, 38},
         KeyEventKind::keyDown,
         KeyCode::unmapped,
         ModifierMask::command,
         "a"},
        {"AltGr (Mod5) is no modifier",
         {FcitxKey_at, kMod5, 24},
         KeyEventKind::keyDown,
         KeyCode::unmapped,
         0,
         "@"},
        {"non-ASCII character",
         {FcitxKey_udiaeresis, 0, 34},
         KeyEventKind::keyDown,
         KeyCode::unmapped,
         0,
         "\xc3\xbc"},
        {"Control_L press adds its own bit",
         {FcitxKey_Control_L, 0, 37},
         KeyEventKind::flagsChanged,
         KeyCode::unmapped,
         ModifierMask::control,
         ""},
        {"Control_L release removes it",
         {FcitxKey_Control_L, kCtrl, 37, true},
         KeyEventKind::flagsChanged,
         KeyCode::unmapped,
         0,
         ""},
        {"Alt_L press",
         {FcitxKey_Alt_L, 0, 64},
         KeyEventKind::flagsChanged,
         KeyCode::unmapped,
         ModifierMask::option,
         ""},
        {"Super_L release keeps Control",
         {FcitxKey_Super_L, kSuper | kCtrl, 133, true},
         KeyEventKind::flagsChanged,
         KeyCode::unmapped,
         ModifierMask::control,
         ""},
        {"Caps Lock is a modifier change",
         {FcitxKey_Caps_Lock, 0, 66},
         KeyEventKind::flagsChanged,
         KeyCode::unmapped,
         0,
         ""},
        {"AltGr key is a modifier change",
         {FcitxKey_ISO_Level3_Shift, 0, 108},
         KeyEventKind::flagsChanged,
         KeyCode::unmapped,
         0,
         ""},
    };
    // A modifier key's own event is flagsChanged, and its expected mask is the state with that
    // key's bit added on press or removed on release. For example, Control_L with state 0 expects
    // control, Control_L released under kCtrl expects 0, and Super_L released under kSuper | kCtrl
    // keeps control. Caps Lock and ISO_Level3_Shift are flagsChanged with an empty mask.
    expectTranslations<KeyTranslator>(cases);
}

// fcitx5's Shift events reach the shared tracker as the left and right keys (its rules are tested
// with it): taps as X11 and a Wayland compositor report them, then both keys held and let go one
// at a time.
TEST(Fcitx5KeyTranslation, ShiftKeysAreToldApart) {
    // The second value is whether Shift is held after that event. The Wayland release carries no
    // kShift yet expects false like the X11 one, and a Shift_L release under kShift expects true
    // while Shift_R is still down. So the outcome follows which keys are down rather than the
    // state bit.
    expectShiftSteps<KeyTranslator>(std::vector<ShiftStep<Fcitx5Key>>{
        // X11: pressed with no state, released with Shift.
        {{FcitxKey_Shift_L, 0, 50}, true},
        {{FcitxKey_Shift_L, kShift, 50, true}, false},
        // Wayland: the release without the Shift bit.
        {{FcitxKey_Shift_R, 0, 62}, true},
        {{FcitxKey_Shift_R, 0, 62, true}, false},
        // Left down, right down, left up: still Shift; right up: none.
        {{FcitxKey_Shift_L, 0, 50}, true},
        {{FcitxKey_Shift_R, kShift, 62}, true},
        {{FcitxKey_Shift_L, kShift, 50, true}, true},
        {{FcitxKey_Shift_R, kShift, 62, true}, false},
    });
}

}  // namespace
}  // namespace tavo::fe::fcitx5
