// The vector text an embedding callback returns, read leniently by the engine.
#include "engine/embedding.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto vector = tavo::core::parse_embedding_vector(tavo::fuzz::as_text(data, size));
    tavo::fuzz::require(!vector || !vector->empty(), "a vector holds a number");
    return 0;
}
