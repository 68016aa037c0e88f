#include "render/Damage.h"

#include "render/Renderer.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

namespace {

long long area(const DamageRect& r) { return static_cast<long long>(r.w) * r.h; }

DamageRect unite(const DamageRect& a, const DamageRect& b) {
    const int x0 = std::min(a.x, b.x), y0 = std::min(a.y, b.y);
    const int x1 = std::max(a.x + a.w, b.x + b.w), y1 = std::max(a.y + a.h, b.y + b.h);
    return {x0, y0, x1 - x0, y1 - y0};
}

bool finite(std::initializer_list<float> v) {
    for (float x : v)
        if (!std::isfinite(x)) return false;
    return true;
}

WorldBox around(float x, float y, float hx, float hy) {
    hx = std::fabs(hx);
    hy = std::fabs(hy);
    return {x - hx, y - hy, x + hx, y + hy};
}

WorldBox spanning(float ax, float ay, float bx, float by) {
    return {std::min(ax, bx), std::min(ay, by), std::max(ax, bx), std::max(ay, by)};
}

// A rectangle of half sides hx, hy turned by -rot about x, y: its bounding box,
// a little wider than the GPU's turn in case its sine differs in a last bit.
WorldBox turned(float x, float y, float hx, float hy, float rot) {
    const float c = std::fabs(std::cos(rot)), s = std::fabs(std::sin(rot));
    return around(x, y, c * hx + s * hy + 0.02f, s * hx + c * hy + 0.02f);
}

WorldBox clampedTo(WorldBox b, float x, float y, float half) {
    return {std::max(b.x0, x - half), std::max(b.y0, y - half), std::min(b.x1, x + half), std::min(b.y1, y + half)};
}

}  // namespace

// Mirrors flakeV: streaks along the velocity for rain, square quads otherwise; a
// dot's quad ends where it shows nothing, which depends on the scale.
WorldBox flakeBox(const FlakeGPU& f, float scale) {
    const float size = f.a.z, kind = f.b.y;
    if (!finite({f.a.x, f.a.y, size, kind, f.c.x, f.c.y})) return WorldBox::everything();
    const int k = recordCode(kind);
    if (k == 7 || k == 8) {
        // A streak lies along its velocity (straight down below a point a second),
        // size long and 2.8 across: its box is that thin rectangle's, not a square
        // of its length (rain's damage was mostly such squares). Near the speed at
        // which the GPU may choose the other direction, the square that holds both.
        const float along = std::fabs(size) * 0.5f, across = 1.4f;
        const float speed = std::hypot(f.c.x, f.c.y);
        if (std::fabs(speed - 1) < 0.01f) return around(f.a.x, f.a.y, along + across, along + across);
        const float dx = speed > 1 ? std::fabs(f.c.x) / speed : 0, dy = speed > 1 ? std::fabs(f.c.y) / speed : 1;
        return around(f.a.x, f.a.y, dx * along + dy * across + 0.02f, dy * along + dx * across + 0.02f);
    }
    const float r = std::max(size * 0.5f, 0.f), aa = 0.8f / scale;
    const float dot = std::min(1.5f * size + 1, std::max(r + aa, 1.5f * r + 0.8f));
    const float R = std::max(size * 0.5f, 1e-3f), wide = 0.85f * size + 1;
    const float tumbling = k == 3 ? std::min(wide, 1.17f * R + 1.05f * aa)
                           : k == 4 ? std::min(wide, R + 1.63f * aa)
                           : k == 6 ? std::min(wide, R + 1.05f * aa)
                                    : wide;
    const float half = kind < 0.5f ? dot : (kind < 1.5f ? 0.62f * size + 1 : tumbling);
    // A leaf's and a petal's quads are turned with them and narrowed by their flip.
    const float rot = f.b.x, seed = f.b.z;
    if ((k == 4 || k == 5) && finite({rot, seed})) {
        const float sq = std::max(std::fabs(std::cos(rot * 1.7f + seed * 6.0f)), 0.18f);
        const float m = std::min(1.f, sq + 0.3f);
        if (k == 4) {
            const float hx = std::min(R + 0.79f * aa / m + 0.05f, half);
            const float hy = std::min(sq * (0.64f * R + 0.5f * aa / m) + 0.05f, half);
            return clampedTo(turned(f.a.x, f.a.y, hx, hy, rot), f.a.x, f.a.y, half + 0.02f);
        }
        // As leafReach and leafQuadCorner; a seed at the ginkgo's edge takes the wider reach.
        const float t = seed * 11.3f - std::floor(seed * 11.3f);
        const float r = std::max(size * 0.5f, 0.f);
        const bool ginkgo = t < 0.3001f;
        const float limit = ginkgo ? 1.6f * r + 2.5f : 1.1f * r + 2.5f;
        const float edge = 0.5f * aa / m + 0.25f;
        const float ahead = std::min((ginkgo ? 0.66f * R : R) + edge, limit);
        const float behind = std::min((ginkgo ? 1.1f * R + 0.2f : 0.8f * R + 0.15f) + edge, limit);
        const float across = (ginkgo ? 0.85f * R : 0.74f * R) + 0.15f + edge;
        const float square = std::min(wide, limit);
        // The middle of the quad, half way from its stalk's end to its tip, turned.
        const float mid = 0.5f * (ahead - behind);
        const float x = f.a.x + std::cos(rot) * mid, y = f.a.y - std::sin(rot) * mid;
        return clampedTo(turned(x, y, 0.5f * (ahead + behind), std::min(across * sq, limit), rot), f.a.x, f.a.y,
                         square + 0.02f);
    }
    return around(f.a.x, f.a.y, half, half);
}

