/*
 * Validates, decodes, encodes and slices UTF-8 text. is_valid is the strict check; next, decode,
 * char_count, first_char and slice_chars assume a text that passed it, so they never inspect
 * continuation bytes and only clamp at the end of the text. next reads the sequence length from
 * the lead byte through sequence_length, masks the lead byte and folds in six bits per
 * continuation byte; decode repeats next to the end, and append writes the reverse encoding,
 * choosing one to four bytes by the range of the scalar.
 */
#include "text/utf8.h"

#include <bit>
#include <cstdint>
#include <cstring>

namespace tavo::core::utf8 {

bool is_valid(std::string_view text) {
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    std::size_t n = text.size();
    std::size_t i = 0;
    while (i < n) {
        // Whole words of ASCII at once: the interface checks every string it returns, and the
        // candidate JSON is mostly keys and readings.
        if (n - i >= 8) {
            // memcpy is used instead of a pointer cast, so the load needs no alignment; masking
            // the top bit of all eight bytes and finding none set means eight ASCII bytes are
            // skipped at once.
            std::uint64_t word;
            std::memcpy(&word, s + i, sizeof word);
            if ((word & 0x8080808080808080ull) == 0) {
                i += 8;
                continue;
            }
        }
        // Reached with fewer than eight bytes left, or when the eight-byte word held a non-ASCII
        // byte; ASCII is then advanced one byte at a time up to that byte.
        unsigned char c = s[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        // The three-byte characters other than those after E0 and ED, which is every common
        // ideograph, by one pattern on four bytes (the fourth is left alone).
        if (n - i >= 4 && c != 0xE0 && c != 0xED) {
            std::uint32_t w;
            std::memcpy(&w, s + i, sizeof w);
            // The mask assumes byte 0 sits in the low bits, as a little-endian load gives; on
            // big-endian the word is swapped first. For 中 (E4 B8 AD): E4 & F0 = E0, B8 & C0 = 80,
            // AD & C0 = 80, so the pattern matches and three bytes are skipped.
            if constexpr (std::endian::native == std::endian::big) w = __builtin_bswap32(w);
            if ((w & 0x00C0C0F0u) == 0x008080E0u) {
                i += 3;
                continue;
            }
        }
        std::size_t len;
        // lo and hi bound only the second byte; the default 80..BF is the plain continuation
        // range, narrowed below for the leads that allow overlongs, surrogates or values above
        // U+10FFFF.
        unsigned char lo = 0x80, hi = 0xBF;
        // C0 and C1 are not accepted here because they could only start an overlong two-byte form;
        // they, stray continuation bytes and F5 to FF all reach the final else and fail.
        if (c >= 0xC2 && c <= 0xDF) {
            len = 2;
        } else if (c >= 0xE0 && c <= 0xEF) {
            len = 3;
            // A second byte of at least A0 after E0 rules out encoding a value below U+0800 in
            // three bytes.
            if (c == 0xE0) lo = 0xA0;
            if (c == 0xED) hi = 0x9F;  // surrogates
        } else if (c >= 0xF0 && c <= 0xF4) {
            len = 4;
            // After F0 a second byte of at least 90 rules out overlong four-byte forms; after F4
            // one of at most 8F keeps the value at or below U+10FFFF.
            if (c == 0xF0) lo = 0x90;
            if (c == 0xF4) hi = 0x8F;
        } else {
            return false;
        }
        // A sequence cut off by the end of the text fails here, before any byte past the end is
        // read.
        if (i + len > n) return false;
        if (s[i + 1] < lo || s[i + 1] > hi) return false;
        for (std::size_t k = 2; k < len; ++k) {
            if ((s[i + k] & 0xC0) != 0x80) return false;
        }
        i += len;
    }
    return true;
}

std::size_t sequence_length(unsigned char lead) {
    // Anything from F0 up, including bytes is_valid rejects, counts as four; a continuation byte
    // counts as one, so a walk over bad bytes still moves forward.
    if (lead >= 0xF0) return 4;
    if (lead >= 0xE0) return 3;
    if (lead >= 0xC0) return 2;
    return 1;
}

// Counts every byte that is not of the form 10xxxxxx, that is, each lead byte; on valid text that
// is the number of scalars.
std::size_t char_count(std::string_view text) {
    std::size_t count = 0;
    for (unsigned char c : text) {
        if ((c & 0xC0) != 0x80) ++count;
    }
    return count;
}

char32_t next(std::string_view text, std::size_t& pos) {
    auto lead = static_cast<unsigned char>(text[pos]);
    std::size_t len = sequence_length(lead);
    // A sequence cut short by the end of the text is decoded from the bytes that remain, so pos
    // never passes the end.
    if (pos + len > text.size()) len = text.size() - pos;
    // The lead keeps 7 - len payload bits: 0x1F for two bytes, 0x0F for three, 0x07 for four. For
    // 中 (E4 B8 AD): 4, then (4 << 6) | 0x38 = 0x138, then (0x138 << 6) | 0x2D = 0x4E2D.
    char32_t c = len == 1 ? lead : lead & (0x7F >> len);
    for (std::size_t k = 1; k < len; ++k) {
        c = (c << 6) | (static_cast<unsigned char>(text[pos + k]) & 0x3F);
    }
    pos += len;
    return c;
}

std::vector<char32_t> decode(std::string_view text) {
    std::vector<char32_t> out;
    // The byte count is an upper bound on the number of scalars, so the vector never reallocates.
    out.reserve(text.size());
    for (std::size_t pos = 0; pos < text.size();) out.push_back(next(text, pos));
    return out;
}

void append(std::string& out, char32_t c) {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

std::string encode(char32_t c) {
    std::string out;
    append(out, c);
    return out;
}

char32_t first_char(std::string_view text) {
    // An empty text and a text starting with U+0000 both give 0, so callers cannot tell them apart
    // from the result alone.
    if (text.empty()) return 0;
    std::size_t pos = 0;
    return next(text, pos);
}

std::string_view slice_chars(std::string_view text, std::size_t from, std::size_t count) {
    std::size_t pos = 0;
    // Steps over `from` characters by their lead bytes; a `from` past the last character stops at
    // the end and gives an empty slice.
    for (std::size_t i = 0; i < from && pos < text.size(); ++i) {
        pos += sequence_length(static_cast<unsigned char>(text[pos]));
    }
    // The last lead byte can announce more bytes than remain, so both ends are clamped; for "你好"
    // with from 1 and count 5, pos is 3 and end stops at 6, giving "好".
    if (pos > text.size()) pos = text.size();
    std::size_t end = pos;
    for (std::size_t i = 0; i < count && end < text.size(); ++i) {
        end += sequence_length(static_cast<unsigned char>(text[end]));
    }
    if (end > text.size()) end = text.size();
    return text.substr(pos, end - pos);
}

}  // namespace tavo::core::utf8
