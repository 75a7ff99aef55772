#include "platform/linux/font_text_measurer.h"

#include <cmath>

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

namespace tavo::fe {

struct FontTextMeasurer::Impl {
    FT_Library library = nullptr;
    FT_Face primary = nullptr;
    // Faces loaded for fallback, by file and face index; fallback choices by code point.
    mutable std::map<std::pair<std::string, int>, FT_Face> faces;
    mutable std::map<char32_t, FT_Face> fallbackFor;

    ~Impl() {
        for (auto& [key, face] : faces) FT_Done_Face(face);
        if (library) FT_Done_FreeType(library);
    }

    FT_Face load(const std::string& file, int index) const {
        auto key = std::make_pair(file, index);
        if (auto it = faces.find(key); it != faces.end()) return it->second;
        FT_Face face = nullptr;
        if (FT_New_Face(library, file.c_str(), index, &face) != 0) face = nullptr;
        faces[key] = face;
        return face;
    }

    // fontconfig's best sans-serif face that has `c` (any character when c is 0).
    FT_Face match(char32_t c) const {
        FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>("sans-serif"));
        if (c) {
            FcCharSet* set = FcCharSetCreate();
            FcCharSetAddChar(set, c);
            FcPatternAddCharSet(pattern, FC_CHARSET, set);
            FcCharSetDestroy(set);
        }
        FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
        FcDefaultSubstitute(pattern);
        FcResult result;
        FcPattern* found = FcFontMatch(nullptr, pattern, &result);
        FcPatternDestroy(pattern);
        FT_Face face = nullptr;
        FcChar8* file = nullptr;
        int index = 0;
        if (found && FcPatternGetString(found, FC_FILE, 0, &file) == FcResultMatch) {
            FcPatternGetInteger(found, FC_INDEX, 0, &index);
            face = load(reinterpret_cast<const char*>(file), index);
        }
        if (found) FcPatternDestroy(found);
        return face;
    }

    FT_Face faceFor(char32_t c) const {
        if (FT_Get_Char_Index(primary, c) != 0) return primary;
        if (auto it = fallbackFor.find(c); it != fallbackFor.end()) return it->second;
        FT_Face face = match(c);
        if (!face || FT_Get_Char_Index(face, c) == 0) face = primary;  // drawn as a missing glyph
        fallbackFor[c] = face;
        return face;
    }
};

namespace {

// Decodes one UTF-8 sequence; invalid bytes become U+FFFD, one byte at a time, as a view draws
// them.
char32_t next(std::string_view s, std::size_t& i) {
    unsigned char b = s[i];
    int len = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
    if (len == 0 || i + len > s.size()) {
        ++i;
        return 0xFFFD;
    }
    char32_t c = len == 1 ? b : b & (0x7F >> len);
    for (int k = 1; k < len; ++k) {
        unsigned char cb = s[i + k];
        if ((cb & 0xC0) != 0x80) {
            ++i;
            return 0xFFFD;
        }
        c = (c << 6) | (cb & 0x3F);
    }
    i += len;
    return c;
}

}  // namespace

FontTextMeasurer::FontTextMeasurer(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
FontTextMeasurer::~FontTextMeasurer() = default;

std::unique_ptr<FontTextMeasurer> FontTextMeasurer::create() {
    if (!FcInit()) return nullptr;
    auto impl = std::make_unique<Impl>();
    if (FT_Init_FreeType(&impl->library) != 0) return nullptr;
    impl->primary = impl->match(0);
    if (!impl->primary) return nullptr;
    return std::unique_ptr<FontTextMeasurer>(new FontTextMeasurer(std::move(impl)));
}

double FontTextMeasurer::width(std::string_view utf8, double pointSize) const {
    if (!(pointSize > 0)) return 0;
    // 26.6 fixed point, so fractional sizes and advances survive.
    auto size = FT_F26Dot6(std::lround(pointSize * 64));
    double w = 0;
    for (std::size_t i = 0; i < utf8.size();) {
        char32_t c = next(utf8, i);
        FT_Face face = impl_->faceFor(c);
        if (FT_Set_Char_Size(face, 0, size, 72, 72) != 0) continue;
        if (FT_Load_Char(face, c, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0) continue;
        w += double(face->glyph->advance.x) / 64;
    }
    return w;
}

}  // namespace tavo::fe
