// System dictionary text: the layout guessing and line parser, then the import into a store and
// the rebuild of the lexicon from it, then the export, which must import again. (Its rows need
// not come back the same: a word may look like a header name or a reading to the guessing.)
#include "fuzz_support.h"
#include "storage/tsv.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static TavoEngine* engine = tavo_engine_new_with_db(":memory:");
    tavo::fuzz::require(engine != nullptr, "in-memory store opens");
    const std::string text = tavo::fuzz::as_text(data, size);
    (void)tavo::core::parse_tavodict_tsv(text);
    const int32_t imported = tavo_engine_import_tavodict_dict(engine, text.c_str(), 1);
    if (imported < 0) return 0;
    char* exported = tavo_engine_export_tavodict_dict(engine);
    tavo::fuzz::require(exported != nullptr, "export of what was imported");
    tavo::fuzz::require(tavo_engine_import_tavodict_dict(engine, exported, 1) >= 0,
                        "export imports");
    tavo_string_free(exported);
    return 0;
}
