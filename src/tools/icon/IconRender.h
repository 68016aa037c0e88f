// The application icon's layers, drawn by the overlay's own GPU programs without a
// display: a snowman ("man.png"), the snow front with its seven bulbs ("front.png")
// and the bulbs' light on black ("glow.png"), each 1024 x 1024 at one point per
// pixel in one coordinate space, so that they line up when stacked.
#pragma once

#include "render/GpuRecords.h"

#include <string>
#include <vector>

class Renderer;

namespace IconRender {

constexpr int kSide = 1024;

// What one layer draws: piles, then figures, then sprites.
struct Layer {
    std::vector<FigureGPU> figures;
    std::vector<PileGPU> piles;
    std::vector<float> heights;
    std::vector<SpriteGPU> sprites;
    bool black = false;  // opaque black under the drawing, else transparent
};

// The three layers' records.
Layer man();
Layer front();
Layer glow();
// The snow front's column heights, one per pixel column.
std::vector<float> frontHeights();

// Renders the three layers into `dir` (made with its parents when missing). Prints
// nothing when done and answers 0; otherwise one "orvane: " line on standard error
// and 1, with no layer left half written.
int run(const std::string& dir);

// Draws `layer` into a fresh 1024 x 1024 target and writes it to `path` as PNG,
// whole or not at all. False with `why` said when the file cannot be written.
bool write(Renderer& renderer, const Layer& layer, const std::string& path, std::string* why);

}  // namespace IconRender
