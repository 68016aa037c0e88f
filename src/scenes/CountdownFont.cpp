#include "scenes/CountdownFont.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_BBOX_H
#include FT_GLYPH_H
#include FT_OUTLINE_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <strings.h>

namespace countdownfont {

namespace {

constexpr double kPixelsPerEm = 120;
// Texts are a year or a digit; anything larger than this is not ours to draw.
constexpr int kMaxSide = 4096;

struct Choice {
    std::string file;
    int index = 0;
};

// Asks fontconfig for `family` at black weight; answers the file only when the match
// really is that family (fontconfig substitutes freely), or any match when no
// family is required.
std::optional<Choice> match(const char* family, bool exact) {
    FcPattern* pattern = FcPatternCreate();
    if (!pattern) return std::nullopt;
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
    FcPatternAddInteger(pattern, FC_WEIGHT, FC_WEIGHT_BLACK);
    FcPatternAddInteger(pattern, FC_SLANT, FC_SLANT_ROMAN);
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* found = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);
    if (!found) return std::nullopt;
    std::optional<Choice> choice;
    FcChar8* foundFamily = nullptr;
    FcChar8* file = nullptr;
    int index = 0;
    const bool sameFamily = FcPatternGetString(found, FC_FAMILY, 0, &foundFamily) == FcResultMatch &&
                            strcasecmp(reinterpret_cast<const char*>(foundFamily), family) == 0;
    if ((sameFamily || !exact) && FcPatternGetString(found, FC_FILE, 0, &file) == FcResultMatch) {
        FcPatternGetInteger(found, FC_INDEX, 0, &index);
        choice = Choice{reinterpret_cast<const char*>(file), index};
    }
    FcPatternDestroy(found);
    return choice;
}

// The library and the face live as long as the process: they are opened at the
// first countdown and a few texts are drawn with them at each one after.
struct Font {
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    std::string file;
    float capHeight = 0;

    Font() {
        if (!FcInit()) return;
        std::optional<Choice> choice = match("Comfortaa", true);
        if (!choice) choice = match("sans-serif", false);
        if (!choice) return;
        if (FT_Init_FreeType(&library) != 0) {
            library = nullptr;
            return;
        }
        if (FT_New_Face(library, choice->file.c_str(), choice->index, &face) != 0) {
            std::fprintf(stderr, "countdown: cannot open the font %s\n", choice->file.c_str());
            face = nullptr;
            return;
        }
        if (FT_Set_Char_Size(face, 0, static_cast<FT_F26Dot6>(kPixelsPerEm * 64), 72, 72) != 0) {
            FT_Done_Face(face);
            face = nullptr;
            return;
        }
        file = choice->file;
        capHeight = measureCapHeight();
    }

    float measureCapHeight() {
        const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
        if (os2 && os2->version >= 2 && os2->sCapHeight > 0 && face->units_per_EM > 0)
            return static_cast<float>(os2->sCapHeight * kPixelsPerEm / face->units_per_EM);
        // Older tables lack the field: the top of the H.
        if (FT_Load_Char(face, 'H', FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) == 0 &&
            face->glyph->format == FT_GLYPH_FORMAT_OUTLINE) {
            FT_BBox box;
            FT_Outline_Get_BBox(&face->glyph->outline, &box);
            if (box.yMax > 0) return static_cast<float>(box.yMax) / 64.f;
        }
        return static_cast<float>(0.7 * kPixelsPerEm);
    }
};

Font& font() {
    static Font f;
    return f;
}

// Code points of a UTF-8 text; a byte that does not start a sequence stands alone.
std::vector<char32_t> codePoints(const std::string& text) {
    std::vector<char32_t> out;
    for (size_t i = 0; i < text.size();) {
        const auto b = static_cast<unsigned char>(text[i]);
        int len = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 1;
        if (i + static_cast<size_t>(len) > text.size()) len = 1;
        char32_t c = len == 1 ? b : b & (0x7F >> len);
        for (int k = 1; k < len; ++k)
            c = (c << 6) | (static_cast<unsigned char>(text[i + static_cast<size_t>(k)]) & 0x3F);
        out.push_back(c);
        i += static_cast<size_t>(len);
    }
    return out;
}

struct Target {
    TextBitmap* bitmap;
};

// Coverage spans of the anti-aliased rasteriser, y up from the bitmap's bottom row.
void paintSpans(int y, int count, const FT_Span* spans, void* user) {
    TextBitmap& b = *static_cast<Target*>(user)->bitmap;
    const int row = b.h - 1 - y;
    if (row < 0 || row >= b.h) return;
    for (int i = 0; i < count; ++i) {
        const int x0 = std::max(0, static_cast<int>(spans[i].x));
        const int x1 = std::min(b.w, static_cast<int>(spans[i].x) + static_cast<int>(spans[i].len));
        uint8_t* line = b.grey.data() + static_cast<size_t>(row) * static_cast<size_t>(b.w);
        for (int x = x0; x < x1; ++x)
            line[x] = std::max(line[x], spans[i].coverage);
    }
}

} // namespace