// Mirrors festiveBox and the turn of spriteV for the festive kinds: the local box
// (y down) turned by b.y about a.xy, but for the string of firecrackers.
WorldBox festiveSpriteBox(const SpriteGPU& s, int k) {
    const float R = std::min(2000.f, std::max(0.f, s.a.z));
    float x0, y0, x1, y1;
    if (k == 28) {  // the Milky Way band
        const float hw = 0.5f * std::min(20000.f, std::max(0.f, s.c.x)), hh = 0.5f * std::min(20000.f, std::max(0.f, s.c.y));
        x0 = -hw, y0 = -hh, x1 = hw, y1 = hh;
    } else if (k == 29) {  // the bamboo
        x0 = -90, y0 = -214, x1 = 90, y1 = 4;
    } else if (k == 30) {  // a wish strip
        x0 = -8, y0 = -1, x1 = 8, y1 = R + 6;
    } else if (k == 11) {
        // The glow about the body (2.25 of its radii), the string, the tassel.
        const float r = std::max(R, 0.5f);
        const float rx = s.c.x > 0.5f ? 0.72f * r : r, ry = s.c.x > 0.5f ? 1.3f * r : 0.84f * r;
        const float len = std::min(2000.f, std::max(0.f, s.b.w));
        const float body = len + 0.2f * r + ry, tassel = len + 0.38f * r + 2 * ry + 0.4f + 1.15f * r;
        x0 = -2.25f * rx - 1, x1 = 2.25f * rx + 1;
        y0 = std::min(-2.f, body - 2.25f * ry - 1), y1 = std::max(tassel + 2, body + 2.25f * ry + 1);
    } else if (k == 12) {
        x0 = y0 = -2.6f * R, x1 = y1 = 2.6f * R;
    } else if (k == 13) {
        x0 = -9, y0 = -4, x1 = 9, y1 = 12 + 3.4f * std::min(200.f, std::max(0.f, s.b.z));
    } else if (k == 15) {
        x0 = -0.5f * R - 6, y0 = -4, x1 = 0.5f * R + 6, y1 = std::min(4000.f, std::max(0.f, s.b.w * s.b.z)) + 5;
    } else if (k == 21) {  // a bead, never turned
        x0 = -1.4f * R - 1, y0 = -2 * R - 1, x1 = 1.4f * R + 1, y1 = 1.7f * R + 1;
    } else if (k == 22) {
        x0 = -1.6f * R, y0 = -2, x1 = 1.6f * R, y1 = std::min(2000.f, std::max(0.f, s.b.w)) + 4.2f * R;
    } else if (k == 23) {
        x0 = -46, y0 = -72, x1 = 46, y1 = 6;
    } else if (k == 20) {
        x0 = -6 * R, y0 = -8 * R, x1 = 48 * R, y1 = 22 * R;
    } else if (k == 24) {
        x0 = -1.2f * R - 1.5f, y0 = -1.8f * R - 1.5f, x1 = 1.2f * R + 1.5f, y1 = 1.4f * R + 1.5f;
    } else if (k == 25) {
        x0 = -21, y0 = -77, x1 = 46, y1 = 6;
    } else if (k == 26) {
        x0 = -1.35f * R - 1.5f, y0 = -2.4f * R - 1.5f, x1 = 1.35f * R + 1.5f, y1 = 1.5f;
    } else if (k == 27) {
        x0 = -2.7f * R - 1.5f, y0 = -2.2f * R - 1.5f, x1 = 2.7f * R + 1.5f, y1 = 1.5f * R + 1.5f;
    } else if (k == 16) {
        x0 = y0 = -3.0f * R - 2, x1 = y1 = 3.0f * R + 2;
    } else if (k == 17) {
        x0 = -1.75f * R - 2, y0 = -2.1f * R - 2, x1 = 1.75f * R + 2, y1 = 0.95f * R + 2;
    } else if (k == 18) {
        x0 = -1.2f * R - 2, y0 = -3.1f * R - 2, x1 = 1.4f * R + 2, y1 = 2;
    } else if (k == 19) {
        x0 = y0 = -1.1f * R - 2, x1 = y1 = 1.1f * R + 2;
    } else {
        x0 = -1.7f * R, y0 = -R - 13, x1 = 1.7f * R, y1 = R + 4;
    }
    const float th = k == 13 || k == 16 || k == 18 || k == 21 || k == 26 ? 0.f : s.b.y;
    const float c = std::cos(th), sn = std::sin(th);
    WorldBox b{1e30f, 1e30f, -1e30f, -1e30f};
    for (const float lx : {x0, x1})
        for (const float ly : {y0, y1}) {
            const float wx = s.a.x + lx * c + ly * sn, wy = s.a.y - lx * sn + ly * c;
            b = {std::min(b.x0, wx), std::min(b.y0, wy), std::max(b.x1, wx), std::max(b.y1, wy)};
        }
    return {b.x0 - 1, b.y0 - 1, b.x1 + 1, b.y1 + 1};
}

