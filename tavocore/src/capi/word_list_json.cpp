/*
 * Serialises word entries into a compact JSON array. Text and pinyin are escaped by
 * append_json_string, and freq is written as a decimal integer, in the order of `entries`.
 */
#include "capi/word_list_json.h"

#include "text/json_string.h"

namespace tavo::core {

std::string word_list_json(const std::vector<WordListEntry>& entries) {
    std::string out = "[";
    for (const auto& entry : entries) {
        // A size above 1 means an object already follows "[", so a comma is needed; an empty list
        // yields "[]".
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
