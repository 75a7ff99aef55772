/*
 * Writes word entries as a JSON array of objects with "text", "pinyin" and "freq", in the order
 * they are given.
 */
#include "word_list_json.h"

#include <cstdio>

namespace tavo::core {

// Only backslash, quote and bytes below 0x20 are escaped; bytes from 0x80 up are copied as they
// are, so UTF-8 passes through unchanged.
void append_json_string(std::string& out, std::string_view text) {
    out += '"';
    for (char c : text) {
        if (c == '\\' || c == '"') {
            out += '\\';
            out += c;
        } else if (static_cast<unsigned char>(c) < 0x20) {
            char escaped[7];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(c));
            out += escaped;
        } else {
            out += c;
        }
    }
    out += '"';
}

std::string word_list_json(const std::vector<WordListEntry>& entries) {
    std::string out = "[";
    for (const auto& entry : entries) {
        // The output is longer than "[" only once an entry has been written, so every entry but
        // the first is preceded by a comma.
        if (out.size() > 1) out += ',';
        out += "{\"text\":";
        append_json_string(out, entry.text);
        out += ",\"pinyin\":";
        append_json_string(out, entry.pinyin);
        out += ",\"freq\":";
        out += std::to_string(entry.freq);
        out += '}';
    }
    out += ']';
    return out;
}

}  // namespace tavo::core
