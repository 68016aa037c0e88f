// What lies under the figures (the sky, stars and piles groups: sky sprites,
// firework stars, piles), kept as a layer from one frame to the next.
//
// The overlay's kept frame (RetainedFrame) keeps such a layer; so do whole frames
// (films, stills, the frame tool): a night sky, a moon, and piles of fallen leaves
// that cost a software renderer more than all the rest of an autumn frame mostly
// stand still from one frame of a film to the next. The layer is redrawn only where
// its records changed, and laid over the frame where it holds anything.
#pragma once

#include "render/Damage.h"
#include "render/GpuRecords.h"
#include "render/Renderer.h"

#include <memory>
#include <vector>

class OffscreenTarget;

// A kept layer's grid of what changed, in pixels, and the most rectangles it is
// redrawn in (each draws the layer's groups once); more are gathered into that many.
inline constexpr int kLayerCell = 8;
inline constexpr size_t kMaxLayerRects = 32;

// What an under layer was drawn from.
struct UnderRecords {
    std::vector<SpriteGPU> sky;
    std::vector<StarGPU> stars;
    std::vector<PileGPU> piles;
    std::vector<float> heights;  // the columns as drawn
    std::vector<float4> occ;
    double time = -1, fireworksClock = 0, wind = 0;

    void take(const FrameRecords& world, const std::vector<float>& drawnHeights);
};

// Marks in `grid` where a layer of `groups` (of the sky, stars and piles) of `world`
// (its piles drawn with `heights`) may differ from the one drawn from `was`: the
// boxes of the records that changed, old place and new, of those whose look follows
// a clock that moved, and of the windows that moved (what hides behind them).
void markUnderChanges(DamageGrid& grid, const UnderRecords& was, const FrameRecords& world,
                      const std::vector<float>& heights, const WorldRect& rect, float scale,
                      const std::vector<Renderer::PassGroup>& groups);
// Marks in `grid` the boxes of the windows that moved, came or went, old place and new.
void markOccluderChanges(DamageGrid& grid, const std::vector<float4>& was, const std::vector<float4>& is,
                         const WorldRect& rect, float scale);
// Marks in `grid` the boxes of the sprites that changed, came or went (old place
// and new), and of those whose look follows the clock when `clockMoved`.
void markSpriteChanges(DamageGrid& grid, const std::vector<SpriteGPU>& was, const std::vector<SpriteGPU>& is,
                       bool clockMoved, const WorldRect& rect, float scale);
// Marks in `grid` where a layer of `groups` (of the sky, stars and piles) of
// `world` may hold anything.
void markUnderCoverage(DamageGrid& grid, const FrameRecords& world, const WorldRect& rect, float scale,
                       const std::vector<Renderer::PassGroup>& groups);
// Marks in `grid` the boxes of the firework stars of `world` as they show.
void markStars(DamageGrid& grid, const FrameRecords& world, const WorldRect& rect, float scale);

// Clears `rects` of `layer` (pixels, top row 0) and draws `groups` of the frame
// `renderer` began last there again, each rectangle with the records reaching it;
// leaves `layer` bound.
void redrawLayerRects(Renderer& renderer, OffscreenTarget& layer, const std::vector<DamageRect>& rects,
                      const std::vector<Renderer::PassGroup>& groups, const FrameRecords& world, FrameArena& arena,
                      const WorldRect& rect, float scale);

// The under layer of whole frames.
class KeptUnder {
public:
    KeptUnder();
    ~KeptUnder();
    KeptUnder(const KeptUnder&) = delete;
    KeptUnder& operator=(const KeptUnder&) = delete;

    // Draws the sky, stars and piles groups of the frame `renderer` began last
    // (beginFrame, for the screen `rect` at `scale`) into the bound framebuffer, over
    // what it holds, and leaves that framebuffer bound. Kept only in a framebuffer
    // with top-first rows whose viewport starts at its corner (every
    // OffscreenTarget); elsewhere the groups are drawn straight into it.
    void draw(Renderer& renderer, const FrameRecords& world, FrameArena& arena, const WorldRect& rect, float scale);

    // Pixels of the layer the last draw redrew (for tests and benchmarks).
    long long redrawnPixels() const { return redrawn_; }

private:
    std::unique_ptr<OffscreenTarget> layer_;
    DamageGrid changed_;   // where the layer is redrawn this frame
    DamageGrid coverage_;  // where it holds anything
    UnderRecords kept_;
    WorldRect rect_;
    float scale_ = 0;
    bool valid_ = false;
    long long redrawn_ = 0;
};