// Mirror glowReach and smokeReach (sprite.glsl): how far a faint glow or puff
// shows at all, in radii; a hundredth to spare for the GPU's rounding.
static float glowReach(const SpriteGPU& s) {
    if (!finite({s.a.w, s.c.x, s.c.y, s.c.z})) return 1.25f;
    constexpr float shown = 0.4f / 255;
    const float squash = std::max(s.b.w, 0.05f);
    const float X = std::max(1.25f - 1 / (std::max(s.a.z, 1e-2f) * std::min(squash, 1.f)), 0.5f);
    const float peak = 0.424f * s.a.w * std::max({s.c.x, s.c.y, s.c.z}) / (1 - std::exp(-3 * X * X));
    const float reach = std::sqrt(std::max(0.3f, std::log(std::max(peak / shown, 1.f)) / 3));
    return std::isfinite(reach) ? std::min(reach + 0.01f, 1.25f) : 1.25f;
}
static float smokeReach(const SpriteGPU& s) {
    if (!finite({s.a.w, s.c.x, s.c.y, s.c.z})) return 1.25f;
    const float shown = 0.4f / 255 / std::max({1.f, s.c.x, s.c.y, s.c.z});
    const float reach = (1 - std::sqrt(shown / std::max(s.a.w, 1e-9f))) / 0.85f;
    return std::isfinite(reach) ? std::min(std::max(reach + 0.01f, 0.f), 1.25f) : 1.25f;
}

