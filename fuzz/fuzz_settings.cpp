// The fuzzy pinyin flags and the ranker weights as texts; the first line is one, the rest the
// other, and candidates are then ranked under them.
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static TavoEngine* engine = tavo_engine_new();
    const std::string text = tavo::fuzz::as_text(data, size);
    const std::size_t line = text.find('\n');
    const std::string flags = text.substr(0, line);
    const std::string weights = line == std::string::npos ? text : text.substr(line + 1);
    (void)tavo_engine_set_fuzzy_config(engine, flags.c_str());
    (void)tavo_engine_set_ranker_weights(engine, weights.c_str());
    for (const char* input : {"zhongguo", "sishi", "lan", "zgr", "xian"}) {
        tavo::fuzz::require_text(tavo_engine_process(engine, input), "process");
    }
    (void)tavo_engine_set_fuzzy_config(engine, "");
    (void)tavo_engine_set_ranker_weights(engine, "0,0,0,0,0,0,0");
    return 0;
}
