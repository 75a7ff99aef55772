// Plain word lists in any encoding: refused with a reason and no words, or words that are valid
// UTF-8 whose readings fit them.
#include "dict_readers.h"
#include "fuzz_support.h"
#include "reader_checks.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    tavo::fuzz::check_read(tavo::dictimport::readWordList(tavo::fuzz::as_text(data, size)));
    return 0;
}
