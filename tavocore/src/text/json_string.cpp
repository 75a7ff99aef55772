#include "text/json_string.h"

#include <array>
#include <cstdint>
#include <cstring>

namespace tavo::core {
namespace {

constexpr std::uint64_t kOnes = 0x0101010101010101ull;
constexpr std::uint64_t kHighBits = 0x8080808080808080ull;

constexpr auto kNeedsEscape = [] {
    std::array<bool, 256> table{};
    for (int c = 0; c < 0x20; ++c) table[c] = true;
    table['"'] = table['\\'] = true;
    return table;
}();

bool needs_escape(char c) {
    return kNeedsEscape[static_cast<unsigned char>(c)];
}

// Most texts are a few bytes: a library copy's call costs more than the copy.
void copy(char* out, const char* in, std::size_t n) {
    if (n > 8) {
        std::memcpy(out, in, n);
    } else {
        for (std::size_t i = 0; i < n; ++i) out[i] = in[i];
    }
}

// The position of the first byte at or after `from` that needs an escape, or the size. Texts
// are scanned eight bytes at a time: nearly none of them holds such a byte.
std::size_t next_escape(std::string_view text, std::size_t from) {
    std::size_t i = from;
    for (; i + 8 <= text.size(); i += 8) {
        std::uint64_t x;
        std::memcpy(&x, text.data() + i, 8);
        const auto has_zero = [](std::uint64_t v) { return (v - kOnes) & ~v & kHighBits; };
        // Bytes below 0x20, and bytes equal to a quote or a backslash.
        const std::uint64_t below = (x - 0x20 * kOnes) & ~x & kHighBits;
        if (below | has_zero(x ^ ('"' * kOnes)) | has_zero(x ^ ('\\' * kOnes))) break;
    }
    for (; i < text.size(); ++i) {
        if (needs_escape(text[i])) return i;
    }
    return i;
}

}  // namespace

char* write_json_string(char* out, std::string_view text) {
    static constexpr char kHex[] = "0123456789abcdef";
    *out++ = '"';
    std::size_t run = 0;
    for (std::size_t i = next_escape(text, 0); i < text.size(); i = next_escape(text, i + 1)) {
        copy(out, text.data() + run, i - run);
        out += i - run;
        run = i + 1;
        const auto c = static_cast<unsigned char>(text[i]);
        *out++ = '\\';
        if (c == '\\' || c == '"') {
            *out++ = static_cast<char>(c);
        } else {
            std::memcpy(out, "u00", 3);
            out[3] = kHex[c >> 4];
            out[4] = kHex[c & 0xF];
            out += 5;
        }
    }
    copy(out, text.data() + run, text.size() - run);
    out += text.size() - run;
    *out++ = '"';
    return out;
}

void append_json_string(std::string& out, std::string_view text) {
    const std::size_t at = out.size();
    out.resize(at + json_string_room(text));
    out.resize(static_cast<std::size_t>(write_json_string(out.data() + at, text) - out.data()));
}

}  // namespace tavo::core
