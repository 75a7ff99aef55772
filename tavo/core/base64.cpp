/*
 * Converts bytes to padded base 64 and back. The encoder packs each group of three bytes into a
 * 24-bit number and writes four alphabet characters, filling a short last group with '='. The
 * decoder reverses this one four-character group at a time, mapping each character through
 * sextet(), and rejects any malformed input as a whole.
 */
#include "core/base64.h"

namespace tavo::fe {

namespace {
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int sextet(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}
}  // namespace

std::string encodeBase64(std::string_view bytes) {
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        unsigned n = static_cast<unsigned char>(bytes[i]) << 16;
        if (i + 1 < bytes.size()) n |= static_cast<unsigned char>(bytes[i + 1]) << 8;
        if (i + 2 < bytes.size()) n |= static_cast<unsigned char>(bytes[i + 2]);
        out += kAlphabet[(n >> 18) & 63];
        out += kAlphabet[(n >> 12) & 63];
        // Worked example: "M" (0x4D) gives n = 0x4D0000, so the sextets are 19 and 16 ("TQ"), and
        // both missing places become '=', giving "TQ==".
        out += i + 1 < bytes.size() ? kAlphabet[(n >> 6) & 63] : '=';
        out += i + 2 < bytes.size() ? kAlphabet[n & 63] : '=';
    }
    return out;
}

std::optional<std::string> decodeBase64(std::string_view text) {
    if (text.size() % 4 != 0) return std::nullopt;
    std::string out;
    for (std::size_t i = 0; i < text.size(); i += 4) {
        bool last = i + 4 == text.size();
        int pad = 0;
        unsigned n = 0;
        for (std::size_t j = 0; j < 4; ++j) {
            char c = text[i + j];
            // '=' is accepted only in the third or fourth place of the last group. It still shifts
            // n by six so the real bits stay at the top.
            if (c == '=' && last && j >= 2) {
                ++pad;
                n <<= 6;
                continue;
            }
            int v = sextet(c);
            // Rejects a character outside the alphabet, and any real character after a '=' (e.g.
            // "TQ=A").
            if (v < 0 || pad > 0) return std::nullopt;
            n = (n << 6) | static_cast<unsigned>(v);
        }
        out += static_cast<char>((n >> 16) & 0xFF);
        // Two pads leave one byte, one pad leaves two, none leaves three.
        if (pad < 2) out += static_cast<char>((n >> 8) & 0xFF);
        if (pad < 1) out += static_cast<char>(n & 0xFF);
    }
    return out;
}

}  // namespace tavo::fe