std::string file() {
    return font().file;
}

std::optional<TextBitmap> rasterise(const std::string& text) {
    Font& f = font();
    if (!f.face) return std::nullopt;

    // Lay the glyphs out along one baseline, keeping each outline.
    struct Placed {
        FT_Glyph glyph;
        FT_Pos pen; // 26.6
    };
    std::vector<Placed> placed;
    FT_Pos pen = 0;
    FT_BBox bounds{0, 0, 0, 0};
    bool any = false;
    for (char32_t c : codePoints(text)) {
        const FT_UInt index = FT_Get_Char_Index(f.face, c);
        if (FT_Load_Glyph(f.face, index, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0) continue;
        FT_GlyphSlot slot = f.face->glyph;
        if (slot->format == FT_GLYPH_FORMAT_OUTLINE && slot->outline.n_points > 0) {
            FT_Glyph glyph = nullptr;
            if (FT_Get_Glyph(slot, &glyph) == 0) {
                FT_BBox box;
                FT_Outline_Get_BBox(&slot->outline, &box);
                box.xMin += pen;
                box.xMax += pen;
                if (!any) {
                    bounds = box;
                } else {
                    bounds.xMin = std::min(bounds.xMin, box.xMin);
                    bounds.yMin = std::min(bounds.yMin, box.yMin);
                    bounds.xMax = std::max(bounds.xMax, box.xMax);
                    bounds.yMax = std::max(bounds.yMax, box.yMax);
                }
                any = true;
                placed.push_back({glyph, pen});
            }
        }
        // The unrounded advance (16.16) in 26.6.
        pen += static_cast<FT_Pos>(slot->linearHoriAdvance >> 10);
    }
    auto release = [&] {
        for (Placed& p : placed)
            FT_Done_Glyph(p.glyph);
    };
    if (!any) {
        release();
        return std::nullopt;
    }

    const double minX = bounds.xMin / 64.0, minY = bounds.yMin / 64.0;
    const double bw = (bounds.xMax - bounds.xMin) / 64.0, bh = (bounds.yMax - bounds.yMin) / 64.0;
    TextBitmap out;
    out.w = static_cast<int>(std::ceil(bw)) + 8;
    out.h = static_cast<int>(std::ceil(bh)) + 8;
    out.capHeight = f.capHeight;
    if (out.w > kMaxSide || out.h > kMaxSide) {
        release();
        return std::nullopt;
    }
    out.grey.assign(static_cast<size_t>(out.w) * static_cast<size_t>(out.h), 0);

    // The line sits so that its ink starts 4 pixels inside the left and bottom edges.
    const FT_Pos dx = std::lround((4 - minX) * 64), dy = std::lround((4 - minY) * 64);
    Target target{&out};
    for (Placed& p : placed) {
        FT_Outline& outline = reinterpret_cast<FT_OutlineGlyph>(p.glyph)->outline;
        FT_Outline_Translate(&outline, p.pen + dx, dy);
        FT_Raster_Params params{};
        params.flags = FT_RASTER_FLAG_AA | FT_RASTER_FLAG_DIRECT | FT_RASTER_FLAG_CLIP;
        params.gray_spans = paintSpans;
        params.user = &target;
        params.clip_box = {0, 0, out.w, out.h};
        FT_Outline_Render(f.library, &outline, &params);
    }
    release();
    return out;
}

} // namespace countdownfont
