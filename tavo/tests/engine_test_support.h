#pragma once
// Shared by the front-end tests that reach the engine through its C interface.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tavocore.h"

namespace tavo::fe::test {

// The text of a string the engine returned, which it frees; "" for null.
inline std::string takeString(char* text) {
    std::string copy = text == nullptr ? "" : text;
    tavo_string_free(text);
    return copy;
}

// A seed database made by the engine itself: one system word.
inline void makeSeed(const std::filesystem::path& path, const char* word, const char* pinyin) {
    TavoEngine* engine = tavo_engine_new_with_db(path.c_str());
    ASSERT_NE(engine, nullptr);
    ASSERT_EQ(tavo_engine_add_tavodict_word(engine, word, pinyin, 800), 0);
    tavo_engine_free(engine);
}

}  // namespace tavo::fe::test
