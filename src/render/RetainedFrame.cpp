#include "render/RetainedFrame.h"

#include "platform/gl/GlContext.h"
#include "platform/gl/OffscreenTarget.h"
#include "render/FigureBounds.h"

#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr int kPictureCell = 4;  // pixels: the damage of the picture
// Frames without firework stars after which the sky and the piles are kept as one
// layer again: a show's shells come a few seconds apart, and each change of the
// layers redraws the whole frame.
constexpr int kStarlessFrames = 150;

// Whether textures can be cleared without drawing (glClearTexSubImage: 4.4, or the extension).
bool clearTextureAvailable() { return glOffers(4, 4, "GL_ARB_clear_texture"); }

}  // namespace

struct RetainedFrame::Layer {
    std::vector<Renderer::PassGroup> groups;
    std::unique_ptr<OffscreenTarget> target;
    DamageGrid grid;      // where it changed this frame
    DamageGrid coverage;  // where it holds anything, within the picture's damage
};

RetainedFrame::RetainedFrame() : under_(new Layer), over_(new Layer), framesWithoutStars_(kStarlessFrames) {
    under_->groups = {Renderer::PassGroup::sky, Renderer::PassGroup::stars, Renderer::PassGroup::piles};
    over_->groups = {Renderer::PassGroup::over};
}

// While stars fly the sky and the piles are kept apart, the stars drawn between
// them straight into the picture; else one layer holds all three. The layers are
// drawn anew (the frame is made invalid) when this changes. Without the memory for
// the piles' layer the stars stay in the one layer.
void RetainedFrame::splitUnder(bool split, int width, int height) {
    if (split == bool(piles_)) return;
    using G = Renderer::PassGroup;
    if (split) {
        auto piles = std::make_unique<Layer>();
        piles->target = OffscreenTarget::create(width, height);
        if (!piles->target) return;
        piles->groups = {G::piles};
        piles->grid.reset(width, height, kLayerCell);
        piles_ = std::move(piles);
        under_->groups = {G::sky};
    } else {
        piles_.reset();  // a frame's worth of pixels, let go between shows
        under_->groups = {G::sky, G::stars, G::piles};
    }
    valid_ = false;
}

RetainedFrame::~RetainedFrame() = default;

void RetainedFrame::setClearsInStorage(bool on) {
    clearsInStorage_ = on;
    picture_.reset();  // made again, and the frame drawn whole, at the next draw
}

long long RetainedFrame::damagedPixels() const {
    long long n = 0;
    for (const DamageRect& r : rects_) n += static_cast<long long>(r.w) * r.h;
    return n;
}

