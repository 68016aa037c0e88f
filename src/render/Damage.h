// What changed between two frames, in pixels: the extent of every record as its
// vertex stage draws it (one function per program, kept beside the shaders'
// quads), and a grid of cells that gathers those extents into a few disjoint
// rectangles. Plain C++: no GL.
#pragma once

#include "render/GpuRecords.h"

#include <cstdint>
#include <cstring>
#include <vector>

struct WorldRect;

// A rectangle of the drawn viewport in pixels, top row 0.
struct DamageRect {
    int x = 0, y = 0, w = 0, h = 0;
    friend bool operator==(const DamageRect&, const DamageRect&) = default;
};

// An extent in world points. `all`: a record whose extent cannot be told (a
// non-finite lane): the whole screen.
struct WorldBox {
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool all = false;
    bool empty() const { return !all && !(x1 > x0 && y1 > y0); }
    static WorldBox everything() { return {0, 0, 0, 0, true}; }
    friend bool operator==(const WorldBox&, const WorldBox&) = default;
};

// One twinkling snow cell of a pile: (cell x, cell y, h, pile index), cells
// being 1.5-point squares of the world.
struct GlintGPU {
    float4 g;
};
static_assert(sizeof(GlintGPU) == 16);

// The quads the programs draw, as boxes (every pixel a record can touch lies inside).
WorldBox flakeBox(const FlakeGPU& f, float scale);  // at `scale` pixels per point
WorldBox spriteBox(const SpriteGPU& s);  // empty for kinds that draw nothing
WorldBox pileBox(const PileGPU& p);
// The part of a pile whose pixels read columns first..last (inclusive) of its
// heights, none of which stands higher than `highest`, at `scale`.
WorldBox pileColumnsBox(const PileGPU& p, int first, int last, float highest, float scale);
WorldBox labelBox(const LabelGPU& l);
WorldBox glintBox(const GlintGPU& g);
// An occluder as the occluder mask draws it.
WorldBox occluderBox(const float4& r);

// Whether two records hold the same bytes (a NaN lane equals itself, unlike ==).
template <class T> bool sameBytes(const T& a, const T& b) { return std::memcmp(&a, &b, sizeof(T)) == 0; }
// Whether two lists of records hold the same bytes, record for record.
template <class T> bool sameList(const std::vector<T>& a, const std::vector<T>& b) {
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(T)) == 0);
}

// GLSL's int(v + 0.5): how the programs read the lanes that carry codes.
inline int recordCode(float v) { return static_cast<int>(v + 0.5f); }
// A pile's material as the pile program reads it: 1 paper, 2 petals, 3 leaves, 0
// snow (also for any other code); -1 when the lane is not a finite number.
int pileMaterial(const PileGPU& p);

// Whether a sprite's look changes with the clock even when its record does not.
bool spriteAnimated(const SpriteGPU& s);

// Marks cells of `cell` x `cell` pixels over a width x height viewport.
class DamageGrid {
public:
    void reset(int width, int height, int cell);
    void clear();
    void addAll();
    // A world box seen on the screen `rect` at `scale` pixels per point, widened
    // by a pixel for the rasteriser's rounding.
    void add(const WorldBox& box, const WorldRect& rect, float scale);
    void add(const DamageRect& r);
    // Whether a cell that add(box, rect, scale) would mark is marked already.
    bool touches(const WorldBox& box, const WorldRect& rect, float scale) const;

    // Keeps only the cells `other` (a grid of the same size and cell) marks too.
    void keepOnly(const DamageGrid& other);

    bool any() const { return marked_ > 0; }
    bool all() const { return marked_ == cols_ * rows_; }
    int width() const { return width_; }
    int height() const { return height_; }

    // Disjoint rectangles covering every marked cell, clipped to the viewport:
    // runs of cells along each row, joined with the run below when they match.
    std::vector<DamageRect> rects() const;
    // One rectangle: the smallest holding every marked cell.
    DamageRect bounds() const;

private:
    void mark(int c0, int r0, int c1, int r1);
    // The pixels add(box, rect, scale) covers.
    static DamageRect pixels(const WorldBox& box, const WorldRect& rect, float scale, int width, int height);
    int width_ = 0, height_ = 0, cell_ = 8, cols_ = 0, rows_ = 0;
    int marked_ = 0;
    std::vector<uint8_t> cells_;
};

// At most `most` rectangles covering `rects`: each joins the cluster it grows the
// least, or starts one of its own while there is room and joining would cost more
// than the rectangle itself.
std::vector<DamageRect> clusters(const std::vector<DamageRect>& rects, size_t most);
