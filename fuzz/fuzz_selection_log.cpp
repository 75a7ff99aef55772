// The selection log as the ranker trainer reads it, then fitted and evaluated: whatever the lines
// hold, the weights it writes are a file the input method accepts.
#include <sstream>

#include "fuzz_support.h"
#include "ranker_training.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::istringstream in(tavo::fuzz::as_text(data, size));
    const tavo::ranker::ReadResult read = tavo::ranker::read_records(in, 2048);
    tavo::fuzz::require(read.picks.size() + read.skipped <= read.lines, "each line counted once");
    tavo::ranker::FitOptions options;
    options.iterations = 20;
    const tavo::ranker::Weights weights = tavo::ranker::fit(read.picks, options);
    (void)tavo::ranker::evaluate(read.picks, weights);
    tavo::fuzz::require(tavo::ranker::valid_weights_json(tavo::ranker::weights_json(weights)),
                        "the fitted weights are a valid weights file");
    return 0;
}