const std::vector<DamageRect>& RetainedFrame::draw(Renderer& renderer, const FrameRecords& world, FrameArena& arena,
                                                   const WorldRect& rect, float scale, int width, int height) {
    rects_.clear();
    if (!picture_ || picture_->width() != width || picture_->height() != height) {
        picture_ = OffscreenTarget::create(width, height);
        under_->target = OffscreenTarget::create(width, height);
        over_->target = OffscreenTarget::create(width, height);
        if (!picture_ || !under_->target || !over_->target) {
            picture_.reset();
            return rects_;
        }
        clearsTexture_ = clearsInStorage_ && clearTextureAvailable();
        damage_.reset(width, height, kPictureCell);
        under_->grid.reset(width, height, kLayerCell);
        over_->grid.reset(width, height, kLayerCell);
        splitUnder(false, width, height);
        valid_ = false;
    }
    framesWithoutStars_ = world.gStars.empty() ? std::min(framesWithoutStars_ + 1, kStarlessFrames) : 0;
    splitUnder(framesWithoutStars_ < kStarlessFrames, width, height);
    const bool split = piles_ != nullptr;
    if (!picture_->topFirst() || rect != rect_ || scale != scale_) valid_ = false;
    rect_ = rect;
    scale_ = scale;
    damage_.clear();
    for (Layer* layer : {under_.get(), piles_.get(), over_.get()})
        if (layer) layer->grid.clear();

    picture_->bind();
    if (!renderer.beginFrame(world, arena, rect, scale)) return rects_;
    renderer.labels().instances(world.gLabels, labelScratch_);

    // What moves is drawn anew every frame, where it was and where it is; only a
    // world that did not step since the last frame (held, or drawn twice) has
    // nothing of it to redraw. A flake looks the same as long as its record is the
    // same (flakes held from the last step, RecordPacer), and the glints as long as
    // they and their clock (the figures') are; drops on the glass shimmer with the
    // world's clock, so their boxes alone do not say it.
    const std::vector<GlintGPU>& glints = renderer.glints();
    std::vector<WorldBox> moving;
    moving.reserve(world.gFlakes.size() + glints.size() + world.gGlass.size());
    for (const FlakeGPU& f : world.gFlakes) moving.push_back(flakeBox(f, scale));
    for (const GlintGPU& g : glints) moving.push_back(glintBox(g));
    for (const SpriteGPU& s : world.gGlass) moving.push_back(spriteBox(s));

    const size_t flakes = world.gFlakes.size(), glintEnd = flakes + glints.size();
    const double glintClock = world.heldFigureTime.value_or(world.time);
    const bool glintsStill = valid_ && glintClock == keptGlintClock_ && sameList(glints, keptGlints_);
    bool worldMoved = true;
    waiting_.clear();
    if (valid_) {
        // A changed scale makes the frame invalid: the last boxes are at this scale too.
        worldMoved = world.time != lastTime_ || moving != movingBoxes_;
        auto sameFlake = [&](size_t i) {
            return i < flakes && i < keptFlakes_.size() && sameBytes(keptFlakes_[i], world.gFlakes[i]);
        };
        const size_t keptGlintEnd = keptFlakes_.size() + keptGlints_.size();
        for (size_t i = 0; i < movingBoxes_.size(); ++i) {
            const bool changed = i < keptFlakes_.size() ? !sameFlake(i) : i < keptGlintEnd ? !glintsStill : worldMoved;
            if (changed) damage_.add(movingBoxes_[i], rect, scale);
        }
        for (size_t i = 0; i < moving.size(); ++i) {
            if (i < flakes ? sameFlake(i) : i < glintEnd && glintsStill) waiting_.push_back(i);
            else if (i < glintEnd || worldMoved) damage_.add(moving[i], rect, scale);
        }
        diffLayers(renderer, world, rect, scale);
    } else {
        damage_.addAll();
        for (Layer* layer : {under_.get(), piles_.get(), over_.get()})
            if (layer) layer->grid.addAll();
    }
    auto stageEnded = [this](const char* stage) {
        if (probe_) probe_(stage);
    };
    if (under_->grid.any()) redrawLayer(renderer, *under_, world, arena);
    if (split && piles_->grid.any()) redrawLayer(renderer, *piles_, world, arena);
    stageEnded("under layer");
    if (over_->grid.any()) redrawLayer(renderer, *over_, world, arena);
    stageEnded("over layer");
    if (damage_.any()) redrawOnlyWhatIsReached(renderer, world, arena, moving, glintEnd, worldMoved);

    rects_ = damage_.rects();
    if (!rects_.empty()) {
        picture_->bind();
        // A layer is transparent outside its records' boxes: laying it there adds nothing.
        const std::vector<DamageRect> under = layerPatches(*under_, world, rect, scale);
        const std::vector<DamageRect> piles = split ? layerPatches(*piles_, world, rect, scale) : std::vector<DamageRect>{};
        const std::vector<DamageRect> over = layerPatches(*over_, world, rect, scale);
        // Cleared straight in its storage where the driver can: a software renderer
        // would otherwise shade every pixel of the damage to write zeros. (Copying
        // the layers in where nothing lies beneath them saves no more: the calls
        // cost what the patches they spare do.)
        if (clearsTexture_) {
            for (const DamageRect& r : rects_)
                glClearTexSubImage(picture_->texture(), 0, r.x, r.y, 0, r.w, r.h, 1, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
        } else {
            renderer.drawPatches(arena, rects_, 0);
        }
        stageEnded("clear");
        renderer.drawGroup(Renderer::PassGroup::far, world, arena);
        stageEnded("far flakes");
        renderer.drawPatches(arena, under, under_->target->texture());
        stageEnded("under patches");
        if (split) {
            renderer.drawGroup(Renderer::PassGroup::stars, world, arena);
            renderer.drawPatches(arena, piles, piles_->target->texture());
            stageEnded("stars and pile patches");
        }
        renderer.drawGroup(Renderer::PassGroup::glints, world, arena);
        stageEnded("glints");
        renderer.drawPatches(arena, over, over_->target->texture());
        stageEnded("over patches");
        renderer.drawGroup(Renderer::PassGroup::top, world, arena);
        stageEnded("top");
    }
    keep(world, renderer);
    movingBoxes_.swap(moving);
    keptFlakes_ = world.gFlakes;
    keptGlints_ = glints;
    keptGlintClock_ = glintClock;
    lastTime_ = world.time;
    valid_ = true;
    return rects_;
}

// Each pass of the picture draws all its records over the damage: one drawn
// outside it would show twice there. Drops on the glass of a world that did not
// move are drawn over all the damage, each wholly (they are few); a flake or glint
// that did not change is drawn only where the damage reaches it, and then wholly
// too, which may reach others.
void RetainedFrame::redrawOnlyWhatIsReached(Renderer& renderer, const FrameRecords& world, FrameArena& arena,
                                            const std::vector<WorldBox>& moving, size_t glintEnd, bool worldMoved) {
    const size_t flakes = world.gFlakes.size();
    if (!worldMoved)
        for (size_t i = glintEnd; i < moving.size(); ++i) damage_.add(moving[i], rect_, scale_);
    if (piles_) markStars(damage_, world, rect_, scale_);  // drawn into the picture, each wholly
    if (waiting_.empty()) return;
    bool reached = true;
    while (reached) {
        reached = false;
        size_t kept = 0;
        for (size_t i : waiting_) {
            if (damage_.touches(moving[i], rect_, scale_)) {
                damage_.add(moving[i], rect_, scale_);
                reached = true;
            } else {
                waiting_[kept++] = i;
            }
        }
        waiting_.resize(kept);
    }
    if (waiting_.empty()) return;

    // The glints drawn: those the damage reached, in order.
    const auto firstGlint = std::lower_bound(waiting_.begin(), waiting_.end(), flakes);
    if (firstGlint != waiting_.end()) {
        const std::vector<GlintGPU>& glints = renderer.glints();
        drawnGlints_.clear();
        auto unreached = firstGlint;
        for (size_t g = 0; g < glints.size(); ++g) {
            if (unreached != waiting_.end() && *unreached == flakes + g) ++unreached;
            else drawnGlints_.push_back(glints[g]);
        }
        renderer.drawOnlyGlints(drawnGlints_);
    }
    if (firstGlint == waiting_.begin()) return;

    // The flakes drawn: all but those the damage does not reach, in order.
    drawnFlakes_.clear();
    FlakeRanges drawn;
    const FlakeRanges& all = world.flakeRanges;
    size_t skip = 0;
    for (FlakeRange FlakeRanges::*layer : {&FlakeRanges::far, &FlakeRanges::mid, &FlakeRanges::near}) {
        const FlakeRange& r = all.*layer;
        (drawn.*layer).start = uint32_t(drawnFlakes_.size());
        for (size_t i = r.start; i < size_t(r.start) + r.count && i < flakes; ++i) {
            while (skip < waiting_.size() && waiting_[skip] < i) ++skip;
            if (skip < waiting_.size() && waiting_[skip] == i) continue;
            drawnFlakes_.push_back(world.gFlakes[i]);
        }
        (drawn.*layer).count = uint32_t(drawnFlakes_.size()) - (drawn.*layer).start;
    }
    renderer.drawOnlyFlakes(drawnFlakes_, drawn, arena);
}

// Marks in each layer's grid the boxes of the records that changed (old place
// and new), and of those whose look follows the clock.
void RetainedFrame::diffLayers(Renderer& renderer, const FrameRecords& world, const WorldRect& rect, float scale) {
    DamageGrid& over = over_->grid;
    static const std::vector<Renderer::PassGroup> kStars = {Renderer::PassGroup::stars};
    markUnderChanges(under_->grid, kept_.under, world, renderer.heights(), rect, scale, under_->groups);
    if (piles_) {
        markUnderChanges(piles_->grid, kept_.under, world, renderer.heights(), rect, scale, piles_->groups);
        markUnderChanges(damage_, kept_.under, world, renderer.heights(), rect, scale, kStars);
    }
    // A moved, added or removed window changes what hides behind it.
    markOccluderChanges(over, kept_.under.occ, world.gOcc, rect, scale);
    // What is drawn from the clock looks the same only while the world stands still.
    const bool clockMoved = world.time != lastTime_;
    markSpriteChanges(over, kept_.back, world.gBack, clockMoved, rect, scale);
    markSpriteChanges(over, kept_.front, world.gFront, clockMoved, rect, scale);
    // Figures: their snow twinkles with their clock, so each is drawn again, in its
    // old place and its new, when the clock moved or its record changed.
    const bool figureClockMoved = world.heldFigureTime.value_or(world.time) != kept_.figureTime;
    for (size_t i = 0; i < std::max(kept_.figures.size(), world.gFigures.size()); ++i) {
        const FigureGPU* a = i < kept_.figures.size() ? &kept_.figures[i] : nullptr;
        const FigureGPU* b = i < world.gFigures.size() ? &world.gFigures[i] : nullptr;
        if (a && b && !figureClockMoved && sameBytes(*a, *b)) continue;
        if (a) over.add(figureBox(*a), rect, scale);
        if (b) over.add(figureBox(*b), rect, scale);
    }
    for (size_t i = 0; i < std::max(kept_.labels.size(), labelScratch_.size()); ++i) {
        const LabelGPU* a = i < kept_.labels.size() ? &kept_.labels[i] : nullptr;
        const LabelGPU* b = i < labelScratch_.size() ? &labelScratch_[i] : nullptr;
        if (a && b && sameBytes(*a, *b)) continue;
        if (a) over.add(labelBox(*a), rect, scale);
        if (b) over.add(labelBox(*b), rect, scale);
    }
}

// Clears the layer where it changed and draws its groups there again, a scissor
// rectangle at a time; the picture is then redrawn over the same pixels.
void RetainedFrame::redrawLayer(Renderer& renderer, Layer& layer, const FrameRecords& world, FrameArena& arena) {
    // Only the changed cells differ afterwards (the rest of a scissor rectangle is
    // drawn again as it was), so only they reach the picture's damage.
    const std::vector<DamageRect> cells = layer.grid.rects();
    for (const DamageRect& r : cells) damage_.add(r);
    redrawLayerRects(renderer, *layer.target, clusters(cells, kMaxLayerRects), layer.groups, world, arena, rect_,
                     scale_);
}

// The damage where the layer holds anything: the cells of the picture's damage
// that a box of one of the layer's records touches.
std::vector<DamageRect> RetainedFrame::layerPatches(Layer& layer, const FrameRecords& world, const WorldRect& rect,
                                                    float scale) {
    DamageGrid& g = layer.coverage;
    g.reset(damage_.width(), damage_.height(), kPictureCell);
    if (&layer != over_.get()) {
        markUnderCoverage(g, world, rect, scale, layer.groups);
    } else {
        for (const SpriteGPU& s : world.gBack) g.add(spriteBox(s), rect, scale);
        for (const SpriteGPU& s : world.gFront) g.add(spriteBox(s), rect, scale);
        for (const FigureGPU& f : world.gFigures) g.add(figureBox(f), rect, scale);
        for (const LabelGPU& l : labelScratch_) g.add(labelBox(l), rect, scale);
    }
    g.keepOnly(damage_);
    return g.rects();
}

void RetainedFrame::keep(const FrameRecords& world, Renderer& renderer) {
    kept_.under.take(world, renderer.heights());
    kept_.back = world.gBack;
    kept_.front = world.gFront;
    kept_.figures = world.gFigures;
    kept_.figureTime = world.heldFigureTime.value_or(world.time);
    kept_.labels = labelScratch_;
}
