// IBus keys as the controller sees them. The cases are the events observed from the daemon and
// GTK clients: the state before the event, evdev keycodes, ISO_Left_Tab for Shift+Tab.
#include <gtest/gtest.h>
#include <ibus.h>

#include <optional>
#include <string>
#include <vector>

#include "hosts/ibus/ibus_key_translation.h"
#include "tests/key_translation_cases.h"

namespace tavo::fe::ibus {
namespace {

// The release bit, ORed into a state to describe a key being let go.
constexpr std::uint32_t kRelease = IBUS_RELEASE_MASK;

using Case = KeyCase<IBusKey>;

// Each case gives a name, then the IBus event as keyval, evdev keycode and the state before the
// event, then the expected kind, key code, modifier mask and characters. The keyval alone decides
// a letter and its case, so the lock bit adds nothing. A non-modifier release is other but still
// carries its characters. A number-row code names a digit when a shifted symbol sits on it, while
// a keypad digit stays unmapped even with Mod2 set.
TEST(IBusKeyTranslation, SingleEvents) {
    const std::vector<Case> cases = {
        {"letter n, evdev 49",
         {IBUS_KEY_n, 49, 0},
         KeyEventKind::keyDown,
         KeyCode::unmapped,
         0,
         "n"},
        {"Caps Lock is in the keyval, the lock bit ignored",
         {IBUS_KEY_A, 30, IBUS_LOCK_MASK},
         KeyEventKind::keyDown,
         KeyCode::unmapped,
         0,
         "A"},
        {"letter release is 'other'",
         {IBUS_KEY_n, 49, kRelease},
         KeyEventKind::other,
         KeyCode::unmapped,
         0,
         "n"},
        {"Shift+3 arrives as numbersign on the 3 key",
         {IBUS_KEY_numbersign, 4, IBUS_SHIFT_MASK},
         KeyEventKind::keyDown,
         KeyCode::digit3,
         ModifierMask::shift,
         "#"},
        {"number row 1", {IBUS_KEY_1, 2, 0}, KeyEventKind::keyDown, KeyCode::digit1, 0, "1"},
        {"number row 5 (code 23)",
         {IBUS_KEY_5, 6, 0},
         KeyEventKind::keyDown,
         KeyCode::digit5,
         0,
         "5"},
        {"number row 9 (code 25)",
         {IBUS_KEY_9, 10, 0},
         KeyEventKind::keyDown,
         KeyCode::digit9,
         0,
         "9"},
        {"number row 0", {IBUS_KEY_0, 11, 0}, KeyEventKind::keyDown, KeyCode::digit0, 0, "0"},
        {"keypad 1 with NumLock never selects",
         {IBUS_KEY_KP_1, 79, IBUS_MOD2_MASK},
         KeyEventKind::keyDown,
         KeyCode::unmapped,
         0,
         "1"},
        {"Return", {IBUS_KEY_Return, 28, 0}, KeyEventKind::keyDown, KeyCode::returnKey, 0, "\r"},
        {"keypad Enter stays unmapped",
         {IBUS_KEY_KP_Enter, 96, 0},
         KeyEventKind::keyDown,
         KeyCode::unmapped,
         0,
         ""},
        {"Tab", {IBUS_KEY_Tab, 15, 0}, KeyEventKind::keyDown, KeyCode::tab, 0, "\t"},
        {"Shift+Tab is ISO_Left_Tab",
         {IBUS_KEY_ISO_Left_Tab, 15, IBUS_SHIFT_MASK},
         KeyEventKind::keyDown,
         KeyCode::tab,
         ModifierMask::shift,
         ""},
        {"space", {IBUS_KEY_space, 57, 0}, KeyEventKind::keyDown, KeyCode::space, 0, " "},
        {"BackSpace",
         {IBUS_KEY_BackSpace, 14, 0},
         KeyEventKind::keyDown,
         KeyCode::deleteKey,
         0,
         "\b"},
        {"Super+BackSpace (0x4000040)",
         {IBUS_KEY_BackSpace, 14, 0x4000040},
         KeyEventKind::keyDown,
         KeyCode::deleteKey,
         ModifierMask::command,
         "\b"},
        {"Escape", {IBUS_KEY_Escape, 1, 0}, KeyEventKind::keyDown, KeyCode::escape, 0, "\x1b"},
        {"Delete is forward delete",
         {IBUS_KEY_Delete, 111, 0},
         KeyEventKind::keyDown,
         KeyCode::forwardDelete,
         0,
         "\x7f"},
        {"Left", {IBUS_KEY_Left, 105, 0}, KeyEventKind::keyDown, KeyCode::leftArrow, 0, ""},
        {"Right", {IBUS_KEY_Right, 106, 0}, KeyEventKind::keyDown, KeyCode::rightArrow, 0, ""},
        {"Down", {IBUS_KEY_Down, 108, 0}, KeyEventKind::keyDown, KeyCode::downArrow, 0, ""},
        {"Up", {IBUS_KEY_Up, 103, 0}, KeyEventKind::keyDown, KeyCode::upArrow, 0, ""},
        {"Control+a",
         {IBUS_KEY_a, 30, IBUS_CONTROL_MASK},
         KeyEventKind::keyDown,
         KeyCode::unmapped,
         ModifierMask::control,
         "a"},
        {"Alt (Mod1)",
         {IBUS_KEY_a, 30, IBUS_MOD1_MASK},
         KeyEventKind::keyDown,
         KeyCode::unmapped,
         ModifierMask::option,
         "a"},
        {"Meta",
         {IBUS_KEY_a, 30, IBUS_META_MASK},
         KeyEventKind::keyDown,
         KeyCode::unmapped,
         ModifierMask::option,
         "a"},
        {"Mod4 alone is Super",
         {IBUS_KEY_a, 30, IBUS_MOD4_MASK},
         KeyEventKind::keyDown,
         KeyCode::unmapped,
         ModifierMask::command,
         "a"},
        {"AltGr (Mod5) is no modifier",
         {IBUS_KEY_at, 16, IBUS_MOD5_MASK},
         KeyEventKind::keyDown,
         KeyCode::unmapped,
         0,
         "@"},
        {"non-ASCII character",
         {IBUS_KEY_udiaeresis, 26, 0},
         KeyEventKind::keyDown,
         KeyCode::unmapped,
         0,
         "\xc3\xbc"},
        {"Control_L press adds its own bit",
         {IBUS_KEY_Control_L, 29, 0},
         KeyEventKind::flagsChanged,
         KeyCode::unmapped,
         ModifierMask::control,
         ""},
        {"Control_L release removes it",
         {IBUS_KEY_Control_L, 29, IBUS_CONTROL_MASK | kRelease},
         KeyEventKind::flagsChanged,
         KeyCode::unmapped,
         0,
         ""},
        {"Alt_L press",
         {IBUS_KEY_Alt_L, 56, 0},
         KeyEventKind::flagsChanged,
         KeyCode::unmapped,
         ModifierMask::option,
         ""},
        {"Super_L release keeps Control",
         {IBUS_KEY_Super_L, 125, IBUS_SUPER_MASK | IBUS_MOD4_MASK | IBUS_CONTROL_MASK | kRelease},
         KeyEventKind::flagsChanged,
         KeyCode::unmapped,
         ModifierMask::control,
         ""},
        {"Caps Lock is a modifier change",
         {IBUS_KEY_Caps_Lock, 58, 0},
         KeyEventKind::flagsChanged,
         KeyCode::unmapped,
         0,
         ""},
        {"AltGr key is a modifier change",
         {IBUS_KEY_ISO_Level3_Shift, 100, 0},
         KeyEventKind::flagsChanged,
         KeyCode::unmapped,
         0,
         ""},
    };
    // The expected masks follow the table. Mod1 and Meta give option, Mod4 or the Super bit give
    // command, Mod5 gives nothing, and Shift and Control give their own bits. Return, Tab,
    // BackSpace, Escape and Delete carry control characters; arrows, keypad Enter and ISO_Left_Tab
    // carry none. A modifier key's own bit is absent from the state on press and present on
    // release, so a press adds it and a release removes it, keeping other held bits such as
    // Control. Caps Lock and ISO_Level3_Shift change flags with an empty mask.
    expectTranslations<KeyTranslator>(cases);
}

// A virtual keyboard uploads a keymap of its own: its keycodes carry whatever keysyms it needs,
// the number row's too. The keysym says what the key is; the keycode tells a digit only for a
// symbol typed with Shift.
TEST(IBusKeyTranslation, TheKeysymDecidesUnderAVirtualKeymap) {
    // Letters and punctuation on number-row codes stay unmapped. A digit keysym is that digit
    // wherever its code lies, even past the keyboard. Only the shifted section sign, which is not
    // a digit itself, takes digit3 from code 4.
    expectTranslations<KeyTranslator>(std::vector<Case>{
        {"n on the 1 key's code",
         {IBUS_KEY_n, 2, 0},
         KeyEventKind::keyDown,
         KeyCode::unmapped,
         0,
         "n"},
        {"i on the 3 key's code",
         {IBUS_KEY_i, 4, 0},
         KeyEventKind::keyDown,
         KeyCode::unmapped,
         0,
         "i"},
        {"Shift+N on the 5 key's code",
         {IBUS_KEY_N, 6, IBUS_SHIFT_MASK},
         KeyEventKind::keyDown,
         KeyCode::unmapped,
         ModifierMask::shift,
         "N"},
        {"comma on the 2 key's code",
         {IBUS_KEY_comma, 3, 0},
         KeyEventKind::keyDown,
         KeyCode::unmapped,
         0,
         ","},
        {"2 on a letter's code",
         {IBUS_KEY_2, 49, 0},
         KeyEventKind::keyDown,
         KeyCode::digit2,
         0,
         "2"},
        {"7 on a code past the keyboard",
         {IBUS_KEY_7, 200, 0},
         KeyEventKind::keyDown,
         KeyCode::digit7,
         0,
         "7"},
        {"Shift+2 as section sign on the 3 key (German)",
         {IBUS_KEY_section, 4, IBUS_SHIFT_MASK},
         KeyEventKind::keyDown,
         KeyCode::digit3,
         ModifierMask::shift,
         "\u00a7"},
    });
}

// The daemon's Shift events reach the shared tracker as the left and right keys (its rules are
// tested with it): an observed tap, then both keys held and let go one at a time.
TEST(IBusKeyTranslation, ShiftKeysAreToldApart) {
    // Each step pairs an event with whether Shift counts as held after it; the tap's release state
    // is IBUS_SHIFT_MASK | kRelease, because the state before a release already carries Shift.
    expectShiftSteps<KeyTranslator>(std::vector<ShiftStep<IBusKey>>{
        // A tap as observed: pressed with state 0, released with 0x40000001.
        {{IBUS_KEY_Shift_L, 42, 0}, true},
        {{IBUS_KEY_Shift_L, 42, 0x40000001}, false},
        // Left down, right down, left up: still Shift; right up: none.
        {{IBUS_KEY_Shift_L, 42, 0}, true},
        {{IBUS_KEY_Shift_R, 54, IBUS_SHIFT_MASK}, true},
        {{IBUS_KEY_Shift_L, 42, IBUS_SHIFT_MASK | kRelease}, true},
        {{IBUS_KEY_Shift_R, 54, IBUS_SHIFT_MASK | kRelease}, false},
    });
}

// applicationOfClient drops a gtk3-im: or gtk4-im: prefix and returns what follows; other names
// come back whole. An empty name, a prefix with nothing after it, and fake, xim and gnome-shell
// name no application.
TEST(IBusKeyTranslation, ClientNamesNameTheirApplication) {
    const struct {
        const char* client;
        std::optional<std::string> app;
    } cases[] = {
        {"gtk3-im:gedit", "gedit"},
        {"gtk4-im:org.gnome.TextEditor", "org.gnome.TextEditor"},
        {"QIBusInputContext", "QIBusInputContext"},
        {"tavo-test-editor", "tavo-test-editor"},
        {"", std::nullopt},
        {"gtk3-im:", std::nullopt},
        {"fake", std::nullopt},
        {"xim", std::nullopt},
        {"gnome-shell", std::nullopt},
    };
    // SCOPED_TRACE labels any failure with its client string, since all the cases run in one loop.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.client);
        EXPECT_EQ(applicationOfClient(c.client), c.app);
    }
}

// rootToYUp measures from the primary display's bottom-left: x minus the display's x, and the
// display's top plus its height minus the rectangle's bottom. For the first case, 768 − (151 + 98)
// = 519; for the second, 1930 − 1920 = 10 and 1024 − (100 + 20) = 904.
TEST(IBusKeyTranslation, RootRectanglesBecomeYUp) {
    // Observed caret 309,151 0x98 on a 1024x768 primary display at the root's origin.
    EXPECT_EQ(rootToYUp({309, 151, 0, 98}, {0, 0, 1024, 768}), (Rect{309, 519, 0, 98}));
    // A primary display right of a taller one: origin at its own bottom-left.
    EXPECT_EQ(rootToYUp({1930, 100, 2, 20}, {1920, 0, 1280, 1024}), (Rect{10, 904, 2, 20}));
}

}  // namespace
// pageIndexOfClick turns a click on a slot into an index. The row width is columns clamped to 1
// through 9. The row start is the selected index rounded down to a multiple of that width, and the
// clicked slot is added to it.
TEST(IBusLookupTable, AClickPicksInTheRowThatHoldsTheSelection) {
    // selected is the index of the current choice and clicked the slot within its row.
    struct Case {
        int selected;
        int columns;
        unsigned clicked;
        int picked;
    };
    // Traces: 12 / 9 gives row 1, and 9 + 2 = 11. 44 / 9 gives row 4, and 36 + 8 = 44. Twelve
    // columns act as nine, so 7 stays in row 0 and slot 1 is 1. Zero columns act as one, so 3 + 0
    // = 3. A selection of −1 gives row start 0.
    const Case cases[] = {
        {0, 9, 3, 3},    // a row of nine
        {12, 9, 2, 11},  // the grid's second row
        {44, 9, 8, 44},  // its fifth
        {-1, 9, 0, 0},   // nothing selected yet
        {7, 12, 1, 1},   // rows are at most nine
        {3, 0, 0, 3},    // and at least one
    };
    // The streamed values name the failing case.
    for (const auto& c : cases) {
        EXPECT_EQ(pageIndexOfClick(c.selected, c.columns, c.clicked), c.picked)
            << c.selected << " " << c.columns << " " << c.clicked;
    }
}

}  // namespace tavo::fe::ibus
