// C function that registers the front end's embedding callback.
#include "capi/arguments.h"
#include "capi/handle.h"
#include "engine/embedding.h"

extern "C" {

void tavo_engine_register_embedding(TavoEngine* engine, TavoEmbeddingCallback callback) noexcept {
    if (engine == nullptr || callback == nullptr) return;
    tavo::core::register_embedding(engine->engine, callback);
}

}  // extern "C"
