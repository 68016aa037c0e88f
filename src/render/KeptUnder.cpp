#include "render/KeptUnder.h"

#include "platform/gl/OffscreenTarget.h"
#include "render/StarBounds.h"

#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// How far to either side a pile's pixel reads its columns: two for the slope and
// one between columns; a fallen leaf's outline reaches 6.2 from its centre, which
// reads the columns on either side of it.
int pileReach(const PileGPU& p) { return pileMaterial(p) == 3 ? 8 : 3; }

// A pile's columns as the pile program finds them in `heights`; false when it
// draws nothing.
bool pileColumns(const PileGPU& p, const std::vector<float>& heights, const float** first, int* count) {
    if (!std::isfinite(p.p0.z) || !std::isfinite(p.p0.w)) return false;
    const long long n = std::max<long long>(static_cast<long long>(p.p0.z + 0.5f), 1);
    const long long off = std::max<long long>(static_cast<long long>(p.p0.w + 0.5f), 0);
    if (off + n > static_cast<long long>(heights.size())) return false;
    *first = heights.data() + off;
    *count = static_cast<int>(n);
    return true;
}

// Marks in `grid` where the piles `is`, drawn with the columns `isHeights`, may
// differ from the piles `was` drawn with `wasHeights`: for the same pile, only the
// runs of columns that changed and the pixels that read them; else both boxes.
void markPileChanges(DamageGrid& grid, const std::vector<PileGPU>& was, const std::vector<float>& wasHeights,
                     const std::vector<PileGPU>& is, const std::vector<float>& isHeights, const WorldRect& rect,
                     float scale) {
    for (size_t i = 0; i < std::max(was.size(), is.size()); ++i) {
        const PileGPU* a = i < was.size() ? &was[i] : nullptr;
        const PileGPU* b = i < is.size() ? &is[i] : nullptr;
        if (a && b) {
            // The same pile (its columns may sit elsewhere in the heights array):
            // only the columns that changed, and those that read them.
            PileGPU pa = *a, pb = *b;
            pa.p0.w = pb.p0.w = 0;
            if (sameBytes(pa, pb)) {
                const float *ha = nullptr, *hb = nullptr;
                int na = 0, nb = 0;
                const bool va = pileColumns(*a, wasHeights, &ha, &na);
                const bool vb = pileColumns(*b, isHeights, &hb, &nb);
                if (!va && !vb) continue;
                if (va && vb && na == nb) {
                    // Each run of changed columns on its own: columns taken one at a
                    // time (fallen leaves) change far apart.
                    const int reach = pileReach(*b);
                    auto changed = [&](int c) { return std::memcmp(&ha[c], &hb[c], sizeof(float)) != 0; };
                    for (int c = 0; c < na; ++c) {
                        if (!changed(c)) continue;
                        const int first = c;
                        int last = c;
                        for (int k = c + 1; k < na && k <= last + 2 * reach + 4; ++k)
                            if (changed(k)) last = k;
                        c = last;
                        // The columns those pixels read, as they stood and as they stand.
                        const int lo = std::max(first - reach - 2, 0);
                        const int hi = std::min(last + reach + 2, na - 1);
                        float highest = 0;
                        for (int k = lo; k <= hi && std::isfinite(highest); ++k)
                            highest = std::isfinite(ha[k]) && std::isfinite(hb[k]) ? std::max({highest, ha[k], hb[k]})
                                                                                    : INFINITY;
                        grid.add(pileColumnsBox(*b, first - reach, last + reach, highest, scale), rect, scale);
                    }
                    continue;
                }
            }
        }
        if (a) grid.add(pileBox(*a), rect, scale);
        if (b) grid.add(pileBox(*b), rect, scale);
    }
}

}  // namespace

void UnderRecords::take(const FrameRecords& world, const std::vector<float>& drawnHeights) {
    sky = world.gSky;
    stars = world.gStars;
    piles = world.gPiles;
    heights = drawnHeights;
    occ = world.gOcc;
    time = world.time;
    fireworksClock = world.fireworksClock;
    wind = world.wind;
}

