/*
 * C entry points that create and free engine handles and release strings the library hands back.
 */
#include "ffi/guards.h"

#include <cstdlib>

extern "C" {

TavoEngine* tavo_engine_new(void) noexcept {
    return new TavoEngine();
}

void tavo_engine_free(TavoEngine* engine) noexcept {
    delete engine;
}

void tavo_string_free(char* text) noexcept {
    std::free(text);
}

}  // extern "C"