// Mirrors spriteV.
WorldBox spriteBox(const SpriteGPU& s) {
    if (!finite({s.a.x, s.a.y, s.a.z, s.b.x, s.b.w, s.c.x, s.c.y})) return WorldBox::everything();
    const int k = recordCode(s.b.x);
    const float R = s.a.z, kind = s.b.x;
    if (k >= 11) {
        // The shader draws nothing for a festive record with any lane not a number.
        if (!finite({s.a.w, s.b.y, s.b.z, s.c.z, s.c.w})) return {};
        return festiveSpriteBox(s, k);
    }
    if (k == 10) return spanning(s.a.x, s.a.y, s.a.x + s.c.x, s.a.y + s.c.y);
    if (k == 7 || k == 9) {
        // A segment widened by w along and across (at most w * sqrt 2 per axis).
        const float w = 1.5f * std::fabs(k == 7 ? R + 1.2f : 7 * R + 2);
        WorldBox b = spanning(s.a.x, s.a.y, s.c.x, s.c.y);
        return {b.x0 - w, b.y0 - w, b.x1 + w, b.y1 + w};
    }
    float hx, hy;
    if (kind < 0.5f) hx = hy = R * 1.45f + 1;
    else if (kind < 1.5f) hx = hy = R * 1.7f + 1;
    else if (kind < 2.5f) hx = R + 2, hy = R * s.b.w + 2;
    else if (kind < 3.5f) hx = hy = R * 3.2f + 1;
    else if (kind < 4.5f) {
        // A glow's quad ends where it does (glowEnd), within 1.25 radii, or sooner where
        // it no longer shows (glowReach).
        const float end = std::max(1.25f - 1.f / (std::max(R, 1e-2f) * std::min(std::max(s.b.w, 0.05f), 1.f)), 0.5f);
        const float f = std::min(glowReach(s), std::min(end + 0.02f, 1.25f));
        hx = R * f, hy = R * std::max(s.b.w, 0.05f) * f;
    }
    else if (kind < 5.5f) hx = R * 1.8f + 2, hy = R * 2.4f + 2;
    else if (kind < 6.5f) hx = hy = R * 1.3f + 1;
    else if (kind < 8.5f) hx = hy = R * smokeReach(s);
    else hx = hy = R * 1.25f;
    return around(s.a.x, s.a.y, hx, hy);
}

// Mirrors pileV.
WorldBox pileBox(const PileGPU& p) {
    if (!finite({p.p0.x, p.p0.y, p.p0.z, p.p1.x, p.p1.y})) return WorldBox::everything();
    return spanning(p.p0.x - 4, p.p0.y - p.p1.y - 10, p.p0.x + p.p0.z + 4, p.p0.y + p.p1.x + 8);
}

WorldBox pileColumnsBox(const PileGPU& p, int first, int last, float highest, float scale) {
    WorldBox b = pileBox(p);
    if (b.all) return b;
    b.x0 = std::max(b.x0, p.p0.x + static_cast<float>(first) - 1);
    b.x1 = std::min(b.x1, p.p0.x + static_cast<float>(last) + 1);
    // Mirrors pileSurface: snow, paper and petals draw nothing higher than their
    // column, its fluff (0.65) and half the soft edge (0.375 / scale) above the
    // ledge; a point to spare.
    const int m = pileMaterial(p);
    if (m >= 0 && m != 3 && std::isfinite(highest) && scale > 0)
        b.y0 = std::max(b.y0, p.p0.y - std::max(highest, 0.f) - 0.7f - 0.375f / scale - 1);
    // Mirrors leafHeap: a fallen leaf lies no higher than 0.6 over its column, and
    // reaches at most 0.6 (1.1 R + 0.8) = 3.71 above its centre; a point to spare.
    if (m == 3 && std::isfinite(highest))
        b.y0 = std::max(b.y0, p.p0.y - std::max(highest, 0.f) - 0.6f - 3.71f - 1);
    return b;
}

// Mirrors labelV: a rectangle of a.zw turned by d.x about a.xy.
WorldBox labelBox(const LabelGPU& l) {
    if (!finite({l.a.x, l.a.y, l.a.z, l.a.w, l.d.x})) return WorldBox::everything();
    const float c = std::fabs(std::cos(l.d.x)), s = std::fabs(std::sin(l.d.x));
    const float w = std::fabs(l.a.z) * 0.5f, h = std::fabs(l.a.w) * 0.5f;
    return around(l.a.x, l.a.y, c * w + s * h, s * w + c * h);
}

