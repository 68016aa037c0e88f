// A frame kept from one draw to the next, so that a frame costs what moved
// rather than the screen's area.
//
// The picture is built from the groups of Renderer::PassGroup. Those that rarely
// change, the sky, stars and piles under the figures and `over` (the lights and
// other sprites, figures, labels), are kept as layers and redrawn only where their
// records changed since the last frame. Firework stars fly on every frame: while a
// show has them they are drawn straight into the picture, over a layer of the sky
// and under one of the piles, so that the sky is not drawn again wherever a star
// flew. The picture itself is redrawn only over the damage: the boxes of every
// flake, twinkling cell, star and glass sprite of this frame and the last that
// changed (a flake's record, the glints or their clock; none when the world has
// not moved since), and whatever the layers redrew. There it is cleared, the far
// flakes drawn, the sky's layer laid over (with the stars and piles in it, or the
// stars drawn and the piles' layer laid over), the glints drawn, the `over` layer
// laid over, and the top group drawn, exactly as a whole frame would be; elsewhere
// the pixels are those of the last frame, which a whole redraw would give again.
//
// Needs top-first targets (glClipControl); without it every frame is drawn whole.
#pragma once

#include "render/Damage.h"
#include "render/KeptUnder.h"
#include "render/Renderer.h"

#include <functional>
#include <memory>
#include <vector>

class OffscreenTarget;

class RetainedFrame {
public:
    RetainedFrame();
    ~RetainedFrame();
    RetainedFrame(const RetainedFrame&) = delete;
    RetainedFrame& operator=(const RetainedFrame&) = delete;

    // Brings the picture (width x height pixels) up to `world` on the screen `rect`
    // at `scale`, and answers the rectangles of it that changed: empty when
    // nothing did, the whole picture after invalidate() or a change of view.
    // Needs the renderer's context current.
    const std::vector<DamageRect>& draw(Renderer& renderer, const FrameRecords& world, FrameArena& arena,
                                        const WorldRect& rect, float scale, int width, int height);
    // The next draw redraws everything.
    void invalidate() { valid_ = false; }
    // Whether the damage may be cleared straight in the picture's storage where the
    // driver can (the default) rather than by drawing over it, as on a driver that
    // cannot; both give the same bytes.
    void setClearsInStorage(bool on);

    // The picture: BGRA rows top first, premultiplied. Null before the first draw.
    OffscreenTarget* picture() { return picture_.get(); }

    // Called as each stage of a draw ends, with its name ("under layer", "over layer",
    // "clear", "far flakes", "under patches", "stars and pile patches" while stars
    // fly, "glints", "over patches", "top"), for benchmarks that time the stages;
    // none by default.
    void setStageProbe(std::function<void(const char*)> probe) { probe_ = std::move(probe); }

    // Pixels of the picture the last draw shaded, counting each rectangle of the
    // damage once (for benchmarks).
    long long damagedPixels() const;

private:
    struct Layer;
    void diffLayers(Renderer& renderer, const FrameRecords& world, const WorldRect& rect, float scale);
    void redrawLayer(Renderer& renderer, Layer& layer, const FrameRecords& world, FrameArena& arena);
    void keep(const FrameRecords& world, Renderer& renderer);
    void redrawOnlyWhatIsReached(Renderer& renderer, const FrameRecords& world, FrameArena& arena,
                                 const std::vector<WorldBox>& moving, size_t glintEnd, bool worldMoved);
    std::vector<DamageRect> layerPatches(Layer& layer, const FrameRecords& world, const WorldRect& rect, float scale);
    void splitUnder(bool split, int width, int height);

    std::unique_ptr<OffscreenTarget> picture_;
    std::unique_ptr<Layer> under_, over_;
    std::unique_ptr<Layer> piles_;  // the piles on their own while firework stars fly
    int framesWithoutStars_;
    DamageGrid damage_;
    std::vector<DamageRect> rects_;
    std::vector<WorldBox> movingBoxes_;  // flakes, glints and glass sprites of the last frame
    std::vector<FlakeGPU> keptFlakes_;   // the last frame's flakes
    // This frame's flakes the same as the last frame's, and its glints while they
    // and their clock are, in order: drawn only where the damage reaches them.
    std::vector<size_t> waiting_;
    std::vector<FlakeGPU> drawnFlakes_;
    std::vector<GlintGPU> keptGlints_, drawnGlints_;  // the last frame's; those drawn of this one's
    double keptGlintClock_ = -1;
    double lastTime_ = -1;               // the world's clock at the last frame
    bool valid_ = false;
    bool clearsInStorage_ = true;
    bool clearsTexture_ = false;  // the damage cleared in the picture's storage, not drawn
    WorldRect rect_;
    float scale_ = 0;

    // What the kept layers were drawn from.
    struct Kept {
        UnderRecords under;
        std::vector<SpriteGPU> back, front;
        std::vector<FigureGPU> figures;
        std::vector<LabelGPU> labels;
        double figureTime = -1;  // the clock the figures were drawn at
    } kept_;
    std::vector<LabelGPU> labelScratch_;
    std::function<void(const char*)> probe_;
};