void markOccluderChanges(DamageGrid& grid, const std::vector<float4>& was, const std::vector<float4>& is,
                         const WorldRect& rect, float scale) {
    for (size_t i = 0; i < std::max(was.size(), is.size()); ++i) {
        const float4* a = i < was.size() ? &was[i] : nullptr;
        const float4* b = i < is.size() ? &is[i] : nullptr;
        if (a && b && sameBytes(*a, *b)) continue;
        for (const float4* r : {a, b})
            if (r) grid.add(occluderBox(*r), rect, scale);
    }
}

void markSpriteChanges(DamageGrid& grid, const std::vector<SpriteGPU>& was, const std::vector<SpriteGPU>& is,
                       bool clockMoved, const WorldRect& rect, float scale) {
    // Matched in order, a record that came or went (a flash before a show's puffs)
    // does not make every one after it look changed. Those left unmatched on either
    // side are marked; the matched keep their order, so wherever no marked box
    // reaches, the same records are drawn in the same order as before.
    auto same = [&](const SpriteGPU& a, const SpriteGPU& b) {
        return sameBytes(a, b) && !(clockMoved && spriteAnimated(b));
    };
    auto mark = [&](const SpriteGPU& s) { grid.add(spriteBox(s), rect, scale); };
    size_t i = 0, j = 0;
    while (i < was.size() && j < is.size()) {
        if (same(was[i], is[j])) {
            ++i, ++j;
        } else if (i + 1 < was.size() && same(was[i + 1], is[j])) {
            mark(was[i++]);  // gone
        } else if (j + 1 < is.size() && same(was[i], is[j + 1])) {
            mark(is[j++]);  // come
        } else {
            mark(was[i++]);
            mark(is[j++]);
        }
    }
    for (; i < was.size(); ++i) mark(was[i]);
    for (; j < is.size(); ++j) mark(is[j]);
}

void markUnderChanges(DamageGrid& grid, const UnderRecords& was, const FrameRecords& world,
                      const std::vector<float>& heights, const WorldRect& rect, float scale,
                      const std::vector<Renderer::PassGroup>& groups) {
    auto has = [&](Renderer::PassGroup g) { return std::find(groups.begin(), groups.end(), g) != groups.end(); };
    markOccluderChanges(grid, was.occ, world.gOcc, rect, scale);
    // What is drawn from the clock looks the same only while the world stands still.
    if (has(Renderer::PassGroup::sky)) markSpriteChanges(grid, was.sky, world.gSky, world.time != was.time, rect, scale);
    // Stars fly on the fireworks' clock: each is drawn again where it was and where it is.
    if (has(Renderer::PassGroup::stars) && (!was.stars.empty() || !world.gStars.empty()) &&
        (!sameList(was.stars, world.gStars) || was.fireworksClock != world.fireworksClock || was.wind != world.wind)) {
        for (const StarGPU& s : was.stars)
            grid.add(starShownBox(s, starClock(was.fireworksClock), starWind(was.wind), was.occ), rect, scale);
        markStars(grid, world, rect, scale);
    }
    if (has(Renderer::PassGroup::piles)) markPileChanges(grid, was.piles, was.heights, world.gPiles, heights, rect, scale);
}

void markStars(DamageGrid& grid, const FrameRecords& world, const WorldRect& rect, float scale) {
    for (const StarGPU& s : world.gStars)
        grid.add(starShownBox(s, starClock(world.fireworksClock), starWind(world.wind), world.gOcc), rect, scale);
}

void markUnderCoverage(DamageGrid& grid, const FrameRecords& world, const WorldRect& rect, float scale,
                       const std::vector<Renderer::PassGroup>& groups) {
    for (Renderer::PassGroup g : groups) {
        if (g == Renderer::PassGroup::sky)
            for (const SpriteGPU& s : world.gSky) grid.add(spriteBox(s), rect, scale);
        if (g == Renderer::PassGroup::piles)
            for (const PileGPU& p : world.gPiles) grid.add(pileBox(p), rect, scale);
        if (g == Renderer::PassGroup::stars) markStars(grid, world, rect, scale);
    }
}

