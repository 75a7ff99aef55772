// User dictionary text: whatever it holds, the user words must stay listable and exportable, and
// the export must import again.
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static TavoEngine* engine = tavo_engine_new();
    static TavoEngine* other = tavo_engine_new();
    const std::string text = tavo::fuzz::as_text(data, size);
    const int merge = size > 0 && (data[0] & 1);
    (void)tavo_engine_import_user_dict(engine, text.c_str(), merge);
    tavo::fuzz::require_text(tavo_engine_get_user_words(engine), "user words listed");
    tavo::fuzz::require_text(tavo_engine_save_user_dict(engine), "counts saved");
    char* exported = tavo_engine_export_user_dict(engine);
    tavo::fuzz::require(exported != nullptr, "user words exported");
    tavo::fuzz::require(tavo_engine_import_user_dict(other, exported, 0) >= 0, "export imports");
    tavo_string_free(exported);
    if (tavo::fuzz::every(256)) tavo_engine_clear_user_words(engine);
    return 0;
}
