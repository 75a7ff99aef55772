// The engine's candidate list as the front end reads it.
#include "core/candidate.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text = tavo::fuzz::as_text(data, size);
    (void)tavo::fe::parseCandidateJSON(text);
    return 0;
}
