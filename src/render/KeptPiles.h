// The piles of whole frames (films, stills, the frame tool) kept in a layer of
// their own from one frame to the next.
//
// A pile's pixels follow from its record, its columns and the windows in front of
// it alone, and across a film most of them stand still; yet a pile of fallen leaves
// costs a software renderer more than all the rest of an autumn frame. So the
// piles are drawn into a layer the size of the frame, redrawn there only where a
// pile or its columns changed (as the overlay's kept frame does), and the layer is
// laid over the frame where piles lie.
//
// Works in a framebuffer with top-first rows whose viewport starts at its corner
// (every OffscreenTarget); elsewhere the piles are drawn straight into the frame.
#pragma once

#include "render/Damage.h"
#include "render/GpuRecords.h"
#include "render/Renderer.h"

#include <memory>
#include <vector>

class OffscreenTarget;

class KeptPiles {
public:
    KeptPiles();
    ~KeptPiles();
    KeptPiles(const KeptPiles&) = delete;
    KeptPiles& operator=(const KeptPiles&) = delete;

    // Draws the piles of the frame `renderer` began last (beginFrame, for the screen
    // `rect` at `scale`) into the bound framebuffer, over what it holds, and leaves
    // that framebuffer bound.
    void draw(Renderer& renderer, const FrameRecords& world, FrameArena& arena, const WorldRect& rect, float scale);

    // The next draw redraws the whole layer.
    void invalidate() { valid_ = false; }
    // Pixels of the layer the last draw redrew (for tests and benchmarks).
    long long redrawnPixels() const { return redrawn_; }

private:
    std::unique_ptr<OffscreenTarget> layer_;
    DamageGrid changed_;   // where the layer is redrawn this frame
    DamageGrid coverage_;  // where it holds piles
    std::vector<PileGPU> piles_;  // as last drawn
    std::vector<float> heights_;
    std::vector<float4> occ_;
    WorldRect rect_;
    float scale_ = 0;
    bool valid_ = false;
    long long redrawn_ = 0;
};
