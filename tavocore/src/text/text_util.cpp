/*
 * Whitespace handling and number reading for the UTF-8 texts of the dictionary formats. Whitespace
 * means the characters is_unicode_space accepts, so ideographic and no-break spaces trim and split
 * like ASCII ones. Trimming and splitting return views into the caller's text, valid only while it
 * lives. The number readers accept a leading plus sign, reject anything left over after the
 * number, and return nothing instead of failing.
 */
#include "text/text_util.h"

#include <algorithm>
#include <charconv>

#include "text/utf8.h"

namespace tavo::core {

bool is_unicode_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
           c == 0x205F || c == 0x3000;
}

std::string_view trim_unicode(std::string_view text) {
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end) {
        std::size_t pos = begin;
        // utf8::next decodes the character at pos and moves pos past it, so begin advances by
        // whole characters.
        if (!is_unicode_space(utf8::next(text, pos))) break;
        begin = pos;
    }
    while (end > begin) {
        // Steps back over continuation bytes (10xxxxxx) to the lead byte of the last character,
        // then decodes forward from there.
        std::size_t lead = end - 1;
        while (lead > begin && (static_cast<unsigned char>(text[lead]) & 0xC0) == 0x80) --lead;
        std::size_t pos = lead;
        if (!is_unicode_space(utf8::next(text, pos))) break;
        end = lead;
    }
    return text.substr(begin, end - begin);
}

std::vector<std::string_view> split_unicode_space(std::string_view text) {
    std::vector<std::string_view> out;
    std::size_t pos = 0;
    // The loop ends at the first empty piece, which next_unicode_space_piece returns only once the
    // text is used up; runs of spaces yield no empty pieces.
    for (auto piece = next_unicode_space_piece(text, pos); !piece.empty();
         piece = next_unicode_space_piece(text, pos)) {
        out.push_back(piece);
    }
    return out;
}

// pos is a cursor kept across calls. For "ai  qing" the first call returns "ai" with pos 3, the
// second skips the other space and returns "qing" with pos 8, and the third returns empty.
std::string_view next_unicode_space_piece(std::string_view text, std::size_t& pos) {
    std::size_t start = pos;
    while (pos < text.size()) {
        const std::size_t at = pos;
        // Readings are split on every lookup: ASCII, nearly all of them, needs no decoding.
        const auto byte = static_cast<unsigned char>(text[pos]);
        const char32_t c = byte < 0x80 ? (++pos, byte) : utf8::next(text, pos);
        if (is_unicode_space(c)) {
            if (at > start) return text.substr(start, at - start);
            start = pos;
        }
    }
    return start < text.size() ? text.substr(start) : std::string_view();
}

std::optional<double> parse_decimal(std::string_view text) {
    // from_chars takes no leading plus sign; a decimal number may have one.
    if (text.starts_with('+') && text.size() > 1 && text[1] != '-' && text[1] != '+') {
        text.remove_prefix(1);
    }
    double value = 0;
    const auto [end, ec] =
        std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::general);
    // Text left after the number, as in "2.5x", makes the whole cell unreadable.
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

std::vector<std::optional<double>> read_number_list(std::string_view text) {
    // After trimming, any number of brackets is stripped from both ends.
    text = trim_unicode(text);
    while (text.starts_with('[')) text.remove_prefix(1);
    while (text.ends_with(']')) text.remove_suffix(1);
    std::vector<std::optional<double>> pieces;
    std::size_t start = 0;
    while (true) {
        const auto comma = text.find(',', start);
        const auto end = comma == std::string_view::npos ? text.size() : comma;
        // An unreadable piece keeps its place as an empty entry: "[1, x,3]" gives 1, none, 3, and
        // an empty text gives one empty entry.
        pieces.push_back(parse_decimal(trim_unicode(text.substr(start, end - start))));
        if (comma == std::string_view::npos) return pieces;
        start = comma + 1;
    }
}

bool has_control_char(std::string_view text) {
    // Bytes below 0x80 only ever stand for themselves in UTF-8.
    return std::any_of(text.begin(), text.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        // This catches C0 controls and DEL; C1 controls, which take two bytes in UTF-8, are not
        // caught.
        return byte < 0x20 || byte == 0x7F;
    });
}

bool unfit_for_word(std::string_view text) {
    // kMaxWordBytes bounds the size in bytes, not in characters.
    return text.size() > kMaxWordBytes || has_control_char(text);
}

bool has_ascii_letter(std::string_view text) {
    return std::any_of(text.begin(), text.end(),
                       [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); });
}

std::optional<std::int64_t> parse_i64(std::string_view cell) {
    // "+5" reads 5 and "-5" reads -5, while "+-5", "++5", "+" and " 5" read nothing.
    const bool plus = !cell.empty() && cell.front() == '+';
    if (plus) cell.remove_prefix(1);
    // from_chars takes a leading minus only; a lone sign or a second sign is no number.
    if (cell.empty() || cell.front() == '+' || (plus && cell.front() == '-')) return std::nullopt;
    std::int64_t value = 0;
    const auto [end, ec] = std::from_chars(cell.data(), cell.data() + cell.size(), value);
    // Out-of-range values make from_chars fail, so they read nothing.
    if (ec != std::errc() || end != cell.data() + cell.size()) return std::nullopt;
    return value;
}

// An unsigned 32-bit decimal with an optional leading "+".
std::optional<std::uint32_t> parse_u32(std::string_view cell) {
    if (!cell.empty() && cell.front() == '+') cell.remove_prefix(1);
    // Requiring a digit first rejects "-1" and a leading space. "4294967296" overflows and reads
    // nothing.
    if (cell.empty() || cell.front() < '0' || cell.front() > '9') return std::nullopt;
    std::uint32_t value = 0;
    const auto [end, ec] = std::from_chars(cell.data(), cell.data() + cell.size(), value);
    if (ec != std::errc() || end != cell.data() + cell.size()) return std::nullopt;
    return value;
}

}  // namespace tavo::core
