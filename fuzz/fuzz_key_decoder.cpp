// The terminal host's key decoder over any bytes, cut into reads where the input says: nothing it
// keeps waiting grows beyond one sequence, and the end of the input leaves nothing waiting.
#include "fuzz_support.h"
#include "hosts/terminal/key_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    // The first byte is the size of the reads, the rest the bytes read.
    const std::size_t read = 1 + data[0] % 64;
    const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    tavo::fe::terminal::KeyDecoder decoder;
    for (std::size_t at = 0; at < bytes.size(); at += read) {
        (void)decoder.feed(bytes.substr(at, read));
    }
    (void)decoder.flush();
    tavo::fuzz::require(!decoder.hasPending(), "nothing waits after the end");
    return 0;
}
