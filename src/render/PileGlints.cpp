#include "render/PileGlints.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr float kCell = 1.5f;         // points
constexpr float kChosen = 0.972f;     // a cell twinkles when its hash is above this
// Below this the flash, raised to the 14th power and at most 1.1, adds under a
// quarter of a level (0.6^14 x 1.1 x 255 = 0.22), which an 8-bit target keeps as
// nothing: a cell shows for 30 % of its three seconds, not the 47 % it is above 0.1.
constexpr float kFaint = 0.6f;
// A record claiming more cells than any screen holds is not searched.
constexpr double kMaxCells = 4.0e6;

float fract(float x) { return x - std::floor(x); }

}  // namespace

float PileGlints::hash21(float x, float y) {
    x = fract(x * 123.34f);
    y = fract(y * 456.21f);
    const float d = x * (x + 45.32f) + y * (y + 45.32f);
    x += d;
    y += d;
    return fract(x * y);
}

void PileGlints::findCandidates(const PileGPU& p, Candidates& c) {
    c.cells.clear();
    const WorldBox box = pileBox(p);
    if (box.all || box.empty() || pileMaterial(p) > 0 || !std::isfinite(p.p2.z)) return;
    // Columns the fragment keeps, rows the quad covers.
    const double x0 = p.p0.x - 0.5, x1 = p.p0.x + p.p0.z - 0.5;
    const double i0 = std::floor(x0 / kCell), i1 = std::floor(x1 / kCell);
    const double j0 = std::floor(box.y0 / kCell), j1 = std::floor(box.y1 / kCell);
    if (!(i1 >= i0 && j1 >= j0) || (i1 - i0 + 1) * (j1 - j0 + 1) > kMaxCells) return;
    const float seed = p.p2.z;
    for (double j = j0; j <= j1; ++j)
        for (double i = i0; i <= i1; ++i) {
            const float h = hash21(static_cast<float>(i) + seed, static_cast<float>(j) + seed);
            if (h > kChosen) c.cells.push_back({static_cast<float>(i), static_cast<float>(j), h, 0});
        }
}

// Whether the snow of pile p can reach into `cell`. The glint shows only inside
// the snow: where the column under it is over 0.1 point deep, and below the
// pile's top, which lies at most the deepest column, 0.65 of fluff and half a
// pixel above the ledge line (the baseline only bends down from it). Columns are
// read one beyond the cell on each side, as the shader interpolates between them.
bool PileGlints::snowUnder(const PileGPU& p, const std::vector<float>& heights, const float4& cell) {
    const int n = std::max(recordCode(p.p0.z), 1), off = std::max(recordCode(p.p0.w), 0);
    if (size_t(off) + size_t(n) > heights.size()) return false;  // the shader draws nothing either
    const float left = cell.x * kCell - p.p0.x, right = left + kCell;
    const int c0 = std::max(0, static_cast<int>(std::floor(left)) - 1);
    const int c1 = std::min(n - 1, static_cast<int>(std::ceil(right)) + 1);
    float deepest = 0;
    for (int c = c0; c <= c1; ++c) deepest = std::max(deepest, heights[size_t(off + c)]);
    if (!(deepest > 0.1f)) return false;
    const float cellBottom = (cell.y + 1) * kCell;
    return cellBottom >= p.p0.y - deepest - 0.65f - 1.0f;
}

const std::vector<GlintGPU>& PileGlints::update(const std::vector<PileGPU>& piles, const std::vector<float>& heights,
                                                float gpuTime) {
    lit_.clear();
    piles_.resize(piles.size());
    const bool leaveOut = leaveOutWhatAddsNothing;
    const float faint = leaveOut ? kFaint : 0.f;
    for (size_t n = 0; n < piles.size(); ++n) {
        const PileGPU& p = piles[n];
        Candidates& c = piles_[n];
        const float key[7] = {p.p0.x, p.p0.y, p.p0.z, p.p1.x, p.p1.y, p.p2.z, p.p2.w};
        if (std::memcmp(key, c.key, sizeof key) != 0) {
            std::memcpy(c.key, key, sizeof key);
            findCandidates(p, c);
        }
        for (const float4& cell : c.cells)
            if (std::sin(gpuTime * 2.1f + cell.z * 90.0f) > faint && (!leaveOut || snowUnder(p, heights, cell)))
                lit_.push_back({{cell.x, cell.y, cell.z, static_cast<float>(n)}});
    }
    return lit_;
}