void redrawLayerRects(Renderer& renderer, OffscreenTarget& layer, const std::vector<DamageRect>& rects,
                      const std::vector<Renderer::PassGroup>& groups, const FrameRecords& world, FrameArena& arena,
                      const WorldRect& rect, float scale) {
    layer.bind();
    glEnable(GL_SCISSOR_TEST);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glClearColor(0, 0, 0, 0);
    for (const DamageRect& r : rects) {
        glScissor(r.x, r.y, r.w, r.h);
        glClear(GL_COLOR_BUFFER_BIT);
        // The records that reach the rectangle (in world points, a pixel to spare).
        const WorldBox clip{float(rect.x + (r.x - 1) / scale), float(rect.y + (r.y - 1) / scale),
                            float(rect.x + (r.x + r.w + 1) / scale), float(rect.y + (r.y + r.h + 1) / scale)};
        renderer.setClip(&clip);
        for (Renderer::PassGroup g : groups) renderer.drawGroup(g, world, arena);
    }
    renderer.setClip(nullptr);
    glDisable(GL_SCISSOR_TEST);
}

KeptUnder::KeptUnder() = default;
KeptUnder::~KeptUnder() = default;

void KeptUnder::draw(Renderer& renderer, const FrameRecords& world, FrameArena& arena, const WorldRect& rect,
                     float scale) {
    static const std::vector<Renderer::PassGroup> kGroups = {Renderer::PassGroup::sky, Renderer::PassGroup::stars,
                                                             Renderer::PassGroup::piles};
    redrawn_ = 0;
    GLint frame = 0, origin = 0;
    GLint vp[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &frame);
    glGetIntegerv(GL_VIEWPORT, vp);
    glGetIntegerv(GL_CLIP_ORIGIN, &origin);
    // The layer's pixels must be the frame's: the same rows, the same corner (the
    // occluder mask is read at the pixel's own place).
    const bool fits = frame != 0 && origin == GL_UPPER_LEFT && vp[0] == 0 && vp[1] == 0;
    if (fits && (!layer_ || layer_->width() != vp[2] || layer_->height() != vp[3])) {
        layer_ = OffscreenTarget::create(vp[2], vp[3]);
        changed_.reset(vp[2], vp[3], kLayerCell);
        coverage_.reset(vp[2], vp[3], kLayerCell);
        valid_ = false;
    }
    if (!fits || !layer_ || !layer_->topFirst()) {
        for (Renderer::PassGroup g : kGroups) renderer.drawGroup(g, world, arena);
        return;
    }

    if (rect != rect_ || scale != scale_) valid_ = false;
    changed_.clear();
    if (valid_) markUnderChanges(changed_, kept_, world, renderer.heights(), rect, scale, kGroups);
    else changed_.addAll();
    if (changed_.any()) {
        const std::vector<DamageRect> rects = clusters(changed_.rects(), kMaxLayerRects);
        redrawLayerRects(renderer, *layer_, rects, kGroups, world, arena, rect, scale);
        for (const DamageRect& r : rects) redrawn_ += static_cast<long long>(r.w) * r.h;
        glBindFramebuffer(GL_FRAMEBUFFER, GLuint(frame));
        glViewport(vp[0], vp[1], vp[2], vp[3]);
    }

    // Laid over the frame where it holds anything; elsewhere it is transparent.
    coverage_.clear();
    markUnderCoverage(coverage_, world, rect, scale, kGroups);
    renderer.drawPatches(arena, coverage_.rects(), layer_->texture());

    kept_.take(world, renderer.heights());
    rect_ = rect;
    scale_ = scale;
    valid_ = true;
}
