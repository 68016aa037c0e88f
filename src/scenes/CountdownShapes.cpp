// The countdown's formations: texts sampled into clouds of dots, the waiting line,
// and the box on the main screen where they appear.
#include "scenes/Countdown.h"

#include "core/Random.h"
#include "scenes/CountdownFont.h"
#include "world/World.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace {

// Ink pixels of the text lie above this grey level.
constexpr int kInk = 140;

// Grid points of pitch s that fall on ink: hexagonal rows, every other row shifted
// by half a pitch. Pixel positions, rows from the top.
std::vector<float2> grid(const TextBitmap& b, float s) {
    std::vector<float2> out;
    const float h = static_cast<float>(b.h), w = static_cast<float>(b.w);
    for (int k = 0;; ++k) {
        const float y = s / 2 + static_cast<float>(k) * 0.866f * s;
        if (!(y < h)) break;
        for (float x = (k % 2 == 0) ? s / 2 : s; x < w; x += s) {
            if (b.at(static_cast<int>(x), static_cast<int>(y)) > kInk) out.push_back({x, y});
        }
    }
    return out;
}

} // namespace

Countdown::Dots Countdown::dots(const std::string& text, std::optional<float> spacing, int n) {
    const std::optional<TextBitmap> bitmap = countdownfont::rasterise(text);
    if (!bitmap || bitmap->capHeight <= 0) return {{}, 1};

    float s = 1;
    if (spacing) {
        s = *spacing;
    } else {
        // The densest pitch whose grid still fits in n points.
        float lo = 1, hi = 40;
        for (int i = 0; i < 22; ++i) {
            const float mid = (lo + hi) / 2;
            if (static_cast<size_t>(std::max(0, n)) >= grid(*bitmap, mid).size()) {
                hi = mid;
            } else {
                lo = mid;
            }
        }
        s = hi;
    }
    // A pitch below a pixel would sample without end.
    if (!(s >= 0.25f) || !std::isfinite(s)) return {{}, s};

    std::vector<float2> pts = grid(*bitmap, s);
    const float cx = static_cast<float>(bitmap->w) / 2, cy = static_cast<float>(bitmap->h) / 2;
    for (float2& p : pts)
        p = {(p.x - cx) / bitmap->capHeight, (p.y - cy) / bitmap->capHeight};
    return {std::move(pts), s};
}

const std::vector<float2>& Countdown::shape(const std::string& text) {
    if (auto it = shapes.find(text); it != shapes.end()) return it->second;
    // Every text of one countdown shares the year's pitch.
    if (spacing == 0) spacing = dots(std::to_string(year), std::nullopt, kDrones).s;
    std::vector<float2> pts = dots(text, spacing, kDrones).pts;
    if (pts.size() > static_cast<size_t>(kDrones)) {
        // Cut in random order, so the dots lost are spread over the whole text.
        rng.shuffle(pts);
        pts.resize(kDrones);
    }
    return shapes.emplace(text, std::move(pts)).first->second;
}

std::vector<float2> Countdown::waitingLine() {
    // Two strands of 240 in opposite phase: a gently weaving line 3.2 cap heights wide.
    std::vector<float2> pts;
    pts.reserve(kDrones);
    for (int j = 0; j < kDrones; ++j) {
        const float a = static_cast<float>(j / 2) / 239.f - 0.5f;
        const float b = std::sin(10 * a + ((j % 2) ? std::numbers::pi_v<float> : 0.f));
        pts.push_back({3.2f * a, 0.1f * b});
    }
    return pts;
}

float Countdown::yearHalfWidth() {
    const std::vector<float2>& pts = shape(std::to_string(year));
    if (pts.empty()) return 0;
    float m = pts.front().x;
    for (const float2& p : pts)
        m = std::max(m, p.x);
    return m;
}

std::optional<Countdown::Box> Countdown::place() {
    World& w = world_;
    if (w.desk.screens.empty()) return std::nullopt;
    const Rect& screen = w.desk.screens.front();

    // Only windows are in the way: the Dock leads the occluder list when there is one.
    const std::vector<float4>& occ = w.frame.gOcc;
    const size_t firstWindow = (w.desk.dock && !occ.empty()) ? 1 : 0;

    const double top = w.desk.menuBarBottom.empty() ? 44 : w.desk.menuBarBottom.front() + 14;
    double floor = screen.maxY();
    if (w.dockSurf) {
        floor = w.dockSurf->y;
    } else if (!w.grounds.empty()) {
        floor = w.grounds.front()->y;
    }
    floor -= 60;

    const float half = yearHalfWidth();
    const double widthFactor = shape(std::to_string(year)).empty() ? 3.0 : 2.0 * half;

    Box best{{static_cast<float>(screen.midX()), static_cast<float>(screen.minY() + 0.3 * screen.h)},
             static_cast<float>(0.17 * screen.h)};
    double bestScore = std::numeric_limits<double>::infinity();

    auto covered = [&](double x, double y) {
        for (size_t i = firstWindow; i < occ.size(); ++i) {
            const float4& o = occ[i];
            if (x >= o.x && x <= o.x + o.z && y >= o.y && y <= o.y + o.w) return true;
        }
        return false;
    };
    static constexpr double rows[4] = {-0.55, -0.1833, 0.1833, 0.55};
    for (const double f : {0.17, 0.145, 0.12}) {
        const double hb = screen.h * f;
        const double bw = widthFactor * hb + 30;
        // Whole-numbered steps, so the candidates and their ties do not drift.
        for (int i = 0; i <= 28; ++i) {
            const double u = 0.15 + 0.025 * i;
            for (int j = 0; j <= 22; ++j) {
                const double v = 0.10 + 0.02 * j;
                const double cx = screen.minX() + u * screen.w, cy = screen.minY() + v * screen.h;
                if (cy - 0.65 * hb < top || cy + 1.2 * hb > floor) continue;
                if (cx - bw / 2 < screen.minX() + 16 || cx + bw / 2 > screen.maxX() - 16) continue;
                int hits = 0;
                for (int k = 0; k <= 8; ++k) {
                    const double x = cx + (k * 0.125 - 0.5) * bw;
                    for (const double r : rows)
                        hits += covered(x, cy + hb * r) ? 1 : 0;
                }
                const double score =
                    2 * std::fabs(v - 0.28) + hits + 1.5 * std::fabs(u - 0.5) + 30 * (0.17 - f);
                if (score < bestScore) {
                    bestScore = score;
                    best = {{static_cast<float>(cx), static_cast<float>(cy)}, static_cast<float>(hb)};
                }
            }
        }
    }
    // Covered badly everywhere: the drones fly in front of the windows instead.
    inFront = bestScore > 6;
    return best;
}
