// The C frame: handles, guards and returned strings, through the public header only.
#include "tavocore.h"

#include <gtest/gtest.h>

namespace {

TEST(EngineFrame, CreatesAndFreesMemoryEngines) {
    TavoEngine* a = tavo_engine_new();
    TavoEngine* b = tavo_engine_new();
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(a, b);
    tavo_engine_free(a);
    tavo_engine_free(b);
}

TEST(EngineFrame, NullArgumentsAreHarmless) {
    tavo_engine_free(nullptr);
    tavo_string_free(nullptr);
}

}  // namespace
