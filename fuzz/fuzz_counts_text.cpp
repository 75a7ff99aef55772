// The counts text: loading any text leaves counts that save, and user words that list and export.
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static TavoEngine* engine = tavo_engine_new_with_db(":memory:");
    tavo::fuzz::require(engine != nullptr, "in-memory store opens");
    const std::string text = tavo::fuzz::as_text(data, size);
    tavo_engine_load_user_dict(engine, text.c_str());
    tavo::fuzz::require_text(tavo_engine_save_user_dict(engine), "counts saved");
    tavo::fuzz::require(tavo_engine_flush(engine) == 0, "flush");
    tavo::fuzz::require_text(tavo_engine_export_user_dict(engine), "user words exported");
    if (tavo::fuzz::every(256)) tavo_engine_clear_user_words(engine);
    tavo::fuzz::require(tavo_engine_flush(engine) == 0, "a second flush");
    return 0;
}