WorldBox glintBox(const GlintGPU& g) {
    constexpr float cell = 1.5f;
    return {g.g.x * cell, g.g.y * cell, (g.g.x + 1) * cell, (g.g.y + 1) * cell};
}

// Mirrors occV: the rectangle and one point around it.
WorldBox occluderBox(const float4& r) {
    if (!finite({r.x, r.y, r.z, r.w})) return WorldBox::everything();
    return spanning(r.x - 1, r.y - 1, r.x + r.z + 1, r.y + r.w + 1);
}

int pileMaterial(const PileGPU& p) {
    if (!std::isfinite(p.p2.w)) return -1;
    const int m = recordCode(p.p2.w);
    return m == 1 || m == 2 || m == 3 ? m : 0;
}

// Snowballs and splats twinkle, smoke drifts (unless its record holds the clock
// of its curl), the rabbit lantern flickers: their looks read the clock.
bool spriteAnimated(const SpriteGPU& s) {
    if (!std::isfinite(s.b.x)) return true;
    const int k = recordCode(s.b.x);
    return k <= 0 || k == 5 || (k == 8 && !(s.b.y > 0)) || k == 17;
}

// ---------------------------------------------------------------- DamageGrid

void DamageGrid::reset(int width, int height, int cell) {
    width_ = std::max(width, 0);
    height_ = std::max(height, 0);
    cell_ = std::max(cell, 1);
    cols_ = (width_ + cell_ - 1) / cell_;
    rows_ = (height_ + cell_ - 1) / cell_;
    cells_.assign(size_t(cols_) * size_t(rows_), 0);
    marked_ = 0;
}

void DamageGrid::clear() {
    std::fill(cells_.begin(), cells_.end(), 0);
    marked_ = 0;
}

void DamageGrid::addAll() {
    std::fill(cells_.begin(), cells_.end(), 1);
    marked_ = cols_ * rows_;
}

void DamageGrid::mark(int c0, int r0, int c1, int r1) {
    for (int r = r0; r <= r1; ++r) {
        uint8_t* row = cells_.data() + size_t(r) * size_t(cols_);
        for (int c = c0; c <= c1; ++c) {
            marked_ += row[c] == 0;
            row[c] = 1;
        }
    }
}

void DamageGrid::add(const DamageRect& r) {
    const int x0 = std::max(r.x, 0), y0 = std::max(r.y, 0);
    const int x1 = std::min(r.x + r.w, width_), y1 = std::min(r.y + r.h, height_);
    if (x1 <= x0 || y1 <= y0) return;
    mark(x0 / cell_, y0 / cell_, (x1 - 1) / cell_, (y1 - 1) / cell_);
}

DamageRect DamageGrid::pixels(const WorldBox& box, const WorldRect& rect, float scale, int width, int height) {
    // In double and clamped before the conversion: a box may lie far off screen.
    auto px = [&](double world, double origin, double limit, bool high) {
        const double p = (world - origin) * scale + (high ? 1.0 : -1.0);
        return static_cast<int>(std::clamp(high ? std::ceil(p) : std::floor(p), -1.0, limit + 1));
    };
    const int x0 = px(box.x0, rect.x, width, false), x1 = px(box.x1, rect.x, width, true);
    const int y0 = px(box.y0, rect.y, height, false), y1 = px(box.y1, rect.y, height, true);
    return {x0, y0, x1 - x0, y1 - y0};
}

void DamageGrid::add(const WorldBox& box, const WorldRect& rect, float scale) {
    if (box.all) return addAll();
    if (box.empty()) return;
    add(pixels(box, rect, scale, width_, height_));
}

