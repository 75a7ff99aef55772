// "ranker_weights.json" as the input method reads it: what it accepts are seven finite numbers,
// and the text made of them is one the engine takes.
#include <cmath>

#include "core/engine_manager.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static TavoEngine* engine = tavo_engine_new();
    double weights[7] = {0, 0, 0, 0, 0, 0, 0};
    std::string why;
    if (!tavo::fe::parseRankerWeights(tavo::fuzz::as_text(data, size), weights, why)) {
        tavo::fuzz::require(!why.empty(), "a rejection gives its reason");
        return 0;
    }
    for (double w : weights) tavo::fuzz::require(std::isfinite(w), "accepted weights are finite");
    const std::string pushed = tavo::fe::rankerWeightsText(weights);
    tavo::fuzz::require(tavo_engine_set_ranker_weights(engine, pushed.c_str()) == 1,
                        "the engine takes the weights text");
    return 0;
}
