// The lexicon image reader over any body: the header is made to match (format, stamp, checksum),
// so every check of the contents is reached. What is read must work as a lexicon, and write an
// image that reads back.
#include <xxhash.h>

#include "fuzz_support.h"
#include "lexicon/lexicon_image.h"

namespace {

void put_u64(std::string& out, std::uint64_t value) {
    for (int i = 0; i < 8; ++i) out += static_cast<char>((value >> (8 * i)) & 0xff);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tavo::core;
    const std::string body = tavo::fuzz::as_text(data, size);
    const ImageStamp stamp{1, false};
    std::string image("TAVOLEX", 8);
    std::uint32_t format = LexiconImage::kFormat;
    for (int i = 0; i < 4; ++i) image += static_cast<char>((format >> (8 * i)) & 0xff);
    image.append(4, '\0');  // flags: not scrambled
    put_u64(image, stamp.rows);
    put_u64(image, XXH3_64bits(body.data(), body.size()));
    put_u64(image, body.size());
    image += body;

    std::string refusal;
    auto dict = LexiconImage::read(image, stamp, refusal);
    if (!dict) return 0;
    (void)dict->query_jianpin("a");
    (void)dict->query_single_chars("a");
    (void)dict->query_single_char_by_initial("z");
    std::string again_refusal;
    tavo::fuzz::require(LexiconImage::read(LexiconImage::write(*dict, stamp), stamp, again_refusal)
                            .has_value(),
                        "a lexicon that was read writes an image that reads back");
    dict->insert("a", "啊", 10, true);
    dict->remove_by_text("啊");
    return 0;
}
