#pragma once
// The tables the IBus and fcitx5 key translation tests share the shape of: one row an observed
// event of the host's protocol, and what the controller must see of it.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/key_event.h"

namespace tavo::fe {

template <typename Key>
struct KeyCase {
    const char* what;
    Key key;
    KeyEventKind kind;
    std::uint16_t code;
    std::uint32_t modifiers;
    const char* characters;  // not checked for modifier keys, which have none to speak of
};

// Each row through a fresh translator, so no row depends on the one before.
template <typename Translator, typename Key>
void expectTranslations(const std::vector<KeyCase<Key>>& cases) {
    for (const KeyCase<Key>& c : cases) {
        SCOPED_TRACE(c.what);
        Translator translator;
        const KeyEvent e = translator.translate(c.key);
        EXPECT_EQ(e.kind, c.kind);
        EXPECT_EQ(e.keyCode, c.code);
        EXPECT_EQ(e.modifiers, c.modifiers);
        if (c.kind != KeyEventKind::flagsChanged) {
            EXPECT_EQ(e.characters, c.characters);
            EXPECT_EQ(e.charactersIgnoringModifiers, c.characters);
        }
    }
}

template <typename Key>
struct ShiftStep {
    Key key;
    bool shiftAfter;
};

// The rows through one translator, in order: whether Shift is down after each Shift key event.
template <typename Translator, typename Key>
void expectShiftSteps(const std::vector<ShiftStep<Key>>& steps) {
    Translator translator;
    for (std::size_t i = 0; i < steps.size(); ++i) {
        SCOPED_TRACE(i);
        const KeyEvent e = translator.translate(steps[i].key);
        EXPECT_EQ(e.kind, KeyEventKind::flagsChanged);
        EXPECT_EQ(e.has(ModifierMask::shift), steps[i].shiftAfter);
    }
}

}  // namespace tavo::fe