bool DamageGrid::touches(const WorldBox& box, const WorldRect& rect, float scale) const {
    if (box.all) return marked_ > 0;
    if (box.empty() || marked_ == 0) return false;
    const DamageRect r = pixels(box, rect, scale, width_, height_);
    const int x0 = std::max(r.x, 0), y0 = std::max(r.y, 0);
    const int x1 = std::min(r.x + r.w, width_), y1 = std::min(r.y + r.h, height_);
    if (x1 <= x0 || y1 <= y0) return false;
    for (int row = y0 / cell_; row <= (y1 - 1) / cell_; ++row) {
        const uint8_t* cells = cells_.data() + size_t(row) * size_t(cols_);
        for (int c = x0 / cell_; c <= (x1 - 1) / cell_; ++c)
            if (cells[c]) return true;
    }
    return false;
}

void DamageGrid::keepOnly(const DamageGrid& other) {
    if (other.cells_.size() != cells_.size()) return clear();
    // Eight cells at a time (it runs over the whole screen twice a frame): a cell
    // is 0 or 1, so a word's set bits count its marked cells.
    uint8_t* cells = cells_.data();
    const uint8_t* others = other.cells_.data();
    const size_t n = cells_.size();
    int marked = 0;
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        uint64_t a, b;
        std::memcpy(&a, cells + i, 8);
        std::memcpy(&b, others + i, 8);
        a &= b;
        std::memcpy(cells + i, &a, 8);
        marked += std::popcount(a);
    }
    for (; i < n; ++i) {
        cells[i] &= others[i];
        marked += cells[i];
    }
    marked_ = marked;
}

std::vector<DamageRect> DamageGrid::rects() const {
    std::vector<DamageRect> out;
    if (!marked_) return out;
    // Rectangles still open from the row above, by their column span.
    struct Open {
        int c0, c1;
        size_t index;
    };
    std::vector<Open> open, next;
    for (int r = 0; r < rows_; ++r) {
        const uint8_t* row = cells_.data() + size_t(r) * size_t(cols_);
        next.clear();
        size_t o = 0;
        // Most of a row is clear: memchr steps over it many cells at a time.
        for (int c = 0; c < cols_;) {
            const void* mark = std::memchr(row + c, 1, size_t(cols_ - c));
            if (!mark) break;
            const int c0 = int(static_cast<const uint8_t*>(mark) - row);
            const void* gap = std::memchr(row + c0, 0, size_t(cols_ - c0));
            c = gap ? int(static_cast<const uint8_t*>(gap) - row) : cols_;
            const int c1 = c;  // exclusive
            while (o < open.size() && open[o].c0 < c0) ++o;
            const int y = r * cell_, h = std::min(cell_, height_ - y);
            if (o < open.size() && open[o].c0 == c0 && open[o].c1 == c1) {
                out[open[o].index].h += h;
                next.push_back(open[o]);
            } else {
                const int x = c0 * cell_;
                out.push_back({x, y, std::min(c1 * cell_, width_) - x, h});
                next.push_back({c0, c1, out.size() - 1});
            }
        }
        open.swap(next);
    }
    return out;
}

DamageRect DamageGrid::bounds() const {
    int c0 = cols_, r0 = rows_, c1 = -1, r1 = -1;
    for (int r = 0; r < rows_; ++r)
        for (int c = 0; c < cols_; ++c)
            if (cells_[size_t(r) * size_t(cols_) + size_t(c)]) {
                c0 = std::min(c0, c);
                c1 = std::max(c1, c);
                r0 = std::min(r0, r);
                r1 = std::max(r1, r);
            }
    if (c1 < 0) return {};
    const int x = c0 * cell_, y = r0 * cell_;
    return {x, y, std::min((c1 + 1) * cell_, width_) - x, std::min((r1 + 1) * cell_, height_) - y};
}

std::vector<DamageRect> clusters(const std::vector<DamageRect>& rects, size_t most) {
    std::vector<DamageRect> out;
    for (const DamageRect& r : rects) {
        size_t best = out.size();
        long long growth = 0;
        for (size_t i = 0; i < out.size(); ++i) {
            const long long g = area(unite(out[i], r)) - area(out[i]);
            if (best == out.size() || g < growth) best = i, growth = g;
        }
        if (best == out.size() || (growth > area(r) && out.size() < most)) out.push_back(r);
        else out[best] = unite(out[best], r);
    }
    return out;
}
