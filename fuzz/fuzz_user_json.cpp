// The JSON import of user words, escapes included: whatever it holds, the user words must stay
// listable and exportable, and the store must take them at a flush.
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static TavoEngine* engine = tavo_engine_new_with_db(":memory:");
    tavo::fuzz::require(engine != nullptr, "in-memory store opens");
    const std::string text = tavo::fuzz::as_text(data, size);
    tavo_engine_import_user_words(engine, text.c_str(), size > 0 && (data[0] & 1));
    tavo::fuzz::require(tavo_engine_flush(engine) == 0, "flush");
    tavo::fuzz::require_text(tavo_engine_get_user_words(engine), "user words listed");
    tavo::fuzz::require_text(tavo_engine_export_user_dict(engine), "user words exported");
    tavo::fuzz::require_text(tavo_engine_save_user_dict(engine), "counts saved");
    if (tavo::fuzz::every(256)) tavo_engine_clear_user_words(engine);
    tavo::fuzz::require(tavo_engine_flush(engine) == 0, "a second flush");
    return 0;
}
