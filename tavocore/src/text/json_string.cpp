#include "text/json_string.h"

#include <cstdio>

namespace tavo::core {

void append_json_string(std::string& out, std::string_view text) {
    out += '"';
    // Runs that need no escape, which is nearly every text, go in whole.
    std::size_t run = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const bool quoted = c == '\\' || c == '"';
        if (!quoted && static_cast<unsigned char>(c) >= 0x20) continue;
        out.append(text, run, i - run);
        run = i + 1;
        if (quoted) {
            out += '\\';
            out += c;
        } else {
            char escaped[7];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(c));
            out += escaped;
        }
    }
    out.append(text, run);
    out += '"';
}

}  // namespace tavo::core
