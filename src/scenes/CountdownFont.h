// The countdown's lettering: a text set in a heavy rounded font at 120 pixels per em
// and rasterised white on black, with the glyphs 4 pixels inside every edge.
//
// The font is Comfortaa Bold (Debian's fonts-comfortaa) when fontconfig has it, else
// the default sans at black weight. Glyphs are drawn unhinted from their outlines,
// so the same font file gives the same pixels on every machine.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct TextBitmap {
    int w = 0, h = 0;          // pixels
    std::vector<uint8_t> grey; // w x h bytes, rows from the top, 0 black .. 255 white
    float capHeight = 0;       // the font's cap height, pixels

    uint8_t at(int x, int y) const {
        return grey[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)];
    }
};

namespace countdownfont {

// The font file in use (empty when none could be opened).
std::string file();

// The text rasterised; none when no font opens, no glyph has ink or the bitmap is
// too large to make.
std::optional<TextBitmap> rasterise(const std::string& text);

} // namespace countdownfont
