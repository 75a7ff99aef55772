#pragma once
// The system lexicon saved as one block of bytes, so that an open can skip building it from the
// dictionary table's rows. An image is only ever a cache of those rows: it names what it was built
// from, and one that is damaged, of another format or of other rows is refused.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "lexicon/dict.h"

namespace tavo::core {

// What an image must match to be used.
struct ImageStamp {
    std::uint64_t rows = 0;  // rows of the table it was built from
    bool scrambled = false;  // whether their frequencies were stored scrambled

    bool operator==(const ImageStamp&) const = default;
};

// An image's bytes in order, read a piece at a time, so that the whole image is never held at
// once: it is megabytes, read at every open.
class ImageSource {
  public:
    virtual ~ImageSource() = default;
    virtual std::uint64_t size() const = 0;
    // The next `n` bytes into `out`; false when they cannot be read.
    virtual bool next(char* out, std::size_t n) = 0;
};

class LexiconImage {
  public:
    // Raised whenever the layout below or the rules that build a lexicon from rows change, so that
    // images written by another build are never read.
    static constexpr std::uint32_t kFormat = 4;

    static std::string write(const Dict& dict, const ImageStamp& stamp);
    // The lexicon held in `bytes`, or none with the reason in `refusal`. Every count, offset and
    // order is checked, so a damaged image is refused rather than trusted.
    static std::optional<Dict> read(ImageSource& source, const ImageStamp& stamp,
                                    std::string& refusal);
    static std::optional<Dict> read(std::string_view bytes, const ImageStamp& stamp,
                                    std::string& refusal);

  private:
    class Builder;
    class Layout;
    class Reader;
    // The sizes and everything after them; false on anything inconsistent.
    static bool read_body(Reader& in, Dict& dict);
};

}  // namespace tavo::core
