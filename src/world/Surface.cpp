/*
 * Stores a ledge's pile as one height per column and moves material about: deposit adds it, dig
 * removes it, and relax evens it out and hands back what slides off the ends. reset, carry and
 * remap fit the columns to a rectangle. h, vis and base must all hold n entries, as the loops
 * index them unchecked, so reset has to run before the pile is used.
 */
#include "world/Surface.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr float kPi = 3.1415925f;
// Columns of a ledge are one point each; no screen is anywhere near this wide.
constexpr int kMaxColumns = 1 << 16;
} // namespace

int roundToInt(double v) {
    // Only NaN differs from itself. Casting NaN or a number beyond the int range is undefined,
    // hence this test and the clamp below.
    if (!(v == v)) return 0;
    return static_cast<int>(std::round(std::min(1e9, std::max(-1e9, v))));
}

int truncToInt(float v) {
    if (!(v == v)) return 0;
    return static_cast<int>(std::min(1e9f, std::max(-1e9f, v)));
}

namespace {
int columnsFor(double width) {
    int m = roundToInt(width);
    // Zero and negative widths also end up with two columns, so the first and last column are
    // never the same one.
    if (m < 3) m = 2;
    return std::min(m, kMaxColumns);
}
} // namespace

void Surface::reset(const Rect& r) {
    rect = r;
    x0 = static_cast<float>(roundToInt(r.minX()));
    y = static_cast<float>(r.minY());
    n = columnsFor(r.w);
    h.assign(n, 0.f);
    vis.assign(n, 1);
    rebuildBase();
}

void Surface::rebuildBase() {
    base.assign(n, 0.f);
    if (radius <= 0) return;
    for (int i = 0; i < n; ++i) {
        const float d = static_cast<float>(std::min(i, n - 1 - i));
        // A quarter circle: with radius 13, column 0 drops by 13, column 1 by 13 - sqrt(169 - 144)
        // = 8, and column 13 by nothing.
        if (radius > d) base[i] = radius - std::sqrt(std::max(0.f, radius * radius - (radius - d) * (radius - d)));
    }
}

void Surface::carry(const Rect& r) {
    // Column counts are compared, not exact widths, so going from 799.8 to 800.2 keeps the pile.
    if (columnsFor(r.w) != n) {
        reset(r);
        return;
    }
    rect = r;
    x0 = static_cast<float>(roundToInt(r.minX()));
    y = static_cast<float>(r.minY());
}

std::vector<Surface::Lost> Surface::remap(const Rect& r) {
    const float oldX0 = x0;
    const int oldN = n;
    // Taken out before reset, which refills h with zeros.
    std::vector<float> oldH = std::move(h);
    reset(r);
    std::vector<Lost> lost;
    for (int i = 0; i < oldN; ++i) {
        const float wx = static_cast<float>(i) + oldX0;
        // If x0 goes from 100 to 110, old column 15 lands in column 5, while old column 5 gets -5
        // and is lost.
        const int j = roundToInt(wx - x0);
        if (j >= 0 && j < n) {
            h[j] = std::max(h[j], oldH[i]);
        } else if (oldH[i] > 0.3f) {
            lost.push_back({wx, oldH[i]});
        }
    }
    return lost;
}

float Surface::topAt(float x) const {
    const float c = std::min(static_cast<float>(n - 1), std::max(0.f, x - x0));
    const int i = truncToInt(c);
    const int j = std::min(n - 1, i + 1);
    const float t = c - static_cast<float>(i);
    const float di = base[i] - h[i];
    const float dj = base[j] - h[j];
    return y + di + (dj - di) * t;
}

void Surface::deposit(float x, float area, float width) {
    const float c = x - x0;
    const float hw = std::max(1.f, width / 2);
    const int i0 = std::max(0, truncToInt(c - hw));
    const int i1 = std::min(n - 1, truncToInt(c + hw) + 1);
    if (i1 < i0) return;
    const float R = hw + 1;
    auto weight = [&](int j) {
        return std::max(0.04f, 0.5f + 0.5f * std::cos(kPi * std::min(1.f, std::fabs(static_cast<float>(j) - c) / R)));
    };
    float W = 0;
    // Hidden columns count in the sum but receive nothing below, so their share is dropped and not
    // heaped on their neighbours.
    for (int j = i0; j <= i1; ++j) W += weight(j);
    const float a = area / std::max(0.001f, W);
    for (int i = i0; i <= i1; ++i) {
        if (!vis[i]) continue;
        // A column at half its cap takes about 0.66 of its share, and one at or above the cap
        // takes nothing.
        h[i] = h[i] + a * weight(i) * std::pow(std::max(0.f, 1 - h[i] / cap), 0.6f);
    }
}

float Surface::dig(float x, float width, float depth) {
    const float c = x - x0;
    const float hw = std::max(1.f, width / 2);
    const int i0 = std::max(0, truncToInt(c - hw));
    const int i1 = std::min(n - 1, truncToInt(c + hw));
    if (i1 < i0) return 0;
    const float R = hw + 1;
    float total = 0;
    for (int i = i0; i <= i1; ++i) {
        // Width 10 and depth 4 give R = 6: the centre loses up to 4, a column three away up to 2.
        // The limit of h[i] keeps heights from going negative.
        const float take = std::min((1 - std::fabs(static_cast<float>(i) - c) / R) * depth, h[i]);
        h[i] = h[i] - take;
        total += take;
    }
    return total;
}

std::pair<float, float> Surface::relax(float dt, bool flip) {
    if (n < 4) return {0.f, 0.f};
    // Slopes steeper than 0.85 per column slide toward the lower neighbour.
    for (int k = 0; k <= n - 2; ++k) {
        // Moves are made in place, so material can travel several columns in the walking direction
        // within one pass; flip reverses that direction.
        const int c = flip ? n - 2 - k : k;
        const float d = (base[c + 1] - h[c + 1]) - (base[c] - h[c]);
        if (d > 0.85f) {
            // A positive d means the right column's surface is lower. With d = 1.85, 0.45 moves
            // over and the difference falls to 0.95, unless the column holds less.
            const float m = std::min((d - 0.85f) * 0.45f, h[c]);
            h[c] -= m;
            h[c + 1] += m;
        } else if (d < -0.85f) {
            const float m = std::min((-0.85f - d) * 0.45f, h[c + 1]);
            h[c + 1] -= m;
            h[c] += m;
        }
    }
    // Smoothing against the heights as they were before this pass.
    const float k = std::min(0.2f, 2.4f * dt);
    float prev = h[0];
    for (int i = 1; i <= n - 2; ++i) {
        const float here = h[i];
        h[i] = here + (prev + h[i + 1] - 2 * here) * k * 0.5f;
        prev = here;
    }
    // Square ends hold more before material slides over them.
    const float limit = radius > 0 ? 0.6f : 2.0f;
    float left = 0, right = 0;
    if (h[0] > limit) {
        // Half the excess leaves per pass: a rounded end at 1.6 gives up 0.5 and keeps 1.1.
        left = (h[0] - limit) * 0.5f;
        h[0] -= left;
    }
    if (h[n - 1] > limit) {
        right = (h[n - 1] - limit) * 0.5f;
        h[n - 1] -= right;
    }
    return {left, right};
}

float Surface::total() const {
    float s = 0;
    for (float v : h) s += v;
    return s;
}
