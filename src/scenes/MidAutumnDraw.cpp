// What the Mid-Autumn scene draws: the night veil, the moon, the clouds lit by it,
// the mortar, the mooncakes and the rabbit lantern on its string.
#include "scenes/MidAutumn.h"
#include "scenes/SkyVeil.h"

#include "residents/Cast.h"
#include "world/Surface.h"
#include "world/World.h"

#include <algorithm>
#include <cmath>

namespace {
float clamp01(float v) { return std::min(1.f, std::max(0.f, v)); }
float smooth(float c) { return c * c * (3 - 2 * c); }
} // namespace

void MidAutumn::emit(std::vector<SpriteGPU>& skyList, std::vector<SpriteGPU>& front, std::vector<SpriteGPU>& glass,
                     float fade) {
    // The sky as last taken: it holds between takes.
    const auto m = shownMoon();
    if (!m) return;

    constexpr float kDarkest = 0.84f;
    addSkyVeil(skyList, world_.desk.screens, fallingVeil(smooth(clamp01(3 * shownRise)) * kDarkest * fade, kDarkest),
               0.016f, 0.024f, 0.06f, 0.35f);
    skyList.push_back({{m->p.x, m->p.y, m->r, smooth(clamp01(4 * shownRise)) * fade}, {rawValue(SK::moon), 0, 0, 0}, {}});
    for (const Cloud& c : shownClouds) {
        // Clouds near the moon are lit by it.
        const float dx = c.p.x - m->p.x, dy = c.p.y - m->p.y;
        const float t = std::max(0.f, 1 - std::sqrt(dx * dx + dy * dy) / (4 * m->r));
        const float4 colour{0.32f + 0.55f * t, 0.36f + 0.5f * t, 0.5f + 0.4f * t, 1};
        skyList.push_back({{c.p.x, c.p.y, c.r, c.a * fade}, {rawValue(SK::smoke), 0, c.seed, 1}, colour});
        skyList.push_back({{c.p.x + 0.7f * c.r, c.p.y + 0.1f * c.r, 0.7f * c.r, 0.8f * c.a * fade},
                           {rawValue(SK::smoke), 0, c.seed + 3, 1},
                           colour});
    }

    if (mortar) {
        if (const auto s = mortar->surf.lock()) {
            // The pestle rests in the mortar unless a pounding rabbit has it in its paws.
            const auto& men = world_.cast().men;
            const bool inPaws = std::any_of(men.begin(), men.end(), [](const auto& r) {
                return r->act == Snowman::Act::pound && r->prop > 1.5f;
            });
            front.push_back({{mortar->x, s->topAt(mortar->x), 9, fade},
                             {rawValue(SK::mortar), 0, mortar->squash, inPaws ? 0.f : 1.f},
                             {}});
        }
    }
    for (const Cake& c : cakes) {
        front.push_back({{c.p.x, c.p.y, c.held ? 6.4f : 7.5f, fade},
                         {rawValue(SK::mooncake), c.rot, static_cast<float>(c.bites), 0},
                         {c.held ? 1.f : 0.f, 0, 0, 0}});
    }

    if (lantern) {
        const float2 cur = world_.cursor;
        const float2 b = lantern->ball;
        glass.push_back({{cur.x, cur.y + 2, 0.6f, fade}, {rawValue(SK::wire), 0.45f, 0.33f, 0.2f}, {b.x, b.y - 8, 0, 0}});
        // It tilts against its swing.
        glass.push_back({{b.x, b.y, 11, fade},
                         {rawValue(SK::rabbitLantern), -0.6f * std::atan2(b.x - cur.x, b.y - cur.y), 0, 0},
                         {lanternFace, 0, 0, 0}});
        glass.push_back({{b.x, b.y, 46, 0.35f * fade}, {rawValue(SK::glow), 0, 0, 1}, {1, 0.62f, 0.3f, 1}});
    }
}
