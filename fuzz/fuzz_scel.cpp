// Cell dictionaries: whatever the bytes, the reader either refuses the file with a reason and no
// words, or gives words that are valid UTF-8 with a reading of one syllable per character.
#include "dict_readers.h"
#include "fuzz_support.h"
#include "reader_checks.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Half the inputs carry the signature, so the fuzzer reaches past it at once.
    std::string bytes = tavo::fuzz::as_text(data, size);
    if (size > 0 && (data[0] & 1)) {
        std::string scel = {'\x40', '\x15', '\0',   '\0', '\x44', '\x43',
                            '\x53', '\x01', '\x01', '\0', '\0',   '\0'};
        scel.resize(0x1540, '\0');
        bytes = scel + bytes.substr(1);
    }
    tavo::fuzz::check_read(tavo::dictimport::readScel(bytes));
    return 0;
}
