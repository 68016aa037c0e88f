// What the Qixi scene draws: the night sky, the Milky Way with Vega and Altair, the
// lovers and the sparks of their meeting, the flock's magpies, the bamboo, its wish
// strips and their words written down them.
#include "scenes/Qixi.h"
#include "scenes/SkyVeil.h"

#include "world/World.h"

#include <algorithm>
#include <cmath>

namespace {
float smooth01(float x) {
    const float s = std::clamp(x, 0.f, 1.f);
    return s * s * (3 - 2 * s);
}
} // namespace

void Qixi::emit(std::vector<SpriteGPU>& sky, std::vector<SpriteGPU>& front, std::vector<FigureGPU>& figures,
                std::vector<LabelDraw>& labels, float fade) {
    if (!active) return;
    const auto bd = band();
    if (!bd) return;
    const float n = smooth01(night);
    const auto& screens = world_.desk.screens;

    // The Milky Way comes out with the veil, on the frames the veil steps.
    constexpr float kDarkest = 0.88f;
    const float veil = fallingVeil(kDarkest * n * fade, kDarkest);
    addSkyVeil(sky, screens, veil, 0.01f, 0.016f, 0.05f, 0);
    const Rect& main = screens.front();
    const float H = static_cast<float>(main.h), top = static_cast<float>(main.y);
    sky.push_back({{bd->c.x, bd->c.y, 1, veil / fallingVeil(kDarkest, kDarkest)},
                   {rawValue(SK::milkyWay), bd->ang, 0, 0},
                   {bd->w, bd->h, top + 0.36f * H, top + 0.7f * H}});

    // The stars dim to half as the lovers set out.
    const float k = meet >= 0 ? 0.5f + 0.5f * std::max(0.f, 1 - 3 * meet) : 1.f;
    struct StarLook {
        std::optional<float2> p;
        float shift;
        float4 color;
    };
    for (const StarLook& s : {StarLook{vega(), 0, {0.75f, 0.86f, 1.0f, 1}}, StarLook{altair(), 2.1f, {1.0f, 0.9f, 0.72f, 1}}}) {
        if (!s.p) continue;
        const float tw = 0.8f + 0.2f * static_cast<float>(std::sin(1.7 * clock + s.shift));
        sky.push_back({{s.p->x, s.p->y, 14, 0.55f * tw * n * fade * k}, {rawValue(SK::glow), 0, 0, 1}, s.color});
        sky.push_back({{s.p->x, s.p->y, 5.5f * tw, 0.9f * n * fade * k}, {rawValue(SK::sparkle), 0.2f, 0, 0}, s.color});
    }

    // The lovers walk from the stars to the middle, then circle it.
    const auto mid = arch(0.5f);
    if (meet >= 0 && mid) {
        const float m = smooth01(std::min(1.f, meet));
        float2 cow = arch(m / 2).value_or(*mid), weaver = arch(1 - m / 2).value_or(*mid);
        if (meet >= 1) {
            const float r = std::min(1.f, together);
            const float2 off{r * 5 * std::cos(1.3f * together), r * 2.5f * std::sin(1.3f * together)};
            cow = {mid->x + off.x, mid->y + off.y};
            weaver = {mid->x - off.x, mid->y - off.y};
        }
        const float4 halo[2] = {{1.0f, 0.82f, 0.55f, 1}, {0.62f, 0.8f, 1.0f, 1}};
        const float2 at[2] = {cow, weaver};
        for (int i = 0; i < 2; ++i) {
            front.push_back({{at[i].x, at[i].y - 24, 20, 0.6f * fade}, {rawValue(SK::glow), 0, 0, 1}, halo[i]});
            front.push_back({{at[i].x, at[i].y - 24, 3.6f, fade}, {rawValue(SK::glow), 0, 0, 1}, {1, 1, 1, 1}});
        }
        if (meet >= 1) {
            const float e = std::exp(-0.9f * together);
            front.push_back({{mid->x, mid->y - 24, 46 + 40 * (1 - e), fade * (0.14f + 0.34f * e)},
                             {rawValue(SK::glow), 0, 0, 1},
                             {1.0f, 0.72f, 0.78f, 1}});
        }
    }
    for (const Spark& s : sparks) {
        const float rest = 1 - s.life / s.maxLife;
        front.push_back({{s.p.x, s.p.y, 0.6f + 2.4f * rest, rest * fade},
                         {rawValue(SK::sparkle), 2 * s.life, 0, 0},
                         {1.0f, 0.92f, 0.8f, 1}});
    }

    // The flock: tilted to the bridge's slope as it lands, level as it leaves.
    for (const Bird& b : birds) {
        if (b.delay > 0) continue;
        const float s = b.t / b.dur;
        const float w = b.leaving ? std::max(0.f, 1 - 4 * s) : smooth01((s - 0.72f) / 0.28f);
        FigureGPU f;
        f.f0 = {b.p.x, b.p.y, 1.3f, fade};
        f.f1 = {0, 1, w * slotAngle(b.slot), 0};
        f.f2 = {0, b.flap, 1, 0};
        f.f3 = {0, 0, 0, b.side};
        f.f4 = {0, 7, 0, 0};
        f.f5 = {b.seed, 0, 0, 1};
        f.f6 = {b.bodyR, 0.62f * b.bodyR, 0, 0};
        f.f7 = {0, 0, 0, 0};
        figures.push_back(f);
    }

    const auto foot = bambooBase();
    if (!foot) return;
    // The bamboo is drawn turned in steps that move its tip a quarter of a point: its
    // sway is slow, and between steps nothing of it needs drawing again.
    constexpr float kTipReach = 214, kSwayStep = 0.25f / kTipReach;
    const float drawn = std::round(sway / kSwayStep) * kSwayStep;
    front.push_back({{foot->x, foot->y, 1, fade}, {rawValue(SK::sasa), drawn, 0, 0}, {}});
    const float c = std::cos(drawn), sn = std::sin(drawn);
    for (const Strip& s : strips) {
        const float2 o = hooks[static_cast<size_t>(s.hook)];
        const float2 h{foot->x + o.x * c + o.y * sn, foot->y - o.x * sn + o.y * c};
        const float grow = std::min(1.f, s.age / 0.4f);
        const float L = s.len * grow;
        front.push_back({{h.x, h.y, L, fade}, {rawValue(SK::tanzaku), s.ang, s.color, 0}, {}});
        LabelDraw label;
        label.spec = LabelSpec::brush(s.wish, 48, true);
        const float d = 5 + 0.5f * L;
        label.center = {h.x + d * std::sin(s.ang), h.y + d * std::cos(s.ang)};
        label.height = 0.8f * L;
        label.rot = -s.ang;
        label.tint = {0.12f, 0.10f, 0.12f, 0.88f * fade * grow};
        label.reveal = 1;
        label.sky = false;
        labels.push_back(std::move(label));
    }
}
