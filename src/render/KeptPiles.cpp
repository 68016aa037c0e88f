#include "render/KeptPiles.h"

#include "platform/gl/OffscreenTarget.h"

#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>

#include <cstring>

namespace {

constexpr int kCell = 8;  // pixels: the grids of what changed and what holds piles
// The layer is redrawn in at most this many rectangles (each draws the piles once).
constexpr size_t kMaxRects = 32;

template <class T> bool sameList(const std::vector<T>& a, const std::vector<T>& b) {
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(T)) == 0);
}

}  // namespace

KeptPiles::KeptPiles() = default;
KeptPiles::~KeptPiles() = default;

void KeptPiles::draw(Renderer& renderer, const FrameRecords& world, FrameArena& arena, const WorldRect& rect,
                     float scale) {
    redrawn_ = 0;
    if (world.gPiles.empty()) return;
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
        changed_.reset(vp[2], vp[3], kCell);
        coverage_.reset(vp[2], vp[3], kCell);
        valid_ = false;
    }
    if (!fits || !layer_ || !layer_->topFirst()) {
        renderer.drawGroup(Renderer::PassGroup::piles, world, arena);
        return;
    }

    // What changed since the layer was drawn: the view or a window in front of a
    // pile (rare) redraws it whole; otherwise only the columns that moved.
    if (rect.x != rect_.x || rect.y != rect_.y || rect.width != rect_.width || rect.height != rect_.height ||
        scale != scale_ || !sameList(occ_, world.gOcc))
        valid_ = false;
    changed_.clear();
    if (valid_) markPileChanges(changed_, piles_, heights_, world.gPiles, renderer.heights(), rect, scale);
    else changed_.addAll();

    if (changed_.any()) {
        layer_->bind();
        glEnable(GL_SCISSOR_TEST);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        glClearColor(0, 0, 0, 0);
        for (const DamageRect& r : clusters(changed_.rects(), kMaxRects)) {
            glScissor(r.x, r.y, r.w, r.h);
            glClear(GL_COLOR_BUFFER_BIT);
            // The piles that reach the rectangle (in world points, a pixel to spare).
            const WorldBox clip{float(rect.x + (r.x - 1) / scale), float(rect.y + (r.y - 1) / scale),
                                float(rect.x + (r.x + r.w + 1) / scale), float(rect.y + (r.y + r.h + 1) / scale)};
            renderer.setClip(&clip);
            renderer.drawGroup(Renderer::PassGroup::piles, world, arena);
            redrawn_ += static_cast<long long>(r.w) * r.h;
        }
        renderer.setClip(nullptr);
        glDisable(GL_SCISSOR_TEST);
        glBindFramebuffer(GL_FRAMEBUFFER, GLuint(frame));
        glViewport(vp[0], vp[1], vp[2], vp[3]);
    }

    // Laid over the frame where piles lie; elsewhere the layer is transparent.
    coverage_.clear();
    for (const PileGPU& p : world.gPiles) coverage_.add(pileBox(p), rect, scale);
    renderer.drawPatches(arena, coverage_.rects(), layer_->texture());

    piles_ = world.gPiles;
    heights_ = renderer.heights();
    occ_ = world.gOcc;
    rect_ = rect;
    scale_ = scale;
    valid_ = true;
}
