/*
 * Reads a file the user chose and accepts it only as NUL-free, well-formed UTF-8; checks whether
 * text holds a line shaped like a dictionary row; and counts grapheme clusters with ICU's
 * character break iterator. readUtf8TextFile gets the bytes from readWholeFile and checks them
 * with the local isUtf8 validator before handing them over.
 */
#include "core/text_file.h"

#include <unicode/brkiter.h>
#include <unicode/unistr.h>

#include <cstdint>
#include <memory>

#include "core/atomic_file.h"

namespace tavo::fe {

namespace {

bool isUtf8(std::string_view s) {
    std::size_t i = 0;
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    while (i < s.size()) {
        unsigned char c = byte(i);
        std::size_t extra;
        std::uint32_t cp;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            extra = 1;
            cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            extra = 2;
            cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            extra = 3;
            cp = c & 0x07;
        } else {
            return false;
        }
        // The last continuation byte sits at i + extra, so it must be inside the string; a lead
        // byte such as E4 near the end fails here.
        if (i + extra >= s.size()) return false;
        for (std::size_t k = 1; k <= extra; ++k) {
            if ((byte(i + k) & 0xC0) != 0x80) return false;
            // Each continuation byte adds its low six bits, so E4 B8 80 builds 4, then 0x138, then
            // 0x4E00.
            cp = (cp << 6) | (byte(i + k) & 0x3F);
        }
        // Overlong forms, surrogates and values beyond Unicode are not UTF-8.
        static constexpr std::uint32_t kMinimum[] = {0, 0x80, 0x800, 0x10000};
        // For example, C0 80 decodes to 0 with one extra byte, below the 0x80 minimum, so it is
        // rejected.
        if (cp < kMinimum[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        i += extra + 1;
    }
    return true;
}

}  // namespace

bool readUtf8TextFile(const std::filesystem::path& path, std::string& text, std::string& error) {
    std::string bytes;
    std::string why;
    if (!readWholeFile(path, bytes, &why)) {
        error = "无法读取文件 " + path.string() + "（" + why + "）";
        return false;
    }
    if (bytes.find('\0') != std::string::npos || !isUtf8(bytes)) {
        error = "文件 " + path.string() + " 不是 UTF-8 编码的文本文件。";
        return false;
    }
    text = std::move(bytes);
    return true;
}

bool hasDictionaryRows(std::string_view text) {
    std::size_t start = 0;
    // The `<=` lets the text after the last newline be examined too, including empty text; start
    // then passes the size and the loop ends.
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        std::size_t first = line.find_first_not_of(" \t\r");
        if (first != std::string_view::npos && line[first] != '#') {
            std::size_t tab = line.find('\t', first);
            // A cell must follow the tab, so "word\t" alone is no row while "word\tci" is.
            if (tab != std::string_view::npos &&
                line.find_first_not_of(" \t\r", tab) != std::string_view::npos) {
                return true;
            }
        }
        start = end + 1;
    }
    return false;
}

int graphemeCount(std::string_view text) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> it(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    icu::UnicodeString s =
        icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), int32_t(text.size())));
    // Without a break iterator, code points are counted instead.
    if (U_FAILURE(status)) return s.countChar32();
    it->setText(s);
    int count = 0;
    // Each next() reaches the boundary after one cluster, so empty text counts 0.
    it->first();
    while (it->next() != icu::BreakIterator::DONE) ++count;
    return count;
}

}  // namespace tavo::fe
