#pragma once
// What every fuzz target shares: the input as a C string (the C interface stops at the first
// NUL, as a caller's string would), and a check that ends the run loudly.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "tavocore.h"

namespace tavo::fuzz {

inline std::string as_text(const std::uint8_t* data, std::size_t size) {
    return std::string(reinterpret_cast<const char*>(data), size);
}

// A broken promise of the interface is a finding like a crash.
inline void require(bool holds, const char* what) {
    if (!holds) {
        std::fprintf(stderr, "fuzz check failed: %s\n", what);
        std::abort();
    }
}

// A returned string must be there (the caller was promised one) and is released at once.
inline void require_text(char* text, const char* what) {
    require(text != nullptr, what);
    tavo_string_free(text);
}

// True once every `period` calls. Targets that keep one engine across inputs (building one per
// input would cost more than the input) forget what the inputs taught this often, so that memory
// stays bounded without a rebuild of the lexicon on every input.
inline bool every(unsigned period) {
    static unsigned calls = 0;
    return ++calls % period == 0;
}

// Splits the input at line feeds; each piece is one operation.
template <class OnPiece>
void for_each_line(std::string_view text, OnPiece&& on_piece) {
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        on_piece(text.substr(0, end));
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
}

}  // namespace tavo::fuzz
